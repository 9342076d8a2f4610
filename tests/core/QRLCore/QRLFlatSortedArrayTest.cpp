#include <QRLCommon/QRLLog.h>
#include <QRLCore/QRLFlatSortedArray.h>
#include <QRLCore/QRLSharedMemoryManager.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace qrltest {
namespace {

struct Target {
  int id;
};

typedef QRL::QRLSharedMemoryManager::pointer_type<Target> TargetPtr;
typedef QRL::QRLFlatSortedArray<QRL::QRLEID, TargetPtr, std::less<QRL::QRLEID>,
                                QRL::QRLSharedMemoryManager::traits_type>
    Index;

static_assert(sizeof(Index::record_t) == 24, "a slot is the key and an 8-byte pointer");
static_assert(sizeof(Index) == 40, "the declared array holds one slot");

QRL::QRLEID key(std::int64_t n) { return QRL::QRLEID(QRL::QRLGUID(0, n)); }
std::int64_t number(const QRL::QRLEID& id) {
  std::uint64_t first = 0, second = 0;
  id.getData(first, second);
  return static_cast<std::int64_t>(second);
}

// An array placed 4 bytes past an 8-byte boundary, as after a snapshot's
// reference count, in a block for `slots` slots.
class Block {
 public:
  explicit Block(std::uint64_t slots) : m_storage(Index::byteSize(slots) / 8 + 2) {}
  unsigned char* base() { return reinterpret_cast<unsigned char*>(m_storage.data()) + 4; }
  std::uint64_t bytes() const { return (m_storage.size() - 1) * 8 - 4; }
  Index& fresh() { return *new (base()) Index(); }
  Index& array() { return *reinterpret_cast<Index*>(base()); }
  std::vector<unsigned char> image() {
    return std::vector<unsigned char>(base(), base() + bytes());
  }
  void set(std::uint64_t off, std::uint64_t v) { std::memcpy(base() + off, &v, 8); }

 private:
  std::vector<std::uint64_t> m_storage;
};

std::vector<std::int64_t> keysOf(const Index& a) {
  std::vector<std::int64_t> out;
  for (const Index::record_t* r = a.begin(); r != a.end(); ++r) out.push_back(number(r->key()));
  return out;
}

TEST(FlatSortedArray, NewArrayTakesOneRecord) {
  Block b(1);
  ASSERT_EQ(4u, reinterpret_cast<std::uintptr_t>(b.base()) % 8);
  Index& a = b.fresh();
  EXPECT_EQ(0u, a.count());
  EXPECT_EQ(1u, a.spare());
  EXPECT_EQ(a.begin(), a.end());
  EXPECT_EQ(nullptr, a.begin()->value().get());  // the declared slot holds null
  std::int64_t raw = 0;
  std::memcpy(&raw, b.base() + 16 + 16, 8);
  EXPECT_EQ(1, raw);
  std::uint64_t index = 99;
  EXPECT_FALSE(a.findIndex(key(7), index));
  EXPECT_EQ(0u, index);
  EXPECT_EQ(nullptr, a.find(key(7)).get());

  Target t{7};
  ASSERT_NE(nullptr, a.insert(key(7), TargetPtr(&t)));
  EXPECT_EQ(1u, a.count());
  EXPECT_EQ(0u, a.spare());
  EXPECT_EQ(&t, a.find(key(7)).get());
  EXPECT_TRUE(a.fits(b.bytes()));
}

TEST(FlatSortedArray, FindIndexGivesThePlaceOfTheKey) {
  Block b(3);
  Index& a = b.fresh();
  a.setCapacity(Index::byteSize(3));
  Target t[3] = {{10}, {20}, {30}};
  for (const Target& x : t) a.insert(key(x.id), TargetPtr(const_cast<Target*>(&x)));
  struct Case {
    std::int64_t key;
    bool found;
    std::uint64_t index;
  };
  for (const Case& c : std::vector<Case>{{5, false, 0},
                                         {10, true, 0},
                                         {15, false, 1},
                                         {20, true, 1},
                                         {30, true, 2},
                                         {35, false, 3}}) {
    std::uint64_t index = 99;
    EXPECT_EQ(c.found, a.findIndex(key(c.key), index)) << c.key;
    EXPECT_EQ(c.index, index) << c.key;
    EXPECT_EQ(c.found ? &t[c.index] : nullptr, a.find(key(c.key)).get()) << c.key;
  }
}

TEST(FlatSortedArray, SizesAndCapacity) {
  EXPECT_EQ(16u + 24u * 5, Index::byteSize(5));
  EXPECT_EQ(std::numeric_limits<std::uint64_t>::max(), Index::byteSize(~0ull / 16));

  Block b(5);
  Index& a = b.fresh();
  a.setCapacity(Index::byteSize(3));
  Target t{1};
  for (int k = 1; k <= 3; ++k) a.insert(key(k), TargetPtr(&t));
  a.setCapacity(16 + 24 * 5);
  EXPECT_EQ(2u, a.spare());
  EXPECT_TRUE(a.fits(16 + 24 * 5));
  EXPECT_FALSE(a.fits(16 + 24 * 5 - 1));
  a.setCapacity(16 + 24 * 2);  // too small for what it holds
  EXPECT_EQ(0u, a.spare());
}

// Values are self-relative: moving a slot must re-encode it, or it would
// point the distance of the move away from its record.
TEST(FlatSortedArray, InsertsAndRemovesKeepOrderAndTargets) {
  Block b(5);
  Index& a = b.fresh();
  a.setCapacity(Index::byteSize(5));
  Target t[6] = {{0}, {10}, {20}, {30}, {40}, {50}};
  for (const int k : {30, 10, 50, 20, 40}) {
    const Index::record_t* r = a.insert(key(k), TargetPtr(&t[k / 10]));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(k, number(r->key()));
  }
  EXPECT_EQ(std::vector<std::int64_t>({10, 20, 30, 40, 50}), keysOf(a));
  EXPECT_EQ(0u, a.spare());
  EXPECT_TRUE(a.isSorted());
  for (const Index::record_t* r = a.begin(); r != a.end(); ++r) {
    EXPECT_EQ(number(r->key()), r->value()->id);
  }

  const Index::record_t* last = a.remove(4);  // the last slot: nothing moves
  EXPECT_EQ(a.end(), last);
  const Index::record_t* r = a.remove(1);
  EXPECT_EQ(30, number(r->key()));
  EXPECT_EQ(std::vector<std::int64_t>({10, 30, 40}), keysOf(a));
  EXPECT_EQ(2u, a.spare());
  for (const Index::record_t* s = a.begin(); s != a.end(); ++s) {
    EXPECT_EQ(number(s->key()), s->value()->id);
  }
  EXPECT_EQ(a.end(), a.at(a.count()));

  a.update(0, TargetPtr(&t[5]));
  EXPECT_EQ(10, number(a.at(0)->key()));
  EXPECT_EQ(&t[5], a.at(0)->value().get());
}

TEST(FlatSortedArray, CopyReEncodesEveryValue) {
  Block from(3), to(3);
  Index& a = from.fresh();
  a.setCapacity(Index::byteSize(3));
  Target t[2] = {{1}, {2}};
  a.insert(key(2), TargetPtr(&t[1]));
  a.insert(key(1), TargetPtr(&t[0]));
  const Index& copy = *new (to.base()) Index(a);
  EXPECT_EQ(2u, copy.count());
  EXPECT_EQ(1u, copy.spare());
  EXPECT_EQ(&t[0], copy.find(key(1)).get());
  EXPECT_EQ(&t[1], copy.find(key(2)).get());
  // Same targets from another place: the stored distances differ.
  EXPECT_NE(0, std::memcmp(from.base() + 16 + 16, to.base() + 16 + 16, 8));
}

TEST(FlatSortedArray, UntrustedCountsAndOrderAreRecognised) {
  Block b(4);
  Index& a = b.fresh();
  a.setCapacity(Index::byteSize(4));
  Target t{1};
  for (int k = 1; k <= 3; ++k) a.insert(key(k), TargetPtr(&t));
  ASSERT_TRUE(a.fits(b.bytes()));
  ASSERT_TRUE(a.isSorted());

  struct Case {
    const char* name;
    std::uint64_t count, spare;
  };
  for (const Case& c : std::vector<Case>{{"count + spare wrap", 3, ~0ull - 1},
                                         {"count too large", ~0ull, 0},
                                         {"spare too large", 3, 2}}) {
    Block d(4);
    std::memcpy(d.base(), b.base(), b.bytes());
    d.set(0, c.count);
    d.set(8, c.spare);
    EXPECT_FALSE(d.array().fits(d.bytes())) << c.name;
  }

  // Swap the keys of slots 0 and 1.
  Block swapped(4);
  std::memcpy(swapped.base(), b.base(), b.bytes());
  std::memcpy(swapped.base() + 16, b.base() + 16 + 24, 16);
  std::memcpy(swapped.base() + 16 + 24, b.base() + 16, 16);
  EXPECT_FALSE(swapped.array().isSorted());
  // Equal neighbours are no strict order either.
  std::memcpy(swapped.base() + 16, b.base() + 16 + 24, 16);
  EXPECT_FALSE(swapped.array().isSorted());
}

struct AssertionCase {
  const char* name;
  int line;
  const char* function;              // the end of the reported name
  std::function<bool(Index&)> call;  // true when it gave the refusal result
};

// Index errors after fits() are the caller's: reported through abort. When
// the handler returns, nothing is written.
TEST(FlatSortedArray, IndexErrorsAreReported) {
  Target t{1};
  const std::vector<AssertionCase> cases = {
      {"at beyond count", 91, "::at", [](Index& a) { return a.at(a.count() + 1) == nullptr; }},
      {"insert without spare", 173, "::insert",
       [&t](Index& a) { return a.insert(key(9), TargetPtr(&t)) == nullptr; }},
      {"remove at count", 205, "::remove", [](Index& a) { return a.remove(a.count()) == a.end(); }},
      {"update at count", 239, "::update",
       [&t](Index& a) {
         a.update(a.count(), TargetPtr(&t));
         return true;
       }},
  };
  for (const AssertionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(2);
    Index& a = b.fresh();
    a.insert(key(1), TargetPtr(&t));  // full: count 1, spare 0
    const std::vector<unsigned char> before = b.image();
    {
      QRL::ScopedAbortHandler handler(QRL::throwingAbortHandler);
      try {
        c.call(a);
        ADD_FAILURE() << "no report";
      } catch (const QRL::AssertionFailure& e) {
        EXPECT_EQ("QRLFunctionalityCore", e.module());
        EXPECT_EQ("QRLCore/QRLFlatSortedArray", e.file());
        EXPECT_EQ(c.line, e.line());
        EXPECT_EQ(0u, e.function().find("QRL::QRLFlatSortedArray<")) << e.function();
        const std::string suffix(c.function);
        EXPECT_EQ(e.function().size() - suffix.size(), e.function().rfind(suffix)) << e.function();
      }
    }
    QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
    EXPECT_TRUE(c.call(a));
    EXPECT_EQ(1u, QRL::recordedAborts().size());
    EXPECT_EQ(before, b.image());
  }
}

// An order that contradicts itself (here: equal keys are "less" on the
// third look) is the one way findIndex can meet a slot whose key is neither
// below nor above the key sought and yet below it.
int gEqualLooks = 0;
struct SelfContradictingLess {
  bool operator()(const QRL::QRLEID& a, const QRL::QRLEID& b) const {
    if (a == b) return ++gEqualLooks == 3;
    return a < b;
  }
};

TEST(FlatSortedArray, AContradictingOrderIsReported) {
  typedef QRL::QRLFlatSortedArray<QRL::QRLEID, TargetPtr, SelfContradictingLess> Odd;
  std::vector<std::uint64_t> storage(Odd::byteSize(1) / 8 + 1);
  Odd& a = *new (storage.data()) Odd();
  Target t{1};
  a.insert(key(1), TargetPtr(&t));
  gEqualLooks = 0;
  QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  std::uint64_t index = 99;
  EXPECT_FALSE(a.findIndex(key(1), index));
  EXPECT_EQ(99u, index);
  const std::vector<QRL::AbortCall> aborts = QRL::recordedAborts();
  ASSERT_EQ(1u, aborts.size());
  EXPECT_EQ(160, aborts[0].line);
  EXPECT_EQ("QRLCore/QRLFlatSortedArray", aborts[0].file);
}

}  // namespace
}  // namespace qrltest
