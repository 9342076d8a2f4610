#pragma once
// Heap-allocation counting for the benchmark programs. The program replaces
// the global operator new and, in plain builds, the malloc family, so the
// count covers every library in the process: ours, the peers and the C
// runtime buffers they hand out (msgpack's buffers and our serialized bytes
// come from malloc, not from operator new).

#include <benchmark/benchmark.h>

#include <cstdint>

namespace QRL {
namespace bench {

struct AllocationCount {
  // Heap blocks handed out: malloc, calloc, realloc (operator new included).
  std::uint64_t blocks = 0;
  // Calls of the global operator new alone.
  std::uint64_t news = 0;
  // Bytes asked for by those blocks (a realloc counts its new size), so a
  // measured step's memory shows beside its count of blocks.
  std::uint64_t bytes = 0;
};

// False in sanitizer builds, whose runtimes own the allocator.
bool allocationCountingAvailable();

void startCounting();
AllocationCount stopCounting();

template <class F>
AllocationCount countAllocations(F&& f) {
  startCounting();
  f();
  return stopCounting();
}

// Runs f once more outside the timed loop and reports its allocations as
// the counters "allocs" and "news".
template <class F>
void reportAllocations(benchmark::State& state, F&& f) {
  if (!allocationCountingAvailable()) {
    return;
  }
  const AllocationCount c = countAllocations(f);
  state.counters["allocs"] = static_cast<double>(c.blocks);
  state.counters["news"] = static_cast<double>(c.news);
}

}  // namespace bench
}  // namespace QRL
