#include <QRLCommon/QRLLog.h>
#include <QRLCore/QRLSharedMemoryManager.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qrltest {
namespace {

using QRL::QRLSharedMemoryManager;
typedef QRLSharedMemoryManager::pointer_type<char> CharPtr;

// A 16-aligned region of plain process memory.
struct alignas(16) Unit {
  unsigned char b[16];
};

class Region {
 public:
  explicit Region(std::size_t bytes) : m_units(bytes / 16) {}
  unsigned char* base() { return m_units.front().b; }
  std::size_t size() const { return m_units.size() * 16; }
  QRLSharedMemoryManager& heap() { return *QRLSharedMemoryManager::at(base()); }
  std::vector<unsigned char> bytes() { return std::vector<unsigned char>(base(), base() + size()); }

  std::uint64_t u64(std::uint64_t off) {
    std::uint64_t v;
    std::memcpy(&v, base() + off, 8);
    return v;
  }
  std::int64_t i64(std::uint64_t off) { return static_cast<std::int64_t>(u64(off)); }
  void set(std::uint64_t off, std::uint64_t v) { std::memcpy(base() + off, &v, 8); }
  void setLink(std::uint64_t at, std::uint64_t target) { set(at, target - at); }
  std::uint64_t offsetOf(const void* p) { return static_cast<const unsigned char*>(p) - base(); }
  CharPtr payloadAt(std::uint64_t off) { return CharPtr(reinterpret_cast<char*>(base() + off)); }

 private:
  std::vector<Unit> m_units;
};

struct Block {
  std::uint64_t offset, units;
  bool operator==(const Block& o) const { return offset == o.offset && units == o.units; }
};

std::ostream& operator<<(std::ostream& os, const Block& b) {
  return os << "(" << b.offset << "," << b.units << ")";
}

// The free list read straight from the bytes, independently of the
// manager: link at 0 of each head, self-relative; size at 8. Stops after
// maxSteps so that a damaged list cannot hang a test.
std::vector<Block> freeList(Region& r, std::size_t maxSteps = 1u << 20) {
  std::vector<Block> out;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < maxSteps; ++i) {
    const std::uint64_t next = at + r.u64(at);
    if (next == 0) return out;
    if (next >= r.size()) break;
    out.push_back(Block{next, r.u64(next + 8)});
    at = next;
  }
  out.push_back(Block{~0ull, 0});  // marks a list that did not end
  return out;
}

// A heap with exactly the given free blocks (ascending, inside [80, end));
// all other bytes count as allocated.
void prepare(Region& r, std::uint64_t end, const std::vector<Block>& freeBlocks) {
  std::memset(r.base(), 0, r.size());
  std::uint64_t freeBytes = 0, prev = 0;
  for (const Block& b : freeBlocks) {
    r.setLink(prev, b.offset);
    r.set(b.offset + 8, b.units);
    freeBytes += b.units * 16;
    prev = b.offset;
  }
  r.setLink(prev, 0);
  r.set(8, 1);
  r.set(16, end - freeBytes);
  r.set(24, end);
  r.set(32, 80);
}

TEST(SharedMemoryManager, FreshRegionAndFirstAllocation) {
  Region r(4096);
  QRLSharedMemoryManager& m = r.heap();
  m.init(4096, 77);
  EXPECT_EQ(80u, m.getStart());
  EXPECT_EQ(80u, m.getUsedBytes());
  EXPECT_EQ(4096u, m.getEnd());
  EXPECT_EQ(1u, r.u64(8));
  EXPECT_EQ(80, r.i64(0));    // the sentinel's link names offset 80
  EXPECT_EQ(-80, r.i64(80));  // which links back to the sentinel
  EXPECT_EQ(std::vector<Block>({{80, 251}}), freeList(r));
  EXPECT_TRUE(m.checkHeap());

  const CharPtr p = m.allocate<char>(44);
  ASSERT_TRUE(p);
  EXPECT_EQ(4048u, r.offsetOf(p.get()));
  EXPECT_EQ(4u, r.u64(4032 + 8));
  EXPECT_EQ(64u, m.blockBytes(p.get()));
  EXPECT_EQ(std::vector<Block>({{80, 247}}), freeList(r));
  EXPECT_EQ(144u, m.getUsedBytes());
  EXPECT_TRUE(m.checkHeap());
}

// Requests that cannot be met are turned down before the list is read: a
// damaged list behind them stays unnoticed and unlogged.
TEST(SharedMemoryManager, HopelessRequestsGiveNullWithoutWalking) {
  Region r(4096);
  r.heap().init(4096, 77);
  r.set(0, 100000);  // the sentinel's link points far past end
  const std::vector<unsigned char> before = r.bytes();
  QRL::ScopedLogCapture capture;
  for (const std::uint64_t n : {0ull, 4096ull - 80 - 16 + 1, ~0ull, ~0ull - 15}) {
    EXPECT_FALSE(r.heap().allocate<char>(n)) << n;
  }
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(before, r.bytes());
}

struct AllocationCase {
  const char* name;
  std::vector<Block> freeBefore;
  std::uint64_t request;
  std::uint64_t payload;  // 0: null expected
  std::vector<Block> freeAfter;
  std::uint64_t usedGrowth;
};

TEST(SharedMemoryManager, AllocationPicksTheRightBlock) {
  const std::vector<AllocationCase> cases = {
      // 7 units: the 8 wastes at most a quarter of itself and ends the walk
      // before the exact 7; being units + 1, it is handed out whole.
      {"quarter rule, whole", {{80, 8}, {400, 7}}, 96, 96, {{400, 7}}, 8 * 16},
      // 9 units: the 12 passes the quarter test and is cut from its tail.
      {"quarter rule, split", {{80, 12}, {400, 9}}, 128, 144, {{80, 3}, {400, 9}}, 9 * 16},
      {"exact fit after a poor candidate", {{80, 20}, {800, 5}}, 64, 816, {{80, 20}}, 5 * 16},
      // 2 units from a 3 that fails the quarter test: still whole.
      {"units + 1 taken whole", {{80, 3}}, 16, 96, {}, 3 * 16},
      {"smallest candidate",
       {{80, 40}, {800, 30}, {1600, 20}, {2400, 30}},
       144,
       1776,
       {{80, 40}, {800, 30}, {1600, 10}, {2400, 30}},
       10 * 16},
      {"first among equals",
       {{80, 30}, {800, 20}, {1600, 20}},
       144,
       976,
       {{80, 30}, {800, 10}, {1600, 20}},
       10 * 16},
      {"nothing large enough", {{80, 4}, {400, 4}}, 100, 0, {{80, 4}, {400, 4}}, 0},
  };
  for (const AllocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Region r(4096);
    prepare(r, 4096, c.freeBefore);
    ASSERT_TRUE(r.heap().checkHeap());
    const std::uint64_t used = r.heap().getUsedBytes();
    const CharPtr p = r.heap().allocate<char>(c.request);
    EXPECT_EQ(c.payload, p ? r.offsetOf(p.get()) : 0);
    EXPECT_EQ(c.freeAfter, freeList(r));
    EXPECT_EQ(used + c.usedGrowth, r.heap().getUsedBytes());
    EXPECT_TRUE(r.heap().checkHeap());
  }
}

TEST(SharedMemoryManager, FreeingMergesWithFreeNeighbours) {
  Region r(4096);
  QRLSharedMemoryManager& m = r.heap();
  m.init(4096, 77);
  const CharPtr a = m.allocate<char>(100);  // cut from the top down: a, b, c
  const CharPtr b = m.allocate<char>(100);
  const CharPtr c = m.allocate<char>(100);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(0, m.deallocate(a));
  EXPECT_EQ(0, m.deallocate(c));  // joins the block below it
  EXPECT_EQ(2u, freeList(r).size());
  EXPECT_EQ(0, m.deallocate(b));  // between two free blocks: one block
  EXPECT_EQ(std::vector<Block>({{80, 251}}), freeList(r));
  EXPECT_EQ(80u, m.getUsedBytes());
  EXPECT_TRUE(m.checkHeap());
}

TEST(SharedMemoryManager, TopBlockAndGrowthMergeIntoOne) {
  Region r(8192);
  QRLSharedMemoryManager& m = r.heap();
  m.init(4096, 77);
  const CharPtr top = m.allocate<char>(1000);
  ASSERT_TRUE(top);
  EXPECT_EQ(0, m.deallocate(top));
  EXPECT_EQ(std::vector<Block>({{80, 251}}), freeList(r));
  EXPECT_EQ(0, m.resize(4096));  // not larger: nothing happens
  EXPECT_EQ(0, m.resize(8192));
  EXPECT_EQ(std::vector<Block>({{80, 507}}), freeList(r));
  EXPECT_EQ(8192u, m.getEnd());
  EXPECT_EQ(80u, m.getUsedBytes());
  EXPECT_TRUE(m.checkHeap());
}

TEST(SharedMemoryManager, GrowthBehindAnAllocatedTopAddsAFreeBlock) {
  Region r(8192);
  QRLSharedMemoryManager& m = r.heap();
  m.init(4096, 77);
  ASSERT_TRUE(m.allocate<char>(1000));
  EXPECT_EQ(0, m.addMemory(4096));
  EXPECT_EQ(std::vector<Block>({{80, 187}, {4096, 256}}), freeList(r));
  EXPECT_TRUE(m.checkHeap());
  EXPECT_EQ(-1, m.addMemory(8));  // not whole units
  EXPECT_EQ(8192u, m.getEnd());
}

TEST(SharedMemoryManager, ResizeByPartOfAUnitIsReported) {
  Region r(8192);
  r.heap().init(4096, 77);
  const std::vector<unsigned char> before = r.bytes();
  {
    QRL::ScopedAbortHandler handler(QRL::throwingAbortHandler);
    try {
      r.heap().resize(4100);
      ADD_FAILURE() << "no report";
    } catch (const QRL::AssertionFailure& e) {
      EXPECT_EQ("QRLFunctionalityCore", e.module());
      EXPECT_EQ("QRLCore/QRLSharedMemoryManager", e.file());
      EXPECT_EQ(153, e.line());
      EXPECT_EQ("QRL::QRLSharedMemoryManager::resize", e.function());
    }
  }
  QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  EXPECT_EQ(-1, r.heap().resize(4100));
  EXPECT_EQ(1u, QRL::recordedAborts().size());
  EXPECT_EQ(before, r.bytes());
}

// A sound heap with two free blocks and three allocated ones (block
// offsets):
//   [80 big, free) [3712 c) [3840 b, free) [3968 a) 4096
struct Layout {
  Region r{8192};
  std::uint64_t a = 0, b = 0, c = 0, big = 80;
  Layout() {
    QRLSharedMemoryManager& m = r.heap();
    m.init(4096, 77);
    a = r.offsetOf(m.allocate<char>(100).get()) - 16;  // 8 units each
    b = r.offsetOf(m.allocate<char>(100).get()) - 16;
    c = r.offsetOf(m.allocate<char>(100).get()) - 16;
    m.deallocate(r.payloadAt(b + 16));
  }
};

struct Operation {
  const char* function;
  std::function<bool(Layout&)> failed;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> ops = {
      {"QRL::QRLSharedMemoryManager::allocate",
       [](Layout& l) { return !l.r.heap().allocate<char>(200); }},
      {"QRL::QRLSharedMemoryManager::deallocate",
       [](Layout& l) { return l.r.heap().deallocate(l.r.payloadAt(l.c + 16)) == -1; }},
      {"QRL::QRLSharedMemoryManager::resize",
       [](Layout& l) { return l.r.heap().resize(8192) == -1; }},
      {"QRL::QRLSharedMemoryManager::addMemory",
       [](Layout& l) { return l.r.heap().addMemory(4096) == -1; }},
  };
  return ops;
}

struct DamageCase {
  const char* name;
  std::function<void(Layout&)> damage;
};

// Every call on a damaged region changes nothing, fails, logs one level-1
// line and never calls abort; checkHeap sees the damage.
TEST(SharedMemoryManager, DamageIsRefusedAndLeavesTheRegionAsItWas) {
  const std::vector<DamageCase> cases = {
      {"free block of size 0", [](Layout& l) { l.r.set(l.b + 8, 0); }},
      {"link outside the region", [](Layout& l) { l.r.set(0, 1ull << 40); }},
      {"null link", [](Layout& l) { l.r.set(l.b, 1); }},
      {"link backwards", [](Layout& l) { l.r.setLink(l.b, l.big); }},
      {"cycle", [](Layout& l) { l.r.setLink(l.b, l.b); }},
      {"misaligned link", [](Layout& l) { l.r.setLink(l.big, l.b + 8); }},
      {"link into the header", [](Layout& l) { l.r.setLink(0, 16); }},
      {"block running past end", [](Layout& l) { l.r.set(l.b + 8, 1000); }},
      {"free block overlapping the next", [](Layout& l) { l.r.set(l.big + 8, 240); }},
      {"used below start", [](Layout& l) { l.r.set(16, 16); }},
      {"used beyond end", [](Layout& l) { l.r.set(16, 5000); }},
      {"head size not 1", [](Layout& l) { l.r.set(8, 2); }},
      {"start not whole units", [](Layout& l) { l.r.set(32, 88); }},
      {"start inside the manager", [](Layout& l) { l.r.set(32, 32); }},
      {"end not whole units", [](Layout& l) { l.r.set(24, 4088); }},
  };
  QRL::ScopedAbortHandler noAbort(QRL::throwingAbortHandler);
  for (const DamageCase& d : cases) {
    for (const Operation& op : operations()) {
      SCOPED_TRACE(std::string(d.name) + " / " + op.function);
      Layout l;
      d.damage(l);
      EXPECT_FALSE(l.r.heap().checkHeap());
      const std::vector<unsigned char> before = l.r.bytes();
      QRL::ScopedLogCapture capture;
      EXPECT_TRUE(op.failed(l));
      EXPECT_EQ(before, l.r.bytes());
      const std::vector<QRL::LogRecord> records = capture.records();
      ASSERT_EQ(1u, records.size());
      EXPECT_EQ(1, records[0].level);
      EXPECT_EQ("QRLCore/QRLSharedMemoryManager", records[0].file);
      EXPECT_EQ(op.function, records[0].function);
      EXPECT_EQ(0u, records[0].text.find("damaged shared region")) << records[0].text;
      EXPECT_NE(std::string::npos, records[0].text.find("offset ")) << records[0].text;
    }
  }
}

// Used bytes that promise less free room than the list holds: only an
// allocation that would push them beyond end notices.
TEST(SharedMemoryManager, CountersThatDisagreeWithTheListAreDamage) {
  Region r(4096);
  prepare(r, 4096, {{80, 3}});
  r.set(16, 4096 - 32);  // 32 bytes free by the counters, 48 by the list
  EXPECT_FALSE(r.heap().checkHeap());
  const std::vector<unsigned char> before = r.bytes();
  QRL::ScopedLogCapture capture;
  EXPECT_FALSE(r.heap().allocate<char>(16));  // would take the 3 units whole
  EXPECT_EQ(before, r.bytes());
  EXPECT_EQ(1u, capture.records().size());
}

// Frees of pointers that are no allocated block are refused; the heap itself
// stays sound.
TEST(SharedMemoryManager, FreesOfNoAllocatedBlockAreRefused) {
  const std::vector<std::pair<const char*, std::function<CharPtr(Layout&)>>> cases = {
      {"double free", [](Layout& l) { return l.r.payloadAt(l.b + 16); }},
      {"inside a free block", [](Layout& l) { return l.r.payloadAt(l.big + 160); }},
      {"misaligned payload", [](Layout& l) { return l.r.payloadAt(l.c + 16 + 8); }},
      {"the sentinel", [](Layout& l) { return l.r.payloadAt(16); }},
      {"at end", [](Layout& l) { return l.r.payloadAt(4096 + 16); }},
      {"below the region",
       [](Layout& l) {
         return CharPtr(
             reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(l.r.base()) - 4096));
       }},
      {"null", [](Layout&) { return CharPtr(); }},
      {"size 0",
       [](Layout& l) {
         l.r.set(l.c + 8, 0);
         return l.r.payloadAt(l.c + 16);
       }},
      {"size beyond the allocated bytes",
       [](Layout& l) {
         l.r.set(l.c + 8, (l.r.heap().getUsedBytes() - 80) / 16 + 1);
         return l.r.payloadAt(l.c + 16);
       }},
      {"size overlapping the next free block",
       [](Layout& l) {
         l.r.set(l.c + 8, 9);
         return l.r.payloadAt(l.c + 16);
       }},
  };
  QRL::ScopedAbortHandler noAbort(QRL::throwingAbortHandler);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Layout l;
    const CharPtr p = c.second(l);
    const std::vector<unsigned char> before = l.r.bytes();
    QRL::ScopedLogCapture capture;
    EXPECT_EQ(-1, l.r.heap().deallocate(p));
    EXPECT_EQ(before, l.r.bytes());
    EXPECT_EQ(1u, capture.records().size());
    EXPECT_TRUE(l.r.heap().checkHeap());
  }
}

TEST(SharedMemoryManager, BlockBytesAndIsInsideStayWithinTheRegion) {
  Layout l;
  QRLSharedMemoryManager& m = l.r.heap();
  const unsigned char* base = l.r.base();
  EXPECT_EQ(128u, m.blockBytes(base + l.a + 16));
  EXPECT_EQ(0u, m.blockBytes(base + l.a + 24));  // misaligned
  EXPECT_EQ(0u, m.blockBytes(base + 16));        // the header
  EXPECT_EQ(0u, m.blockBytes(base + 4096));      // at end
  l.r.set(l.a + 8, 9);                           // runs past end
  EXPECT_EQ(0u, m.blockBytes(base + l.a + 16));

  EXPECT_TRUE(m.isInside(base + 80, 4096 - 80));
  EXPECT_FALSE(m.isInside(base + 80, 4096 - 79));
  EXPECT_FALSE(m.isInside(base + 79, 1));
  EXPECT_FALSE(m.isInside(base + 4096, 0));
  EXPECT_FALSE(m.isInside(base + 4000, ~0ull));  // p + bytes wraps

  // A pointer read from the region whose stored value points far away is
  // recognised as outside without being followed.
  CharPtr* stored = reinterpret_cast<CharPtr*>(l.r.base() + l.a + 16);
  for (const std::int64_t far : {std::int64_t(1) << 40, -(std::int64_t(1) << 40), INT64_MAX}) {
    std::memcpy(static_cast<void*>(stored), &far, 8);
    EXPECT_EQ(far, stored->raw());
    EXPECT_FALSE(m.isInside(stored->get(), 16));
    EXPECT_EQ(0u, m.blockBytes(stored->get()));
  }
}

TEST(PointerType, StoresTheDistanceAndReEncodesCopies) {
  alignas(8) unsigned char buf[256] = {};
  // Placed 4 bytes off an 8-byte boundary, as inside a snapshot.
  CharPtr* p = new (buf + 4) CharPtr();
  EXPECT_EQ(1, p->raw());
  EXPECT_EQ(nullptr, p->get());
  EXPECT_FALSE(*p);

  *p = reinterpret_cast<char*>(p);
  EXPECT_EQ(0, p->raw());
  EXPECT_EQ(reinterpret_cast<char*>(p), p->get());

  char* target = reinterpret_cast<char*>(buf + 200);
  *p = target;
  EXPECT_EQ(196, p->raw());
  CharPtr* copy = new (buf + 100) CharPtr(*p);
  EXPECT_EQ(target, copy->get());
  EXPECT_EQ(100, copy->raw());
  CharPtr* assigned = new (buf + 228) CharPtr();
  *assigned = *p;
  EXPECT_EQ(target, assigned->get());
  EXPECT_EQ(-28, assigned->raw());

  const CharPtr onStack(*p);  // in process memory: same target
  EXPECT_EQ(target, onStack.get());
  *copy = CharPtr();
  EXPECT_EQ(1, copy->raw());
}

TEST(PointerType, TraitsReadAndWriteAtAnyAlignment) {
  alignas(8) unsigned char buf[64] = {};
  char* target = reinterpret_cast<char*>(buf + 40);
  typedef QRLSharedMemoryManager::traits_type Traits;
  Traits::store(buf + 3, CharPtr(target));
  std::int64_t raw;
  std::memcpy(&raw, buf + 3, 8);
  EXPECT_EQ(37, raw);
  EXPECT_EQ(target, Traits::load<CharPtr>(buf + 3).get());
  Traits::store(buf + 3, CharPtr());
  EXPECT_EQ(nullptr, Traits::load<CharPtr>(buf + 3).get());
}

// ---------------------------------------------------------------------------
// Randomised steps against a model of the allocated blocks. The region is
// one shared memory object mapped at two addresses; each step goes through
// either mapping, and a copy of every step on a plain buffer elsewhere must
// give the same offsets and, at the end, the same bytes.

class TwoMappings {
 public:
  explicit TwoMappings(std::size_t bytes) : m_bytes(bytes) {
    m_fd = memfd_create("region", 0);
    if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(bytes)) != 0) return;
    for (unsigned char*& v : m_views) {
      void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
      v = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
  }
  ~TwoMappings() {
    for (unsigned char* v : m_views) {
      if (v != nullptr) munmap(v, m_bytes);
    }
    if (m_fd >= 0) close(m_fd);
  }
  TwoMappings(const TwoMappings&) = delete;
  TwoMappings& operator=(const TwoMappings&) = delete;

  bool ok() const { return m_views[0] != nullptr && m_views[1] != nullptr; }
  unsigned char* view(int i) const { return m_views[i]; }

 private:
  std::size_t m_bytes;
  int m_fd = -1;
  unsigned char* m_views[2] = {nullptr, nullptr};
};

struct Model {
  std::map<std::uint64_t, std::uint64_t> live;  // block offset -> bytes
  std::uint64_t allocated = 0;
};

// Every invariant, read from the bytes: the free list ascends, stays inside
// and never touches; free and live blocks tile [start, end) exactly; the
// counters agree with both.
::testing::AssertionResult invariantsHold(const unsigned char* base, const Model& model) {
  auto u64 = [base](std::uint64_t off) {
    std::uint64_t v;
    std::memcpy(&v, base + off, 8);
    return v;
  };
  const std::uint64_t used = u64(16), end = u64(24), start = u64(32);
  if (used != start + model.allocated) return ::testing::AssertionFailure() << "used bytes";
  static std::vector<Block> freeBlocks;
  freeBlocks.clear();
  std::uint64_t at = 0, freeBytes = 0, lastEnd = 0;
  for (;;) {
    const std::uint64_t next = at + u64(at);
    if (next == 0) break;
    if (next < start || next >= end || next % 16 != 0 || next <= lastEnd) {
      return ::testing::AssertionFailure() << "free link at " << at;
    }
    const std::uint64_t units = u64(next + 8);
    if (units == 0 || next + units * 16 > end) {
      return ::testing::AssertionFailure() << "size at " << next;
    }
    freeBlocks.push_back(Block{next, units});
    freeBytes += units * 16;
    lastEnd = next + units * 16;
    at = next;
  }
  if (end - used != freeBytes) return ::testing::AssertionFailure() << "free bytes";
  // Both sequences ascend: merge them and walk the tiles.
  std::uint64_t expect = start;
  auto f = freeBlocks.begin();
  auto l = model.live.begin();
  while (f != freeBlocks.end() || l != model.live.end()) {
    const bool takeFree = l == model.live.end() || (f != freeBlocks.end() && f->offset < l->first);
    const std::uint64_t offset = takeFree ? f->offset : l->first;
    const std::uint64_t bytes = takeFree ? f->units * 16 : l->second;
    if (offset != expect) return ::testing::AssertionFailure() << "gap or overlap at " << offset;
    expect = offset + bytes;
    if (takeFree) {
      ++f;
    } else {
      ++l;
    }
  }
  if (expect != end) return ::testing::AssertionFailure() << "tiles end at " << expect;
  return ::testing::AssertionSuccess();
}

std::uint64_t largestFree(const unsigned char* base) {
  std::uint64_t at = 0, best = 0;
  for (;;) {
    std::int64_t link;
    std::memcpy(&link, base + at, 8);
    const std::uint64_t next = at + static_cast<std::uint64_t>(link);
    if (next == 0) return best;
    std::uint64_t units;
    std::memcpy(&units, base + next + 8, 8);
    best = units > best ? units : best;
    at = next;
  }
}

TEST(SharedMemoryManager, RandomStepsKeepEveryInvariant) {
  const std::size_t maxBytes = 256 * 1024;
  const std::uint64_t seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);

  TwoMappings shared(maxBytes);
  ASSERT_TRUE(shared.ok());
  Region plain(maxBytes);
  std::uint64_t end = 64 * 1024;
  QRLSharedMemoryManager::at(shared.view(0))->init(end, 77);
  plain.heap().init(end, 77);

  Model model;
  for (int step = 0; step < 100000; ++step) {
    unsigned char* base = shared.view(static_cast<int>(rng() & 1));
    QRLSharedMemoryManager& m = *QRLSharedMemoryManager::at(base);
    const unsigned kind = rng() % 100;
    if (kind == 0 && end < maxBytes) {
      end += 16 * (1 + rng() % 512);
      end = end > maxBytes ? maxBytes : end;
      ASSERT_EQ(0, m.resize(end)) << step;
      ASSERT_EQ(0, plain.heap().resize(end)) << step;
    } else if (kind < 51 || model.live.empty()) {
      // Mostly blocks up to 2 KiB, now and then one that rarely fits.
      const std::uint64_t n = rng() % 50 == 0 ? 1 + rng() % (end / 2) : 1 + rng() % 2048;
      const std::uint64_t units = (n + 15) / 16 + 1;
      const bool fits = largestFree(base) >= units;
      const CharPtr p = m.allocate<char>(n);
      const CharPtr q = plain.heap().allocate<char>(n);
      ASSERT_EQ(fits, static_cast<bool>(p)) << step;
      ASSERT_EQ(static_cast<bool>(p), static_cast<bool>(q)) << step;
      if (p) {
        const std::uint64_t payload =
            static_cast<const unsigned char*>(static_cast<const void*>(p.get())) - base;
        ASSERT_EQ(payload, plain.offsetOf(q.get())) << step;
        ASSERT_EQ(0u, payload % 16);
        const std::uint64_t bytes = m.blockBytes(p.get());
        ASSERT_GE(bytes, units * 16);
        ASSERT_LE(bytes, (units + 1) * 16);
        model.live[payload - 16] = bytes;
        model.allocated += bytes;
      }
    } else {
      auto it = model.live.begin();
      std::advance(it, static_cast<long>(rng() % model.live.size()));
      const CharPtr p(reinterpret_cast<char*>(base + it->first + 16));
      ASSERT_EQ(0, m.deallocate(p)) << step;
      ASSERT_EQ(0, plain.heap().deallocate(plain.payloadAt(it->first + 16))) << step;
      model.allocated -= it->second;
      model.live.erase(it);
    }
    ASSERT_TRUE(invariantsHold(base, model)) << "step " << step;
  }
  EXPECT_TRUE(QRLSharedMemoryManager::at(shared.view(1))->checkHeap());
  EXPECT_EQ(0, std::memcmp(shared.view(0), plain.base(), end));
}

}  // namespace
}  // namespace qrltest
