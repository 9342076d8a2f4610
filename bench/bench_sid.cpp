// Sets of SIDs: 1,000 random SIDs inserted into a std::set<QRLSID> and
// looked up again. QRLSID orders by text form, rendering both SIDs on every
// comparison; the reference "textorder" keeps the same order by comparing
// the binary layouts, with no rendering.

#include <QRLFunctionalityCore/QRLSID.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/BenchAlloc.h"
#include "support/BenchStats.h"
#include "support/SIDTextOrder.h"

namespace QRL {
namespace bench {
namespace {

constexpr std::size_t kCount = 1000;

// Half local SIDs of random environments, half domain SIDs with random
// relative ids: the mix a token of a directory user holds. The seed is
// fixed so that every run sorts the same SIDs.
const std::vector<QRLSID>& randomSIDs() {
  static const std::vector<QRLSID> sids = [] {
    std::mt19937_64 random(20240611);
    std::vector<QRLSID> out;
    std::set<QRLSID> seen;
    while (out.size() < kCount) {
      QRLSID sid;
      if (out.size() % 2 == 0) {
        const QRLEID eid(
            QRLGUID(static_cast<std::int64_t>(random()), static_cast<std::int64_t>(random())));
        const auto type = static_cast<QRLLocalSID::PrincipalType>(1 + random() % 4);
        sid = QRLLocalSID(static_cast<unsigned int>(random() % 100000), type, eid).getSID();
      } else {
        sid = QRLSID("S-1-5-21-3623811015-3361044348-30300820-" +
                     std::to_string(1000 + random() % 10000000));
      }
      if (seen.insert(sid).second) out.push_back(sid);
    }
    return out;
  }();
  return sids;
}

template <class T, class Less = std::less<T> >
void insertAll(benchmark::State& state, const std::vector<T>& items) {
  const auto once = [&] {
    std::set<T, Less> set;
    for (const T& item : items) set.insert(item);
    benchmark::DoNotOptimize(set);
    return set.size() == items.size();
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("duplicates in the input");
      break;
    }
  }
  reportAllocations(state, once);
}

template <class T, class Less = std::less<T> >
void findAll(benchmark::State& state, const std::vector<T>& items) {
  const std::set<T, Less> set(items.begin(), items.end());
  const auto once = [&] {
    std::size_t found = 0;
    for (const T& item : items) found += set.count(item);
    benchmark::DoNotOptimize(found);
    return found == items.size();
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("a SID was not found");
      break;
    }
  }
  reportAllocations(state, once);
}

void sidInsert(benchmark::State& state) { insertAll(state, randomSIDs()); }
void sidFind(benchmark::State& state) { findAll(state, randomSIDs()); }
void textOrderInsert(benchmark::State& state) {
  insertAll<QRLSID, SIDTextLess<QRLSID> >(state, randomSIDs());
}
void textOrderFind(benchmark::State& state) {
  findAll<QRLSID, SIDTextLess<QRLSID> >(state, randomSIDs());
}

BENCHMARK(sidInsert)->Name("sidset/insert-1000/ours")->QRL_BENCH_STATS;
BENCHMARK(sidFind)->Name("sidset/find-1000/ours")->QRL_BENCH_STATS;
BENCHMARK(textOrderInsert)->Name("sidset/insert-1000/textorder")->QRL_BENCH_STATS;
BENCHMARK(textOrderFind)->Name("sidset/find-1000/textorder")->QRL_BENCH_STATS;

// The reference must order exactly as QRLSID does, or it measures another
// set: every pair of a sample with the boundary cases of the text form
// (prefix components, authority 0 and above 32 bits, empty SIDs).
bool sameOrderAsSID() {
  std::vector<QRLSID> sample(randomSIDs().begin(), randomSIDs().begin() + 200);
  for (const char* text : {"S-1-0-0", "S-1-5-2", "S-1-5-21", "S-1-5-21-1", "S-1-5", "S-1-0",
                           "S-1-1000-1001", "S-1-1000-2", "S-1-0x100000000-1", "S-1-4294967295-7",
                           "S-1-0xFFFFFFFFFFFF", "S-1-5-32-544"}) {
    QRLSID sid;
    if (sid.fromString(text) != 0) {
      std::fprintf(stderr, "cannot parse %s\n", text);
      return false;
    }
    sample.push_back(sid);
  }
  QRLSID empty;
  empty.fromBinary(nullptr, 0);
  sample.push_back(empty);
  const SIDTextLess<QRLSID> less;
  for (const QRLSID& a : sample) {
    for (const QRLSID& b : sample) {
      if (less(a, b) != (a < b)) {
        std::fprintf(stderr, "order differs: %s / %s\n", a.toString().c_str(),
                     b.toString().c_str());
        return false;
      }
    }
  }
  return true;
}

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  if (!QRL::bench::sameOrderAsSID()) {
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
