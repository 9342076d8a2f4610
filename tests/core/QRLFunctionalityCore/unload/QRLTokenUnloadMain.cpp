// Loads and unloads the library in a loop, through a probe module linked to
// it. Each round: the registries must hold exactly their rows and
// polymorphic records must read back as their own types (after an unload,
// a registration left behind or lost would show); the loading thread must
// hold the agent token; a thread
// started before the load and threads started after it get the agent token
// on first use and replace it by a larger one; half of the workers exit
// before the unload, the other half after it (their tokens can then only
// have been freed by the unload). Every unload must really take the library
// out of the process. The environment cache is pointed at a file in every
// round: in some rounds it is used and closed, in some used and left for
// the unload to release, and in the others never used, when the file must
// stay as it was. Leaks show in the sanitizer build, which checks them at
// exit.

#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef int (*ProbeFn)();
typedef int (*CacheProbeFn)(const char* path, int use);

constexpr int kRounds = 25;
constexpr int kWorkers = 4;

int g_failures = 0;
std::mutex g_lock;

void fail(int round, const std::string& what) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_failures;
  std::fprintf(stderr, "round %d: %s\n", round, what.c_str());
}

// A one-way flag threads can wait for.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = true;
    m_cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_cv.wait(guard, [this] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_open = false;
};

struct Probe {
  ProbeFn isAgent = nullptr;
  ProbeFn replace = nullptr;
  ProbeFn records = nullptr;
  CacheProbeFn cache = nullptr;
};

// The scratch folder of the cache files, and what a file that is not a
// cache holds.
std::string g_dir;
const char kNotACache[] = "not a cache file, and not to be touched";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A worker's use of the library: its first token is the agent token, and
// then it holds one of its own.
void useLibrary(int round, const Probe& probe) {
  if (probe.isAgent() != 0) {
    fail(round, "a worker's first token is not the agent token");
  }
  if (probe.replace() != 0) {
    fail(round, "a worker's replaced token does not show");
  }
}

bool coreLoaded() {
  void* h = dlopen(QRL_CORE_SONAME, RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) {
    return false;
  }
  dlclose(h);
  return true;
}

void runRound(int round) {
  Probe probe;
  Gate loaded;
  Gate unloaded;
  // Opened once every thread that stays past the unload is done with the
  // library: nobody may be inside it while it goes.
  Gate used;
  int usedCount = 0;
  std::mutex usedLock;
  auto markUsed = [&] {
    std::lock_guard<std::mutex> guard(usedLock);
    if (++usedCount == kWorkers / 2 + 1) {
      used.open();
    }
  };

  // Started before the load: it never saw the library arrive.
  std::thread early([&] {
    loaded.wait();
    useLibrary(round, probe);
    markUsed();
    unloaded.wait();
  });

  void* handle = dlopen(QRL_TOKEN_PROBE, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    fail(round, std::string("dlopen: ") + dlerror());
    probe.isAgent = probe.replace = [] { return 0; };
    loaded.open();
    unloaded.open();
    early.join();
    return;
  }
  probe.isAgent = reinterpret_cast<ProbeFn>(dlsym(handle, "qrlTokenProbeIsAgent"));
  probe.replace = reinterpret_cast<ProbeFn>(dlsym(handle, "qrlTokenProbeReplace"));
  probe.records = reinterpret_cast<ProbeFn>(dlsym(handle, "qrlProbeRecords"));
  probe.cache = reinterpret_cast<CacheProbeFn>(dlsym(handle, "qrlProbeCache"));
  if (probe.isAgent == nullptr || probe.replace == nullptr || probe.records == nullptr ||
      probe.cache == nullptr) {
    fail(round, "probe functions missing");
    probe.isAgent = probe.replace = [] { return 0; };
    loaded.open();
    unloaded.open();
    early.join();
    dlclose(handle);
    return;
  }
  if (probe.records() != 0) {
    fail(round, "the registries or the records read through them are wrong");
  }
  if (probe.isAgent() != 0) {
    fail(round, "the loading thread does not hold the agent token");
  }
  if (probe.replace() != 0) {
    fail(round, "the loading thread's replaced token does not show");
  }
  const int cacheUse = round % 3;
  const std::string untouched = g_dir + "/untouched";
  if (cacheUse == 0) {
    std::ofstream(untouched, std::ios::binary | std::ios::trunc) << kNotACache;
  }
  const std::string cachePath = cacheUse == 0 ? untouched : g_dir + "/envcache";
  if (const int r = probe.cache(cachePath.c_str(), cacheUse)) {
    fail(round, "the environment cache (use " + std::to_string(cacheUse) + ") answers " +
                    std::to_string(r));
  }
  loaded.open();

  std::vector<std::thread> beforeUnload;
  std::vector<std::thread> afterUnload;
  for (int i = 0; i < kWorkers; ++i) {
    if (i % 2 == 0) {
      beforeUnload.emplace_back([&] { useLibrary(round, probe); });
    } else {
      afterUnload.emplace_back([&] {
        useLibrary(round, probe);
        markUsed();
        unloaded.wait();
      });
    }
  }
  for (std::thread& t : beforeUnload) {
    t.join();
  }
  used.wait();

  if (dlclose(handle) != 0) {
    fail(round, std::string("dlclose: ") + dlerror());
  }
  // Checked before the other threads leave: an unload that waits for
  // them would not have happened yet.
  if (coreLoaded()) {
    fail(round, "the library is still loaded after dlclose");
  }
  if (cacheUse == 0 && readFile(untouched) != kNotACache) {
    fail(round, "a cache file that was never used was changed");
  }
  unloaded.open();
  for (std::thread& t : afterUnload) {
    t.join();
  }
  early.join();
}

}  // namespace

int main() {
  const char* const tmp = std::getenv("TMPDIR");
  std::string tmpl =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qrl-unload-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  g_dir = tmpl;
  for (int round = 0; round < kRounds; ++round) {
    runRound(round);
  }
  std::error_code ignored;
  std::filesystem::remove_all(g_dir, ignored);
  const int passed = g_failures == 0 ? 1 : 0;
  std::printf("%d passed, %d failed\n", passed, 1 - passed);
  return g_failures == 0 ? 0 : 1;
}
