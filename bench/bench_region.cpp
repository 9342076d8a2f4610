// The shared region's heap and index, per call, beside the peers that do the
// same work on the same data:
// - region/alloc+free: the cache's churn on a 4 MiB region, 1,000 live
//   blocks of 112 bytes to 4 KiB, each step freeing a random one and
//   allocating a new one of random size; the peer is Boost.Interprocess's
//   best-fit allocator in a managed_external_buffer of the same size. The
//   mean free-list walk of our allocations is reported beside it.
// - region/findIndex: a lookup among 100,000 records of 24 bytes (a 16-byte
//   id and a pointer) in the flat sorted array, placed 4 bytes into its block
//   as in a snapshot; the peer is std::lower_bound over a std::vector of the
//   same records.
// The program prints each ratio beside its goal after the runs.

#include <QRLCore/QRLFlatSortedArray.h>
#include <QRLCore/QRLSharedMemoryManager.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/interprocess/managed_external_buffer.hpp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "support/BenchAlloc.h"
#include "support/BenchStats.h"

namespace QRL {
namespace bench {
namespace {

namespace bi = boost::interprocess;

constexpr std::uint64_t kRegionBytes = 4 << 20;  // the region both allocators manage
constexpr std::uint64_t kCacheHeaderBytes = 77;  // the cache file's header before the heap
constexpr std::size_t kLiveBlocks = 1000;
constexpr std::uint64_t kSmallest = 112, kLargest = 4096;  // request sizes, bytes
constexpr std::size_t kSteps = 1 << 16;                    // length of the repeated step sequence
constexpr std::size_t kRecords = 100000;
constexpr std::size_t kLookups = 1 << 16;

struct alignas(16) Unit {
  unsigned char b[16];
};

// The same seeded churn for both allocators: the sizes of the first live
// blocks, then (which live block to free, size of the next one) per step.
struct Churn {
  std::vector<std::uint64_t> initial;
  std::vector<std::pair<std::size_t, std::uint64_t>> steps;
  Churn() {
    std::mt19937_64 rng(20260101);
    std::uniform_int_distribution<std::uint64_t> size(kSmallest, kLargest);
    std::uniform_int_distribution<std::size_t> victim(0, kLiveBlocks - 1);
    for (std::size_t i = 0; i < kLiveBlocks; ++i) initial.push_back(size(rng));
    for (std::size_t i = 0; i < kSteps; ++i) steps.emplace_back(victim(rng), size(rng));
  }
};

const Churn& churn() {
  static const Churn c;
  return c;
}

typedef QRLSharedMemoryManager::pointer_type<char> CharPtr;

// Free-list statistics read from the bytes: how many free blocks an
// allocation of n bytes visits (the walk stops at the first block that
// wastes at most a quarter of itself) and how long the list is.
struct ListWalk {
  std::uint64_t visited = 0, length = 0;
};

ListWalk walkFor(const unsigned char* base, std::uint64_t n) {
  const std::uint64_t units = (n + 15) / 16 + 1;
  ListWalk w;
  bool stopped = false;
  std::uint64_t at = 0;
  for (;;) {
    std::int64_t link;
    std::memcpy(&link, base + at, 8);
    at += static_cast<std::uint64_t>(link);
    if (at == 0) break;
    std::uint64_t size;
    std::memcpy(&size, base + at + 8, 8);
    ++w.length;
    if (!stopped) {
      ++w.visited;
      stopped = size >= units && size / 4.0 >= static_cast<double>(size - units);
    }
  }
  return w;
}

class OurHeap {
 public:
  OurHeap() : m_region(kRegionBytes / 16) { heap().init(kRegionBytes, kCacheHeaderBytes); }
  QRLSharedMemoryManager& heap() { return *QRLSharedMemoryManager::at(m_region.data()); }
  const unsigned char* base() const { return m_region.front().b; }
  char* allocate(std::uint64_t n) { return heap().allocate<char>(n).get(); }
  bool deallocate(char* p) { return heap().deallocate(CharPtr(p)) == 0; }

 private:
  std::vector<Unit> m_region;
};

class BoostHeap {
 public:
  // Best fit over a red-black tree of free blocks, no locking (the
  // managed_external_buffer default), as our heap does not lock either.
  typedef bi::managed_external_buffer Buffer;
  BoostHeap()
      : m_region(kRegionBytes / 16), m_buffer(bi::create_only, m_region.data(), kRegionBytes) {}
  char* allocate(std::uint64_t n) { return static_cast<char*>(m_buffer.allocate(n, std::nothrow)); }
  bool deallocate(char* p) {
    m_buffer.deallocate(p);
    return true;
  }

 private:
  std::vector<Unit> m_region;
  Buffer m_buffer;
};

template <class Heap>
void allocFree(benchmark::State& state) {
  const Churn& c = churn();
  Heap heap;
  std::vector<char*> live;
  for (const std::uint64_t n : c.initial) live.push_back(heap.allocate(n));
  if (std::find(live.begin(), live.end(), nullptr) != live.end()) {
    state.SkipWithError("the first blocks do not fit");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& step = c.steps[i];
    i = i + 1 == c.steps.size() ? 0 : i + 1;
    char*& slot = live[step.first];
    if (!heap.deallocate(slot) || (slot = heap.allocate(step.second)) == nullptr) {
      state.SkipWithError("allocation failed");
      break;
    }
    benchmark::DoNotOptimize(slot);
  }
}

// The walk lengths of the same churn, counted outside any timing.
void reportWalks(benchmark::State& state) {
  const Churn& c = churn();
  OurHeap heap;
  std::vector<char*> live;
  for (const std::uint64_t n : c.initial) live.push_back(heap.allocate(n));
  double visited = 0, length = 0;
  for (const auto& step : c.steps) {
    heap.deallocate(live[step.first]);
    const ListWalk w = walkFor(heap.base(), step.second);
    visited += static_cast<double>(w.visited);
    length += static_cast<double>(w.length);
    live[step.first] = heap.allocate(step.second);
  }
  state.counters["walk"] = visited / static_cast<double>(c.steps.size());
  state.counters["free_blocks"] = length / static_cast<double>(c.steps.size());
}

void oursAllocFree(benchmark::State& state) {
  allocFree<OurHeap>(state);
  static bool counted = false;
  static benchmark::UserCounters walks;
  if (!counted) {
    reportWalks(state);
    walks = state.counters;
    counted = true;
  }
  state.counters = walks;
}

// ---------------------------------------------------------------------------

typedef QRLFlatSortedArray<QRLEID, CharPtr> Index;

struct Record {
  QRLEID key;
  std::int64_t value;
};
static_assert(sizeof(Record) == 24, "the peer's records are as large as ours");

struct Keys {
  std::vector<QRLEID> sorted;
  std::vector<QRLEID> lookups;
  Keys() {
    std::mt19937_64 rng(20260102);
    std::map<std::pair<std::uint64_t, std::uint64_t>, bool> seen;
    while (sorted.size() < kRecords) {
      const std::uint64_t a = rng(), b = rng();
      if (!seen.emplace(std::make_pair(a, b), true).second) continue;
      sorted.push_back(QRLEID(QRLGUID(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b))));
    }
    std::sort(sorted.begin(), sorted.end());
    std::uniform_int_distribution<std::size_t> pick(0, kRecords - 1);
    for (std::size_t i = 0; i < kLookups; ++i) lookups.push_back(sorted[pick(rng)]);
  }
};

const Keys& keys() {
  static const Keys k;
  return k;
}

char gTarget;  // every value points here

void oursFindIndex(benchmark::State& state) {
  const Keys& k = keys();
  // 4 bytes into an 8-aligned block, after a snapshot's reference count.
  std::vector<std::uint64_t> block(Index::byteSize(kRecords) / 8 + 2);
  Index& index = *new (reinterpret_cast<unsigned char*>(block.data()) + 4) Index();
  index.setCapacity(Index::byteSize(kRecords));
  for (const QRLEID& key : k.sorted) index.insert(key, CharPtr(&gTarget));  // appends: in order
  if (index.count() != kRecords || !index.isSorted()) {
    state.SkipWithError("index not built");
    return;
  }
  std::size_t i = 0;
  const auto once = [&] {
    std::uint64_t at = 0;
    const bool found = index.findIndex(k.lookups[i], at);
    i = i + 1 == k.lookups.size() ? 0 : i + 1;
    benchmark::DoNotOptimize(at);
    return found;
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("key not found");
      break;
    }
  }
  reportAllocations(state, once);
}

void lowerBoundFind(benchmark::State& state) {
  const Keys& k = keys();
  std::vector<Record> records;
  for (const QRLEID& key : k.sorted) records.push_back(Record{key, 0});
  const auto less = [](const Record& r, const QRLEID& key) { return r.key < key; };
  std::size_t i = 0;
  const auto once = [&] {
    const QRLEID& key = k.lookups[i];
    i = i + 1 == k.lookups.size() ? 0 : i + 1;
    const auto it = std::lower_bound(records.begin(), records.end(), key, less);
    std::uint64_t at = static_cast<std::uint64_t>(it - records.begin());
    benchmark::DoNotOptimize(at);
    return it != records.end() && !(key < it->key);
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("key not found");
      break;
    }
  }
  reportAllocations(state, once);
}

BENCHMARK(oursAllocFree)->Name("region/alloc+free/ours")->QRL_BENCH_STATS;
BENCHMARK(allocFree<BoostHeap>)->Name("region/alloc+free/boost-bestfit")->QRL_BENCH_STATS;
BENCHMARK(oursFindIndex)->Name("region/findIndex/ours")->QRL_BENCH_STATS;
BENCHMARK(lowerBoundFind)->Name("region/findIndex/lower_bound")->QRL_BENCH_STATS;

// The console output, then each ratio beside its goal, from the fastest
// repetition (or the single run) of each case.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool single = r.run_type == Run::RT_Iteration;
      if (!single && r.aggregate_name != "min") continue;
      const std::string name = r.run_name.str();
      const double t = r.GetAdjustedRealTime() * multiplier(r.time_unit);
      auto found = m_fastest.find(name);
      if (found == m_fastest.end() || t < found->second) m_fastest[name] = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nGoals (ours / peer):\n");
    goal("region/alloc+free", "boost-bestfit", 2.0);
    goal("region/findIndex", "lower_bound", 1.5);
  }

 private:
  static double multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1.0;
    }
  }
  void goal(const std::string& c, const std::string& peer, double limit) {
    const auto ours = m_fastest.find(c + "/ours");
    const auto theirs = m_fastest.find(c + "/" + peer);
    if (ours == m_fastest.end() || theirs == m_fastest.end() || theirs->second <= 0) {
      std::printf("  %s: not run\n", c.c_str());
      return;
    }
    const double ratio = ours->second / theirs->second;
    std::printf("  %s: %.2f x %s (goal: at most %.1f x), %s\n", c.c_str(), ratio, peer.c_str(),
                limit, ratio <= limit ? "met" : "missed");
  }

  std::map<std::string, double> m_fastest;
};

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  QRL::bench::GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
