// The shared cache: 100,000 records written by a child process, then, in
// this process, a lookup through a held list beside std::lower_bound over
// an in-process sorted vector of (key, pointer) with the same keys and the
// same random hits. getCopy (lock and copy) and insert without readers are
// shown beside it for information.
// The program prints the ratio beside its goal after the runs.

#include <QRLCore/QRLCacheLogic.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/BenchStats.h"

namespace QRL {
namespace bench {
namespace {

typedef QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager> Cache;

constexpr std::uint64_t kRecords = 100000;
constexpr int kProbes = 4096;  // random hits, the same for every case

QRLEID keyOf(std::uint64_t n) {
  return QRLEID(QRLGUID(static_cast<std::int64_t>(n * 2654435761u), static_cast<std::int64_t>(n)));
}

struct Image {
  std::vector<unsigned char> bytes;
  explicit Image(std::uint64_t n) : bytes(112 + 32, 0) {
    const QRLEID id = keyOf(n);
    std::memcpy(bytes.data() + 24, &id, 16);
    const std::uint64_t config = 32;
    std::memcpy(bytes.data() + 88, &config, 8);
  }
  int getBuffer(const void** b, std::uint64_t* l, const void*) const {
    *b = bytes.data();
    *l = bytes.size();
    return 0;
  }
};

// The file, written once by a child; the list and the vector over it.
struct Fixture {
  std::string dir;
  boost::intrusive_ptr<Cache> cache;
  Cache::ValuesListPtr list;
  std::vector<std::pair<QRLEID, const void*>> sorted;
  std::vector<QRLEID> probes;
  bool ok = false;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qrl-bench-cache-XXXXXX").string();
    if (mkdtemp(&tmpl[0]) == nullptr) return;
    dir = tmpl;
    const std::string path = dir + "/cache";
    const pid_t child = fork();
    if (child == 0) {
      boost::intrusive_ptr<Cache> c =
          Cache::createInstance(path, false, true, 0x1000000, 16, 0x40000000);
      if (!c) _exit(1);
      for (std::uint64_t n = 0; n < kRecords; ++n) {
        if (c->insert(keyOf(n), Image(n)) != 0) _exit(2);
      }
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      return;
    cache = Cache::createInstance(path, true, true, 0x1000000, 16, 0x40000000);
    if (!cache) return;
    list = cache->getList();
    if (!list || list->size() != kRecords) return;
    for (const auto* s = list->begin(); s != list->end(); ++s)
      sorted.emplace_back(s->key(), list->getRecord(s));
    std::mt19937_64 rng(3);
    for (int i = 0; i < kProbes; ++i) probes.push_back(keyOf(rng() % kRecords));
    // Both answer the same records.
    for (const QRLEID& k : probes) {
      const auto it = std::lower_bound(sorted.begin(), sorted.end(), k,
                                       [](const auto& e, const QRLEID& x) { return e.first < x; });
      if (it == sorted.end() || list->find(k) != it->second) return;
    }
    ok = true;
  }
  ~Fixture() {
    list.reset();
    cache.reset();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void listFind(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("fixture");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.list->find(f.probes[i++ % kProbes]));
  }
}

void vectorLowerBound(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("fixture");
  std::size_t i = 0;
  for (auto _ : state) {
    const QRLEID& k = f.probes[i++ % kProbes];
    const auto it = std::lower_bound(f.sorted.begin(), f.sorted.end(), k,
                                     [](const auto& e, const QRLEID& x) { return e.first < x; });
    benchmark::DoNotOptimize(it != f.sorted.end() && !(k < it->first) ? it->second : nullptr);
  }
}

void getCopy(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("fixture");
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.cache->getCopy(f.probes[i++ % kProbes]));
}

// Into a cache of its own without readers: in place, one allocation.
void insertWithoutReaders(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("fixture");
  const std::string path = f.dir + "/insert";
  std::filesystem::remove(path);
  boost::intrusive_ptr<Cache> c =
      Cache::createInstance(path, false, true, 0x1000000, 16, 0x40000000);
  if (!c) return state.SkipWithError("cache");
  const Image img(0);
  std::uint64_t n = 0;
  for (auto _ : state) {
    if (c->insert(keyOf(n++), img) != 0) return state.SkipWithError("insert");
  }
}

BENCHMARK(listFind)->Name("cache/find/ours")->QRL_BENCH_STATS;
BENCHMARK(vectorLowerBound)->Name("cache/find/lower_bound")->QRL_BENCH_STATS;
BENCHMARK(getCopy)->Name("cache/getCopy/info")->QRL_BENCH_STATS;
BENCHMARK(insertWithoutReaders)->Name("cache/insert/info")->QRL_BENCH_STATS;

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type != Run::RT_Iteration && r.aggregate_name != "min") continue;
      const std::string name = r.run_name.str();
      const double t = r.GetAdjustedRealTime() * multiplier(r.time_unit);
      auto found = m_fastest.find(name);
      if (found == m_fastest.end() || t < found->second) m_fastest[name] = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nGoals (ours / peer):\n");
    const auto ours = m_fastest.find("cache/find/ours");
    const auto theirs = m_fastest.find("cache/find/lower_bound");
    if (ours == m_fastest.end() || theirs == m_fastest.end() || theirs->second <= 0) {
      std::printf("  cache/find: not run\n");
    } else {
      const double ratio = ours->second / theirs->second;
      std::printf("  cache/find: %.2f x lower_bound (goal: at most 1.5 x), %s\n", ratio,
                  ratio <= 1.5 ? "met" : "missed");
    }
    for (const char* info : {"cache/getCopy/info", "cache/insert/info"}) {
      const auto it = m_fastest.find(info);
      if (it != m_fastest.end()) std::printf("  %s: %.0f ns (no goal)\n", info, it->second);
    }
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
  std::map<std::string, double> m_fastest;
};

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QRL::bench::GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
