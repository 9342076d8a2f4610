// Reading monitor data: a record of N counters (10 classes x 10 instances x
// N/100 counters, every counter name distinct) read with QRLMonitorData's
// Reader, once through a vocabulary map holding one parameter with a
// "value_type" per counter name (half 0, half 1) and once without a map, on
// the same record, for N = 1,000 and 10,000. The statistics are integers,
// which read as either kind, so both readers read every counter. The map's
// message stays unchanged, as a monitor's vocabulary does, so its index is
// built once, before the timing.
//
// Goals: with the map, 10,000 counters at most 15 times as long as 1,000
// (linear growth; a walk of the map per counter would be 100 times), and
// at 10,000 counters the reader with the map at most 6 times the reader
// without it.

#include <QRLFunctionalityCore/QRLPerfData.h>
#include <QRLFunctionalityCore/QRLVoc.h>
#include <QRLMessage/QRLMsg.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
constexpr double kGrowthGoal = 15.0;  // largest acceptable time ratio, large / small
constexpr double kMapGoal = 6.0;      // largest acceptable time ratio, map / no map

constexpr int kClasses = 10;
constexpr int kInstances = 10;

constexpr int kElemVocabulary = 1871;
constexpr int kElemParameter = 1017;

std::string counterName(int c, int i, int k) {
  return "class" + std::to_string(c) + ".instance" + std::to_string(i) + ".counter" +
         std::to_string(k);
}

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The record: every statistic an integer.
QRLMonitorData record(int n) {
  QRLMonitorData data;
  data.eid = QRLEID(QRLGUID(1, 2));
  data.interval = QRLTimeInterval(1000, 2000, 100);
  for (int c = 0; c < kClasses; ++c) {
    for (int i = 0; i < kInstances; ++i) {
      for (int k = 0; k < n / (kClasses * kInstances); ++k) {
        QRLPerfStat& stat = data.values["class" + std::to_string(c)]["instance" + std::to_string(i)]
                                       [counterName(c, i, k)];
        stat.value1060.setInt(k);
        stat.value1061.setInt(2 * k);
        stat.value1062.setInt(3 * k);
        stat.value1065.setInt(4 * k);
      }
    }
  }
  return data;
}

// A map message with one vocabulary "perf", version "1", holding one
// parameter per counter of the record.
QRLMessage* counterMap(int n) {
  QRLMessage* msg = QRLMsgFactory::createNew();
  std::unique_ptr<QRLMessageIterator> it(msg->newIterator());
  bool ok = it->newChild(kElemVocabulary) == 0 && it->putValue("perf", 1026) == 0 &&
            it->newChild(kElemParameter) == 0 && it->putValue("vocversion", 1010) == 0 &&
            it->putValue("1", 1307) == 0 && it->seekUp() == 0;
  int index = 0;
  for (int c = 0; c < kClasses; ++c) {
    for (int i = 0; i < kInstances; ++i) {
      for (int k = 0; ok && k < n / (kClasses * kInstances); ++k, ++index) {
        ok = it->newChild(kElemParameter) == 0 && it->putValue(counterName(c, i, k), 1010) == 0 &&
             it->putValue("perf", 1264) == 0 && it->newChild("value_type") == 0 &&
             it->putValue(index % 2, 0) == 0 && it->seekUp() == 0 && it->seekUp() == 0;
      }
    }
  }
  if (!ok) fail("cannot build the vocabulary map");
  return msg;
}

void readRecord(benchmark::State& state, int n, bool withMap) {
  QRLMessage* msg = QRLMsgFactory::createNew();
  std::unique_ptr<QRLMessageIterator> it(msg->newIterator());
  if (it->putObject(record(n), 1500) != 0 || it->seek(1500) != 0) fail("cannot write the record");

  boost::shared_ptr<QRLVocMap> map;
  if (withMap) {
    map.reset(new QRLVocMap(counterMap(n)));
    // Builds the index now, outside the timing.
    delete map->readParameter(counterName(0, 0, 0));
  }
  const QRLMonitorData::Reader reader(map);
  std::size_t doubles = 0;
  const auto once = [&] {
    QRLMonitorData data;
    if (reader(*it, data) != 0) return false;
    doubles = 0;
    std::size_t counters = 0;
    for (const auto& c : data.values) {
      for (const auto& i : c.second) {
        counters += i.second.size();
        for (const auto& k : i.second) doubles += k.second.isInteger ? 0 : 1;
      }
    }
    benchmark::DoNotOptimize(counters);
    return counters == static_cast<std::size_t>(n);
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("the record did not read back whole");
      break;
    }
  }
  if (doubles != (withMap ? static_cast<std::size_t>(n / 2) : 0u)) {
    state.SkipWithError("the vocabulary did not choose the kinds");
  }
  state.SetItemsProcessed(state.iterations() * n);
  reportAllocations(state, once);
  it.reset();
  msg->destroy();
}

using RatioReporter = QRL::bench::FastestReporter;

std::string caseName(int n, bool withMap) {
  return "perfmon/read-" + std::to_string(n) + (withMap ? "/map" : "/nomap");
}

void printRatio(const char* what, double ratio, double goal) {
  std::printf("%s: %.1f (goal: at most %.0f), %s\n", what, ratio, goal,
              ratio <= goal ? "met" : "missed");
}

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
    for (bool withMap : {true, false}) {
      benchmark::RegisterBenchmark(caseName(n, withMap).c_str(), readRecord, n, withMap)
          ->Unit(benchmark::kMicrosecond)
          ->QRL_BENCH_STATS;
    }
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double small = reporter.time(caseName(kSmall, true));
  const double large = reporter.time(caseName(kLarge, true));
  const double largeBare = reporter.time(caseName(kLarge, false));
  if (small > 0 && large > 0) {
    printRatio("monitor data with a map, 10,000 counters against 1,000", large / small,
               kGrowthGoal);
  }
  if (large > 0 && largeBare > 0) {
    printRatio("monitor data at 10,000 counters, with the map against without", large / largeBare,
               kMapGoal);
  }
  benchmark::Shutdown();
  return 0;
}
