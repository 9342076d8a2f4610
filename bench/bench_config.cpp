// The sorting order of the log settings, read from a global configuration
// file of 200 options: order() reads the whole file anew on every call, so
// it is compared with a plain read of the same file into a new message
// (fromTextFile), which is most of its work. Goal: order() within 1.3 times
// that read; the program prints the ratio beside the goal.

#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLFunctionalityCore/QRLDebugConfig.h>
#include <QRLMessage/QRLMsg.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/BenchAlloc.h"
#include "support/BenchStats.h"

namespace QRL {
namespace bench {
namespace {

constexpr int kSections = 20;        // sections of the file
constexpr int kKeysPerSection = 10;  // keys of each section: 200 options
constexpr double kGoal = 1.3;        // order() / fromTextFile, at most
constexpr char kOrderCase[] = "globalconfig/order-200/ours";
constexpr char kReadCase[] = "globalconfig/order-200/fromtextfile";

std::string g_file;  // the global configuration file of the run

// Node by node under the root: "data", then each section with its 1021
// ("configuration") and keys; the sorting order is the last key of
// "system", the last section, so the lookup walks past all the others.
bool writeGlobalFile(const std::string& path) {
  QRLMessage* m = QRLMsgFactory::createNew();
  if (m == nullptr) return false;
  bool ok = true;
  {
    std::unique_ptr<QRLMessageIterator> it(m->newIterator());
    ok = it && it->newChild("data") == 0;
    for (int s = 0; ok && s < kSections; ++s) {
      const bool system = s == kSections - 1;
      const std::string section = system ? "system" : "section_" + std::to_string(s);
      ok = it->newChild(section.c_str()) == 0 && it->newChild("configuration") == 0;
      for (int k = 0; ok && k < kKeysPerSection; ++k) {
        const bool order = system && k == kKeysPerSection - 1;
        const std::string key = order ? "sorting_order" : "option_" + std::to_string(k);
        ok = it->newChild(key.c_str()) == 0;
        if (ok && order) {
          ok = it->putValue(1, 0) == 0;
        } else if (ok && k % 2 == 0) {
          ok = it->putValue(1000 + s * kKeysPerSection + k, 0) == 0;
        } else if (ok) {
          ok = it->putValue("value text of option " + std::to_string(k), 0) == 0;
        }
        ok = ok && it->seekUp() == 0;
      }
      ok = ok && it->seekUp() == 0 && it->seekUp() == 0;
    }
  }
  ok = ok && m->toTextFile(path) == 0;
  m->destroy();
  return ok;
}

void order(benchmark::State& state) {
  const Debug::Configuration provider{QRLConfiguration()};
  const auto once = [&] {
    const int value = provider.order();
    benchmark::DoNotOptimize(value);
    return value == 1;
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("the sorting order was not read");
      break;
    }
  }
  reportAllocations(state, once);
}

void fromTextFile(benchmark::State& state) {
  const auto once = [&] {
    QRLMessage* m = QRLMsgFactory::createNew();
    const bool ok = m != nullptr && m->fromTextFile(g_file) == 0;
    if (m != nullptr) m->destroy();
    return ok;
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("the file was not read");
      break;
    }
  }
  reportAllocations(state, once);
}

BENCHMARK(order)->Name(kOrderCase)->QRL_BENCH_STATS;
BENCHMARK(fromTextFile)->Name(kReadCase)->QRL_BENCH_STATS;

// The console table, plus the fastest time of each case for the ratio.
// Colours only on a terminal, as the library's own reporter does.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  GoalReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool timing = run.run_type == Run::RT_Iteration || run.aggregate_name == "min";
      if (timing && !run.error_occurred) {
        double& fastest = fastest_.emplace(run.run_name.str(), kNone).first->second;
        fastest = std::min(fastest, run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printGoal() {
    const auto ours = fastest_.find(kOrderCase);
    const auto peer = fastest_.find(kReadCase);
    if (ours == fastest_.end() || peer == fastest_.end() || peer->second <= 0) {
      return;  // a filter left one of them out
    }
    const double ratio = ours->second / peer->second;
    char line[160];
    std::snprintf(line, sizeof line,
                  "\norder() / fromTextFile on 200 options: %.2f (goal: within %.1f): %s\n", ratio,
                  kGoal, ratio <= kGoal ? "met" : "missed");
    GetOutputStream() << line << std::flush;
  }

 private:
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  std::map<std::string, double> fastest_;
};

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  using namespace QRL::bench;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qrlbench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  g_file = dir + "/agent.conf";
  int status = 0;
  if (!writeGlobalFile(g_file)) {
    std::fprintf(stderr, "cannot write %s\n", g_file.c_str());
    status = 1;
  } else {
    QRL::setConfigurationFile(g_file);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
      status = 1;
    } else {
      GoalReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      reporter.printGoal();
    }
    benchmark::Shutdown();
    QRL::setConfigurationFile(std::string());
  }
  std::remove(g_file.c_str());
  rmdir(dir.c_str());
  return status;
}
