// Counter lookups in a vocabulary map, as the monitor readers make them: one
// vocabulary of N parameters, each with a "value_type", and N readParameter
// calls, each followed by the read of that attribute, for N = 1,000 and
// 10,000. Each repetition starts from a changed message, so the index is
// built again by its first lookup. The goal is linear growth: 10,000
// lookups at most 15 times as long as 1,000 (a walk of the whole map per
// lookup would be 100 times).

#include <QRLFunctionalityCore/QRLVoc.h>
#include <QRLMessage/QRLMsg.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/BenchAlloc.h"
#include "support/BenchStats.h"
#include "support/FastestReporter.h"

namespace QRL {
namespace bench {
namespace {

constexpr int kSmall = 1000;
constexpr int kLarge = 10000;
constexpr double kGoal = 15.0;  // largest acceptable time ratio, large / small

constexpr int kElemVocabulary = 1871;
constexpr int kElemParameter = 1017;

std::string counterName(int i) { return "perf.counter." + std::to_string(i); }

// A map message with one vocabulary "perf", version "1", of n counters.
QRLMessage* counterMap(int n) {
  QRLMessage* msg = QRLMsgFactory::createNew();
  std::unique_ptr<QRLMessageIterator> it(msg->newIterator());
  bool ok = it->newChild(kElemVocabulary) == 0 && it->putValue("perf", 1026) == 0 &&
            it->newChild(kElemParameter) == 0 && it->putValue("vocversion", 1010) == 0 &&
            it->putValue("1", 1307) == 0 && it->seekUp() == 0;
  for (int i = 0; ok && i < n; ++i) {
    ok = it->newChild(kElemParameter) == 0 && it->putValue(counterName(i), 1010) == 0 &&
         it->putValue("perf", 1264) == 0 && it->newChild("value_type") == 0 &&
         it->putValue(i % 2, 0) == 0 && it->seekUp() == 0 && it->seekUp() == 0;
  }
  if (!ok) {
    std::fprintf(stderr, "cannot build the vocabulary map\n");
    std::abort();
  }
  return msg;
}

void lookups(benchmark::State& state, int n) {
  QRLMessage* msg = counterMap(n);
  const QRLVocMap map(msg);
  std::unique_ptr<QRLMessageIterator> root(msg->newIterator());
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(counterName(i));
  int expected = 0;
  for (int i = 0; i < n; ++i) expected += i % 2;

  const auto once = [&] {
    // A change of the message: the next lookup builds the index again.
    root->putValue(0, 0);
    int sum = 0;
    for (const std::string& name : names) {
      const std::unique_ptr<QRLVocMapIterator> it(map.readParameter(name));
      int valueType = 0;
      if (!it || it->getValue(valueType, "value_type") != 0) return false;
      sum += valueType;
    }
    benchmark::DoNotOptimize(sum);
    return sum == expected;
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("a counter was not found");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  reportAllocations(state, once);
}

using RatioReporter = QRL::bench::FastestReporter;

std::string caseName(int n) { return "vocabulary/lookup-" + std::to_string(n) + "/ours"; }

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  using namespace QRL::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  for (int n : {kSmall, kLarge}) {
    benchmark::RegisterBenchmark(caseName(n).c_str(), lookups, n)
        ->Unit(benchmark::kMicrosecond)
        ->QRL_BENCH_STATS;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double small = reporter.time(caseName(kSmall));
  const double large = reporter.time(caseName(kLarge));
  if (small > 0 && large > 0) {
    const double ratio = large / small;
    std::printf("vocabulary lookups: %d take %.1f times as long as %d (goal: at most %.0f), %s\n",
                kLarge, ratio, kSmall, kGoal, ratio <= kGoal ? "met" : "missed");
  }
  benchmark::Shutdown();
  return 0;
}
