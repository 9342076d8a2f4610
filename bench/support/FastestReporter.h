#pragma once
// A console reporter that also keeps the fastest time of each case (the
// single run, or the "min" aggregate of repetitions), so a program can
// print its ratios beside their goals once every case has run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace QRL {
namespace bench {

class FastestReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "min") continue;
      const std::string name = run.run_name.function_name;
      const double t = run.GetAdjustedRealTime();
      const auto found = fastest_.find(name);
      if (found == fastest_.end() || t < found->second) fastest_[name] = t;
    }
  }

  // In the case's own time unit; -1 when the case did not run.
  double time(const std::string& name) const {
    const auto found = fastest_.find(name);
    return found == fastest_.end() ? -1.0 : found->second;
  }

 private:
  std::map<std::string, double> fastest_;
};

}  // namespace bench
}  // namespace QRL
