#include "BenchAlloc.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The benchmarks run on one thread; the counters only need to be readable
// from it, so a plain load and store keeps the hot path free of locked
// instructions while staying race-free for the other threads of the process.
std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_blocks{0};
std::atomic<std::uint64_t> g_news{0};
std::atomic<std::uint64_t> g_bytes{0};

[[maybe_unused]] inline void bump(std::atomic<std::uint64_t>& counter) {
  if (g_counting.load(std::memory_order_relaxed)) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
}

[[maybe_unused]] inline void bumpBytes(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_bytes.store(g_bytes.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  }
}

}  // namespace

#if QRL_BENCH_COUNT_ALLOCATIONS

// The executable's definitions take precedence over the C library's for
// every shared library of the process. Default visibility is needed: the
// build hides everything else.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

__attribute__((visibility("default"))) void* malloc(std::size_t size) noexcept {
  bump(g_blocks);
  bumpBytes(size);
  return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size) noexcept {
  bump(g_blocks);
  bumpBytes(count * size);
  return __libc_calloc(count, size);
}

// A realloc may move the block: counted as an allocation, as a growing
// buffer costs one each time.
__attribute__((visibility("default"))) void* realloc(void* p, std::size_t size) noexcept {
  bump(g_blocks);
  bumpBytes(size);
  return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void free(void* p) noexcept { __libc_free(p); }
}

// The other forms of the runtime's operator new forward to this one.
__attribute__((visibility("default"))) void* operator new(std::size_t size) {
  bump(g_news);
  if (void* p = std::malloc(size != 0 ? size : 1)) {
    return p;
  }
  throw std::bad_alloc();
}

__attribute__((visibility("default"))) void operator delete(void* p) noexcept { std::free(p); }

__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

#endif

namespace QRL {
namespace bench {

bool allocationCountingAvailable() { return QRL_BENCH_COUNT_ALLOCATIONS != 0; }

void startCounting() {
  g_blocks.store(0, std::memory_order_relaxed);
  g_news.store(0, std::memory_order_relaxed);
  g_bytes.store(0, std::memory_order_relaxed);
  g_counting.store(true, std::memory_order_relaxed);
}

AllocationCount stopCounting() {
  g_counting.store(false, std::memory_order_relaxed);
  AllocationCount c;
  c.blocks = g_blocks.load(std::memory_order_relaxed);
  c.news = g_news.load(std::memory_order_relaxed);
  c.bytes = g_bytes.load(std::memory_order_relaxed);
  return c;
}

}  // namespace bench
}  // namespace QRL
