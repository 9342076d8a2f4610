// Counts heap allocations made on this thread, to show that a record nobody
// wants costs no allocation. Every non-aligned form of new and delete is
// replaced so that allocations and releases always pair up.
#include <QRLCommon/QRLLog.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
thread_local long t_allocations = 0;

void* allocate(std::size_t n) {
  ++t_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t n) noexcept {
  ++t_allocations;
  return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(LogAllocation, UnwantedRecordsAllocateNothing) {
  const int savedLevel = QRL::debug_level;
  QRL::debug_level = 1;
  const long before = t_allocations;
  for (int i = 0; i < 100; ++i) {
    QRL::Log2("QRLFunctionalityCore", __FILE__, __LINE__, QRL::qrlFunctionName(__PRETTY_FUNCTION__),
              QRL::qrlFunctionName(__PRETTY_FUNCTION__))
        .put(4, "Calling [%s] with a long enough text to need the heap %d", "x", i);
  }
  const long unwanted = t_allocations - before;

  // The same call with a sink that wants it does allocate: the counter works.
  long wanted = 0;
  {
    QRL::ScopedLogCapture capture;
    const long start = t_allocations;
    QRL::Log2("QRLFunctionalityCore", __FILE__, __LINE__, "f", "f").put(4, "wanted %d", 1);
    wanted = t_allocations - start;
  }
  QRL::debug_level = savedLevel;
  EXPECT_EQ(unwanted, 0);
  EXPECT_GT(wanted, 0);
}

}  // namespace
