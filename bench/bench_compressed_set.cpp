// Sets of IPv4-like values kept as ranges: our compressed_set beside a
// sorted vector of pairs (membership only), boost::icl::interval_set and,
// when found, CRoaring. Every case runs the same values through each
// structure, and the program first checks that all of them hold the same
// values. At its end it prints the goal beside each ratio, and the memory
// each structure takes for the same set. One case reads a ranged pool of
// the 10,000 random ranges from a message (walk, IPv4 text and set) against
// icl building the same set from the ranges at hand.

#include <QRLCommon/QRLIP.h>
#include <QRLCore/QRLContainers.h>
#include <QRLFunctionalityCore/QRLResource.h>
#include <QRLMessage/QRLMsg.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/icl/interval_set.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#if QRL_BENCH_HAVE_ROARING
#include <roaring/roaring.h>
#endif

#include "support/BenchStats.h"

namespace QRL {
namespace bench {
namespace {

typedef range<unsigned int> Range;
typedef compressed_set<unsigned int, std::vector, std::allocator<Range> > Set;
typedef boost::icl::interval_set<unsigned int> IclSet;
typedef boost::icl::discrete_interval<unsigned int> IclInterval;
typedef std::vector<std::pair<unsigned int, unsigned int> > PairVector;

constexpr unsigned int kMax = std::numeric_limits<unsigned int>::max();
constexpr std::size_t kRandomRanges = 10000;  // the peers' usual case
constexpr std::size_t kWideRanges = 1000;     // each swallows many of the 10,000
constexpr std::size_t kProbes = 1 << 16;      // membership probes per iteration
constexpr unsigned int kLongestRange = 500;   // values per range: 1 to 500

// Set from the command line: the CTest smoke run (the least time per case)
// builds the two large sets a hundred times smaller, since the sanitizer
// trees run it too and icl's million inserts take minutes there.
bool g_quick = false;
std::size_t ascendingCount() { return g_quick ? 10000 : 1000000; }  // a large pool read back
std::size_t descendingCount() { return g_quick ? 1000 : 100000; }   // each before the first

// n disjoint, non-touching ranges of 1 to 500 values, one in each of n
// equal slots of the 32-bit space (0 and the largest value left out), in
// ascending order.
std::vector<Range> slottedRanges(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  const unsigned int slot = static_cast<unsigned int>((std::uint64_t(kMax) - 1) / n);
  std::vector<Range> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned int length =
        std::uniform_int_distribution<unsigned int>(1, kLongestRange)(random);
    const unsigned int offset =
        std::uniform_int_distribution<unsigned int>(1, slot - kLongestRange - 1)(random);
    const unsigned int first = static_cast<unsigned int>(i) * slot + offset;
    out.push_back(Range(first, first + length - 1));
  }
  return out;
}

// The fixed seeds make every run insert the same values.
const std::vector<Range>& randomOrderRanges() {
  static const std::vector<Range> ranges = [] {
    std::vector<Range> r = slottedRanges(kRandomRanges, 20240701);
    std::shuffle(r.begin(), r.end(), std::mt19937(7));
    return r;
  }();
  return ranges;
}

const std::vector<Range>& ascendingRanges() {
  static const std::vector<Range> ranges = slottedRanges(ascendingCount(), 20240702);
  return ranges;
}

// The 10,000 ranges, then 1,000 wide ranges over about 5 to 40 slots each.
const std::vector<Range>& wideRanges() {
  static const std::vector<Range> ranges = [] {
    std::mt19937 random(20240703);
    const unsigned int slot = static_cast<unsigned int>((std::uint64_t(kMax) - 1) / kRandomRanges);
    std::vector<Range> r;
    for (std::size_t i = 0; i < kWideRanges; ++i) {
      const unsigned int slots = std::uniform_int_distribution<unsigned int>(5, 40)(random);
      const unsigned int first =
          std::uniform_int_distribution<unsigned int>(1, kMax - 1 - slots * slot)(random);
      r.push_back(Range(first, first + slots * slot));
    }
    return r;
  }();
  return ranges;
}

const std::vector<Range>& descendingValues() {
  static const std::vector<Range> values = [] {
    std::vector<Range> r;
    const std::size_t n = descendingCount();
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned int v = static_cast<unsigned int>(2 * (n - i));
      r.push_back(Range(v, v));
    }
    return r;
  }();
  return values;
}

PairVector sortedPairs(const std::vector<Range>& ranges) {
  PairVector out;
  for (const Range& r : ranges) out.push_back(std::make_pair(r.first, r.last));
  std::sort(out.begin(), out.end());
  return out;
}

bool inPairs(const PairVector& pairs, unsigned int v) {
  PairVector::const_iterator at =
      std::upper_bound(pairs.begin(), pairs.end(), v,
                       [](unsigned int value, const std::pair<unsigned int, unsigned int>& p) {
                         return value < p.first;
                       });
  if (at == pairs.begin()) return false;
  --at;
  return v <= at->second;
}

// Random 32-bit values, half of them members of the 10,000 ranges.
const std::vector<unsigned int>& probes() {
  static const std::vector<unsigned int> values = [] {
    const PairVector pairs = sortedPairs(randomOrderRanges());
    std::mt19937 random(20240704);
    std::vector<unsigned int> out;
    while (out.size() < kProbes) {
      if (out.size() % 2 == 0) {
        const Range& r = randomOrderRanges()[random() % kRandomRanges];
        out.push_back(std::uniform_int_distribution<unsigned int>(r.first, r.last)(random));
      } else {
        const unsigned int v = static_cast<unsigned int>(random());
        if (!inPairs(pairs, v)) out.push_back(v);
      }
    }
    std::shuffle(out.begin(), out.end(), random);
    return out;
  }();
  return values;
}

// ---------------------------------------------------------------------------
// A ranged pool of the 10,000 random ranges, as a message holds it: its
// children in the random order of the ranges (a pool another program
// wrote), single values as 1262 and longer ranges as 1662.

typedef QRLRangedPool<unsigned int, 0, QRLIPReader, QRLIPWriter, 281, 250> IPPool;

constexpr int kPoolElement = 2300;     // the pool's node in the message
constexpr int kPoolSingle = 1262;      // a single address
constexpr int kPoolRange = 1662;       // a range of addresses
constexpr int kPoolRangeFirst = 1597;  // its first address
constexpr int kPoolRangeLast = 1663;   // its last address

struct PoolMessage {
  QRLMessage* msg = QRLMsgFactory::createNew();
  std::unique_ptr<QRLMessageIterator> it{msg->newIterator()};

  explicit PoolMessage(const std::vector<Range>& ranges) {
    bool ok =
        it->putObject(IPPool(), IPPool::Writer(), kPoolElement) == 0 && it->seek(kPoolElement) == 0;
    for (std::size_t i = 0; ok && i < ranges.size(); ++i) {
      const Range& r = ranges[i];
      if (r.first == r.last) {
        ok = it->putValue(ipToStr(r.first), kPoolSingle) == 0;
        continue;
      }
      ok = it->newChild(kPoolRange) == 0 && it->putValue(ipToStr(r.first), kPoolRangeFirst) == 0 &&
           it->putValue(ipToStr(r.last), kPoolRangeLast) == 0 && it->seekUp() == 0;
    }
    if (!ok) {
      std::fprintf(stderr, "cannot write the pool\n");
      std::abort();
    }
  }
  PoolMessage(const PoolMessage&) = delete;
  PoolMessage& operator=(const PoolMessage&) = delete;
  ~PoolMessage() {
    it.reset();
    msg->destroy();
  }
};

PoolMessage& randomPoolMessage() {
  static PoolMessage m(randomOrderRanges());
  return m;
}

// ---------------------------------------------------------------------------
// The structures, behind one set of names

void add(Set& s, const Range& r) { s.insert(r); }
void add(IclSet& s, const Range& r) { s += IclInterval::closed(r.first, r.last); }
bool has(const Set& s, unsigned int v) { return s.contains(v); }
bool has(const IclSet& s, unsigned int v) { return boost::icl::contains(s, v); }

#if QRL_BENCH_HAVE_ROARING
class Roaring {
 public:
  Roaring() : bitmap_(roaring_bitmap_create()) {}
  Roaring(const Roaring& other) : bitmap_(roaring_bitmap_copy(other.bitmap_)) {}
  Roaring& operator=(const Roaring&) = delete;
  ~Roaring() { roaring_bitmap_free(bitmap_); }
  roaring_bitmap_t* get() const { return bitmap_; }

 private:
  roaring_bitmap_t* bitmap_;
};

void add(Roaring& s, const Range& r) { roaring_bitmap_add_range_closed(s.get(), r.first, r.last); }
bool has(const Roaring& s, unsigned int v) { return roaring_bitmap_contains(s.get(), v); }
#endif

template <class S>
void addAll(S& s, const std::vector<Range>& ranges) {
  for (const Range& r : ranges) add(s, r);
}

// ---------------------------------------------------------------------------
// Cases

template <class S>
void build(benchmark::State& state, const std::vector<Range>* ranges) {
  for (auto _ : state) {
    S s;
    addAll(s, *ranges);
    benchmark::DoNotOptimize(&s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ranges->size()));
}

// All ranges in one call, as the pool's Reader adds what it read.
void buildAtOnce(benchmark::State& state, const std::vector<Range>* ranges) {
  for (auto _ : state) {
    Set s;
    s.insert(ranges->begin(), ranges->end());
    benchmark::DoNotOptimize(&s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ranges->size()));
}

void readPool(benchmark::State& state) {
  const QRLMessageIterator& it = *randomPoolMessage().it;
  for (auto _ : state) {
    IPPool pool;
    if (IPPool::Reader()(it, pool) != 0) {
      state.SkipWithError("pool read failed");
      break;
    }
    benchmark::DoNotOptimize(&pool);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRandomRanges));
}

// Only the wide inserts are timed; each iteration starts from a copy of the
// set of 10,000 ranges.
template <class S>
void mergeWide(benchmark::State& state) {
  S start;
  addAll(start, randomOrderRanges());
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<S> s(new S(start));
    state.ResumeTiming();
    addAll(*s, wideRanges());
    benchmark::DoNotOptimize(s.get());
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWideRanges));
}

template <class S>
void membership(benchmark::State& state, const S& s) {
  const std::vector<unsigned int>& values = probes();
  for (auto _ : state) {
    std::size_t hits = 0;
    for (unsigned int v : values) hits += has(s, v) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

const Set& oursOfRandom() {
  static const Set s = [] {
    Set r;
    addAll(r, randomOrderRanges());
    return r;
  }();
  return s;
}

const IclSet& iclOfRandom() {
  static const IclSet s = [] {
    IclSet r;
    addAll(r, randomOrderRanges());
    return r;
  }();
  return s;
}

const PairVector& pairsOfRandom() {
  static const PairVector p = sortedPairs(randomOrderRanges());
  return p;
}

void containsOurs(benchmark::State& state) { membership(state, oursOfRandom()); }
void containsIcl(benchmark::State& state) { membership(state, iclOfRandom()); }
void containsVector(benchmark::State& state) {
  const PairVector& pairs = pairsOfRandom();
  const std::vector<unsigned int>& values = probes();
  for (auto _ : state) {
    std::size_t hits = 0;
    for (unsigned int v : values) hits += inPairs(pairs, v) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

#if QRL_BENCH_HAVE_ROARING
const Roaring& roaringOfRandom() {
  static const Roaring s = [] {
    Roaring r;
    addAll(r, randomOrderRanges());
    roaring_bitmap_run_optimize(r.get());
    return r;
  }();
  return s;
}
void containsRoaring(benchmark::State& state) { membership(state, roaringOfRandom()); }
#endif

// Case names carry the goal, so that it stands beside the ratio in the
// table of scripts/bench.
const char kContains[] = "cset/contains, goal <=1.0 vs vector";
const char kBuildRandom[] = "cset/build 10k random order, goal <1.0 vs icl";
const char kBuildAscending[] = "cset/build 1M ascending, goal <1.0 vs icl";
const char kBuildAtOnce[] = "cset/build 10k random at once, reported";
const char kPoolRead[] = "cset/pool read 10k random, goal <1.0 vs icl build";
const char kMerge[] = "cset/merge 1k wide into 10k, reported";
const char kDescendingCase[] = "cset/build 100k descending, reported (known limit)";

std::string caseName(const char* c, const char* impl) { return std::string(c) + "/" + impl; }

void registerCases() {
  using benchmark::RegisterBenchmark;
  RegisterBenchmark(caseName(kContains, "ours").c_str(), containsOurs)
      ->Unit(benchmark::kMicrosecond)
      ->QRL_BENCH_STATS;
  RegisterBenchmark(caseName(kContains, "vector").c_str(), containsVector)
      ->Unit(benchmark::kMicrosecond)
      ->QRL_BENCH_STATS;
  RegisterBenchmark(caseName(kContains, "icl").c_str(), containsIcl)
      ->Unit(benchmark::kMicrosecond)
      ->QRL_BENCH_STATS;
#if QRL_BENCH_HAVE_ROARING
  RegisterBenchmark(caseName(kContains, "roaring").c_str(), containsRoaring)
      ->Unit(benchmark::kMicrosecond)
      ->QRL_BENCH_STATS;
#endif

  const std::pair<const char*, const std::vector<Range>*> builds[] = {
      {kBuildRandom, &randomOrderRanges()},
      {kBuildAscending, &ascendingRanges()},
      {kDescendingCase, &descendingValues()},
  };
  for (const auto& b : builds) {
    RegisterBenchmark(caseName(b.first, "ours").c_str(), build<Set>, b.second)
        ->Unit(benchmark::kMillisecond)
        ->QRL_BENCH_STATS;
    RegisterBenchmark(caseName(b.first, "icl").c_str(), build<IclSet>, b.second)
        ->Unit(benchmark::kMillisecond)
        ->QRL_BENCH_STATS;
#if QRL_BENCH_HAVE_ROARING
    RegisterBenchmark(caseName(b.first, "roaring").c_str(), build<Roaring>, b.second)
        ->Unit(benchmark::kMillisecond)
        ->QRL_BENCH_STATS;
#endif
  }
  RegisterBenchmark(caseName(kBuildAtOnce, "ours").c_str(), buildAtOnce, &randomOrderRanges())
      ->Unit(benchmark::kMillisecond)
      ->QRL_BENCH_STATS;
  RegisterBenchmark(caseName(kBuildAtOnce, "icl").c_str(), build<IclSet>, &randomOrderRanges())
      ->Unit(benchmark::kMillisecond)
      ->QRL_BENCH_STATS;
  RegisterBenchmark(caseName(kPoolRead, "ours").c_str(), readPool)
      ->Unit(benchmark::kMillisecond)
      ->QRL_BENCH_STATS;
  RegisterBenchmark(caseName(kPoolRead, "icl").c_str(), build<IclSet>, &randomOrderRanges())
      ->Unit(benchmark::kMillisecond)
      ->QRL_BENCH_STATS;
  RegisterBenchmark(caseName(kMerge, "ours").c_str(), mergeWide<Set>)
      ->Unit(benchmark::kMillisecond)
      ->QRL_BENCH_STATS;
  RegisterBenchmark(caseName(kMerge, "icl").c_str(), mergeWide<IclSet>)
      ->Unit(benchmark::kMillisecond)
      ->QRL_BENCH_STATS;
#if QRL_BENCH_HAVE_ROARING
  RegisterBenchmark(caseName(kMerge, "roaring").c_str(), mergeWide<Roaring>)
      ->Unit(benchmark::kMillisecond)
      ->QRL_BENCH_STATS;
#endif
}

// ---------------------------------------------------------------------------
// Value checks: every structure built from one data set must answer alike
// on the probes and around the ends of a sample of its ranges.

template <class S>
bool sameAs(const char* what, const char* peer, const Set& ours, const S& other,
            const std::vector<unsigned int>& sample) {
  for (unsigned int v : sample) {
    if (has(ours, v) != has(other, v)) {
      std::fprintf(stderr, "%s: ours and %s differ at %u\n", what, peer, v);
      return false;
    }
  }
  return true;
}

bool checkSameValues(const char* what, const std::vector<std::vector<Range> >& phases) {
  Set ours;
  IclSet icl;
#if QRL_BENCH_HAVE_ROARING
  Roaring roaring;
#endif
  std::vector<unsigned int> sample(probes());
  for (const std::vector<Range>& phase : phases) {
    addAll(ours, phase);
    addAll(icl, phase);
#if QRL_BENCH_HAVE_ROARING
    addAll(roaring, phase);
#endif
    for (std::size_t i = 0; i < phase.size(); i += 1 + phase.size() / 2000) {
      for (unsigned int v : {phase[i].first - 1, phase[i].first, phase[i].last, phase[i].last + 1})
        sample.push_back(v);
    }
  }
  if (ours.size() != icl.iterative_size()) {
    std::fprintf(stderr, "%s: %zu ranges, icl %zu\n", what, ours.size(), icl.iterative_size());
    return false;
  }
  bool ok = sameAs(what, "icl", ours, icl, sample);
#if QRL_BENCH_HAVE_ROARING
  roaring_bitmap_run_optimize(roaring.get());
  ok = ok && sameAs(what, "roaring", ours, roaring, sample);
#endif
  return ok;
}

bool runValueChecks() {
  bool ok = checkSameValues("random", {randomOrderRanges()}) &&
            checkSameValues("ascending", {ascendingRanges()}) &&
            checkSameValues("merge", {randomOrderRanges(), wideRanges()}) &&
            checkSameValues("descending", {descendingValues()});
  Set atOnce;
  atOnce.insert(randomOrderRanges().begin(), randomOrderRanges().end());
  if (!std::equal(
          atOnce.begin(), atOnce.end(), oursOfRandom().begin(), oursOfRandom().end(),
          [](const Range& a, const Range& b) { return a.first == b.first && a.last == b.last; })) {
    std::fprintf(stderr, "at once: not the set of the ranges one by one\n");
    ok = false;
  }
  IPPool pool;
  if (IPPool::Reader()(*randomPoolMessage().it, pool) != 0 ||
      !std::equal(
          pool.values.begin(), pool.values.end(), oursOfRandom().begin(), oursOfRandom().end(),
          [](const Range& a, const Range& b) { return a.first == b.first && a.last == b.last; })) {
    std::fprintf(stderr, "pool read: not the set of the ranges\n");
    ok = false;
  }
  const PairVector& pairs = pairsOfRandom();
  for (unsigned int v : probes()) {
    if (inPairs(pairs, v) != oursOfRandom().contains(v)) {
      std::fprintf(stderr, "membership: ours and the vector differ at %u\n", v);
      ok = false;
      break;
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Memory of one set: ours by what its allocator hands out (the vector's
// capacity), icl by its nodes (interval plus the tree's colour and three
// links), CRoaring by its portable size after run_optimize.

std::size_t g_liveBytes = 0;

template <class T>
struct CountingAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    typedef CountingAllocator<U> other;
  };
  CountingAllocator() = default;
  template <class U>
  CountingAllocator(const CountingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    g_liveBytes += n * sizeof(T);
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    g_liveBytes -= n * sizeof(T);
    std::allocator<T>::deallocate(p, n);
  }
};

typedef compressed_set<unsigned int, std::vector, CountingAllocator<Range> > CountedSet;

void printMemory(const char* what, const std::vector<Range>& ranges) {
  g_liveBytes = 0;
  CountedSet ours;
  for (const Range& r : ranges) ours.insert(r);
  IclSet icl;
  addAll(icl, ranges);
  const std::size_t iclBytes = icl.iterative_size() * (sizeof(IclInterval) + 4 * sizeof(void*));
  std::printf("  memory, %s: ours %zu bytes, icl about %zu bytes", what, g_liveBytes, iclBytes);
#if QRL_BENCH_HAVE_ROARING
  Roaring roaring;
  addAll(roaring, ranges);
  roaring_bitmap_run_optimize(roaring.get());
  std::printf(", roaring %zu bytes", roaring_bitmap_portable_size_in_bytes(roaring.get()));
#endif
  std::printf("\n");
}

// ---------------------------------------------------------------------------
// Goals, from the fastest repetition of each case of this run.

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool fastest = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "min" : true;
      if (!fastest) continue;
      const std::string name = run.run_name.function_name;
      const double t = run.GetAdjustedRealTime();
      auto found = fastest_.find(name);
      if (found == fastest_.end() || t < found->second) fastest_[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nGoals (ours/peer, fastest repetitions of this run):\n");
    goal(kContains, "vector", 1.0, true);
    goal(kBuildRandom, "icl", 1.0, false);
    goal(kBuildAscending, "icl", 1.0, false);
    goal(kPoolRead, "icl", 1.0, false);
    for (const char* c : {kContains, kBuildRandom, kBuildAscending, kBuildAtOnce, kPoolRead, kMerge,
                          kDescendingCase}) {
      for (const char* peer : {"vector", "icl", "roaring"}) report(c, peer);
    }
    printMemory("10,000 random ranges", randomOrderRanges());
    printMemory(g_quick ? "10,000 ascending ranges" : "1,000,000 ascending ranges",
                ascendingRanges());
    std::fflush(stdout);
  }

 private:
  bool ratio(const char* c, const char* peer, double& r) const {
    const auto ours = fastest_.find(caseName(c, "ours"));
    const auto other = fastest_.find(caseName(c, peer));
    if (ours == fastest_.end() || other == fastest_.end() || other->second <= 0) return false;
    r = ours->second / other->second;
    return true;
  }

  void goal(const char* c, const char* peer, double limit, bool inclusive) const {
    double r = 0;
    if (!ratio(c, peer, r)) return;
    const bool met = inclusive ? r <= limit : r < limit;
    std::printf("  %s: %.2f against %s (goal %s%.1f), %s\n", c, r, peer, inclusive ? "<=" : "<",
                limit, met ? "met" : "missed");
  }

  void report(const char* c, const char* peer) const {
    double r = 0;
    if (ratio(c, peer, r)) std::printf("  %s: %.2f against %s\n", c, r, peer);
  }

  std::map<std::string, double> fastest_;
};

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  const char* flag = "--benchmark_min_time=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
      QRL::bench::g_quick = std::atof(argv[i] + std::strlen(flag)) < 0.001;
  }
  // Figures of structures that hold different values would compare
  // nothing: stop before timing.
  if (!QRL::bench::runValueChecks()) return 1;
  QRL::bench::registerCases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QRL::bench::GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
