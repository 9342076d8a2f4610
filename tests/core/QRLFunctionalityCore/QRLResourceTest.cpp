#include <QRLCommon/QRLIP.h>
#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLResource.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace {

using QRL::QRLMessageIterator;
using qrltest::childIds;
using qrltest::TestMessage;

typedef QRL::QRLRangedPool<unsigned int, 0, QRL::QRLIPReader, QRL::QRLIPWriter, 281, 250> IPPool;
typedef QRL::QRLRangedResource<unsigned int, 1, 0, 1262, 281, 251> IPResource;
typedef std::vector<std::pair<unsigned int, unsigned int> > Ranges;

using namespace qrltest::wire;
constexpr int kSingle = qrltest::wire::kAddress;  // a single value of a pool
constexpr int kPairPool = 1974;
constexpr int kPairResource = 1665;

const unsigned int v = QRL::strToIp("10.0.0.1");

std::string ip(unsigned int address) { return QRL::ipToStr(address); }

Ranges rangesOf(const IPPool& pool) {
  Ranges out;
  for (const auto& r : pool.values) out.push_back(std::make_pair(r.first, r.last));
  return out;
}

void putRange(QRLMessageIterator& it, const std::string& first, const std::string& last) {
  ASSERT_EQ(0, it.newChild(kRange));
  if (!first.empty()) it.putValue(first, kFirst);
  if (!last.empty()) it.putValue(last, kLast);
  it.seekUp();
}

std::string textOf(const QRLMessageIterator& it, int id) {
  std::string text;
  EXPECT_EQ(0, it.getValue(text, id)) << id;
  return text;
}

// ---------------------------------------------------------------------------
// Ranged pool

TEST(RangedPool, WritesEachRangeAsOneChildAfterTheKind) {
  IPPool pool;
  pool.values.insert(QRL::range<unsigned int>(v, v + 4));
  pool.values.insert(QRL::range<unsigned int>(v + 6, v + 6));
  TestMessage m;
  ASSERT_EQ(0, IPPool::Writer()(m.it(), pool));

  EXPECT_EQ((std::vector<int>{kType, kRange, kSingle}), childIds(m.it()));
  EXPECT_EQ("resource_ip", textOf(m.it(), kType));
  EXPECT_EQ(ip(v + 6), textOf(m.it(), kSingle));
  ASSERT_EQ(0, m.it().seek(kRange));
  EXPECT_EQ((std::vector<int>{kFirst, kLast}), childIds(m.it()));
  EXPECT_EQ("10.0.0.1", textOf(m.it(), kFirst));
  EXPECT_EQ(ip(v + 4), textOf(m.it(), kLast));
}

TEST(RangedPool, ReadsRangesAndSingleValuesInAnyOrderIntoOneRange) {
  for (const bool singleFirst : {true, false}) {
    TestMessage m;
    m.it().putValue("resource_ip", kType);
    if (singleFirst) m.it().putValue(ip(v + 5), kSingle);
    putRange(m.it(), ip(v), ip(v + 4));
    if (!singleFirst) m.it().putValue(ip(v + 5), kSingle);
    m.it().putValue("ignored", 1026);  // other children are skipped

    IPPool pool;
    pool.kind = 0;
    ASSERT_EQ(0, IPPool::Reader()(m.it(), pool)) << singleFirst;
    EXPECT_EQ(1, pool.kind);
    EXPECT_EQ((Ranges{{v, v + 5}}), rangesOf(pool)) << singleFirst;
  }
}

TEST(RangedPool, AnEmptyPoolIsItsKindAlone) {
  TestMessage m;
  ASSERT_EQ(0, IPPool::Writer()(m.it(), IPPool()));
  EXPECT_EQ((std::vector<int>{kType}), childIds(m.it()));
  IPPool back;
  back.kind = 0;
  ASSERT_EQ(0, IPPool::Reader()(m.it(), back));
  EXPECT_EQ(1, back.kind);
  EXPECT_TRUE(back.values.empty());
}

// Values that would break the set's precondition are refused by the
// reader, never passed to the set: no abort call, and what was read before
// the bad child stays.
TEST(RangedPool, BadChildrenFailTheReadAndKeepEarlierRanges) {
  struct BadChild {
    const char* what;
    std::function<void(QRLMessageIterator&)> put;
  };
  const BadChild cases[] = {
      {"first above last", [](QRLMessageIterator& it) { putRange(it, ip(v + 9), ip(v + 8)); }},
      {"first of 0", [](QRLMessageIterator& it) { putRange(it, "0.0.0.0", ip(v)); }},
      {"last of the largest",
       [](QRLMessageIterator& it) { putRange(it, ip(v), "255.255.255.255"); }},
      {"single of the largest",
       [](QRLMessageIterator& it) { it.putValue("255.255.255.255", kSingle); }},
      {"single of 0", [](QRLMessageIterator& it) { it.putValue("0.0.0.0", kSingle); }},
      {"single of junk", [](QRLMessageIterator& it) { it.putValue("junk", kSingle); }},
      {"single without text",
       [](QRLMessageIterator& it) {
         it.newChild(kSingle);
         it.seekUp();
       }},
      {"range without last", [](QRLMessageIterator& it) { putRange(it, ip(v), ""); }},
      {"range without first", [](QRLMessageIterator& it) { putRange(it, "", ip(v)); }},
  };
  for (const BadChild& c : cases) {
    SCOPED_TRACE(c.what);
    const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
    TestMessage m;
    m.it().putValue("resource_ip", kType);
    putRange(m.it(), ip(v + 20), ip(v + 30));
    c.put(m.it());
    m.it().putValue(ip(v + 40), kSingle);  // after the bad child: not read

    IPPool pool;
    pool.values.insert(QRL::range<unsigned int>(v + 50, v + 50));  // not cleared
    EXPECT_EQ(-1, IPPool::Reader()(m.it(), pool));
    EXPECT_EQ((Ranges{{v + 20, v + 30}, {v + 50, v + 50}}), rangesOf(pool));
    EXPECT_TRUE(QRL::recordedAborts().empty());
    EXPECT_EQ(4u, childIds(m.it()).size()) << "the reader returns to the pool's node";
  }
}

// A pool of random children, overlapping, touching and repeated, in
// random order, read into an empty pool and into one holding values: the
// set the values give one by one.
TEST(RangedPool, RandomChildrenReadAsTheirValuesInsertedOneByOne) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](unsigned int lo, unsigned int hi) {
      return std::uniform_int_distribution<unsigned int>(lo, hi)(random);
    };
    TestMessage m;
    m.it().putValue("resource_ip", kType);
    IPPool expected;
    const unsigned int children = pick(0, 120);
    for (unsigned int i = 0; i < children; ++i) {
      const unsigned int first = v + pick(0, 400);
      const unsigned int last = first + (pick(0, 2) == 0 ? 0 : pick(0, 30));
      if (first == last && pick(0, 1) == 0) {
        m.it().putValue(ip(first), kSingle);
      } else {
        putRange(m.it(), ip(first), ip(last));  // a range of one value too
      }
      expected.values.insert(QRL::range<unsigned int>(first, last));
    }
    IPPool empty;
    ASSERT_EQ(0, IPPool::Reader()(m.it(), empty));
    EXPECT_EQ(rangesOf(expected), rangesOf(empty));

    IPPool held;
    for (const unsigned int at : {v - 5, v + 200, v + 420}) {
      held.values.insert(QRL::range<unsigned int>(at, at + 3));
      expected.values.insert(QRL::range<unsigned int>(at, at + 3));
    }
    ASSERT_EQ(0, IPPool::Reader()(m.it(), held));
    EXPECT_EQ(rangesOf(expected), rangesOf(held));
  }
}

TEST(RangedPool, KindsWithoutANameAreNeitherWrittenNorRead) {
  IPPool seven;
  seven.kind = 7;
  seven.values.insert(QRL::range<unsigned int>(v, v));
  TestMessage written;
  EXPECT_EQ(-1, IPPool::Writer()(written.it(), seven));
  EXPECT_TRUE(childIds(written.it()).empty());
  EXPECT_EQ(-1, QRL::QRLResourcePool::Writer()(written.it(), QRL::QRLResourcePool(7)));

  TestMessage named;
  named.it().putValue("x", kType);
  named.it().putValue(ip(v), kSingle);
  IPPool pool;
  EXPECT_EQ(-1, IPPool::Reader()(named.it(), pool));
  EXPECT_EQ(1, pool.kind);
  EXPECT_TRUE(pool.values.empty());

  TestMessage unnamed;  // no 1007 at all: kind 0
  unnamed.it().putValue(ip(v), kSingle);
  ASSERT_EQ(0, IPPool::Reader()(unnamed.it(), pool));
  EXPECT_EQ(0, pool.kind);
  EXPECT_EQ((Ranges{{v, v}}), rangesOf(pool));

  TestMessage zero;  // kind 0 is written with the empty name
  ASSERT_EQ(0, QRL::QRLResourcePool::Writer()(zero.it(), QRL::QRLResourcePool(0)));
  EXPECT_EQ("", textOf(zero.it(), kType));
  QRL::QRLResourcePool back(1);
  ASSERT_EQ(0, QRL::QRLResourcePool::Reader()(zero.it(), back));
  EXPECT_EQ(0, back.kind);
}

// The element names are looked up on first use, here from eight threads at
// once (each test runs in a process of its own).
TEST(RangedPoolThreads, EightThreadsReadTheirFirstPoolAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> results(8, -2);
  std::vector<Ranges> read(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &results, &read] {
      TestMessage m;
      m.it().putValue("resource_ip", kType);
      putRange(m.it(), ip(v), ip(v + 4));
      m.it().putValue(ip(v + 9), kSingle);
      IPPool pool;
      results[t] = IPPool::Reader()(m.it(), pool);
      read[t] = rangesOf(pool);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(0, results[t]) << t;
    EXPECT_EQ((Ranges{{v, v + 4}, {v + 9, v + 9}}), read[t]) << t;
  }
}

// ---------------------------------------------------------------------------
// Ranged resource

TEST(RangedResource, HoldsOneAddressAndNeedsIt) {
  TestMessage m;
  ASSERT_EQ(0, IPResource::Writer()(m.it(), IPResource(v)));
  EXPECT_EQ((std::vector<int>{kSingle}), childIds(m.it()));
  EXPECT_EQ("10.0.0.1", textOf(m.it(), kSingle));
  IPResource back;
  EXPECT_EQ(1, back.kind);
  ASSERT_EQ(0, IPResource::Reader()(m.it(), back));
  EXPECT_EQ(v, back.value);

  TestMessage empty;
  IPResource untouched(7);
  EXPECT_EQ(-1, IPResource::Reader()(empty.it(), untouched));
  EXPECT_EQ(7u, untouched.value);
}

// ---------------------------------------------------------------------------
// Pair: both members through their registries

TEST(PoolResourcePair, RangedMembersReadBackAsThemselves) {
  QRL::QRLPoolResourcePair pair;
  auto pool = boost::shared_ptr<IPPool>(new IPPool());
  pool->values.insert(QRL::range<unsigned int>(v, v + 2));
  pair.pool = pool;
  pair.resource.reset(new IPResource(v + 7));
  TestMessage m;
  ASSERT_EQ(0, QRL::QRLPoolResourcePair::Writer()(m.it(), pair));
  EXPECT_EQ((std::vector<int>{kPairPool, kPairResource}), childIds(m.it()));

  ASSERT_EQ(0, m.it().seek(kPairPool));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(281, 250), m.it().curType());
  m.it().seekUp();
  ASSERT_EQ(0, m.it().seek(kPairResource));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(281, 251), m.it().curType());
  m.it().seekUp();

  QRL::QRLPoolResourcePair back;
  ASSERT_EQ(0, QRL::QRLPoolResourcePair::Reader()(m.it(), back));
  const auto* readPool = dynamic_cast<const IPPool*>(back.pool.get());
  ASSERT_NE(nullptr, readPool);
  EXPECT_EQ(1, readPool->kind);
  EXPECT_EQ((Ranges{{v, v + 2}}), rangesOf(*readPool));
  const auto* readResource = dynamic_cast<const IPResource*>(back.resource.get());
  ASSERT_NE(nullptr, readResource);
  EXPECT_EQ(v + 7, readResource->value);
}

TEST(PoolResourcePair, PlainMembersComeBackWithTheirFactoryKind) {
  QRL::QRLPoolResourcePair pair;
  pair.resource.reset(new QRL::QRLResource(5));
  pair.pool.reset(new QRL::QRLResourcePool(1));
  TestMessage m;
  ASSERT_EQ(0, QRL::QRLPoolResourcePair::Writer()(m.it(), pair));
  ASSERT_EQ(0, m.it().seek(kPairResource));
  EXPECT_TRUE(childIds(m.it()).empty()) << "a resource writes no fields";
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(281, 129), m.it().curType());
  m.it().seekUp();

  QRL::QRLPoolResourcePair back;
  ASSERT_EQ(0, QRL::QRLPoolResourcePair::Reader()(m.it(), back));
  ASSERT_TRUE(back.resource && back.pool);
  const QRL::QRLResource& resource = *back.resource;
  EXPECT_EQ(typeid(QRL::QRLResource), typeid(resource));
  EXPECT_EQ(0, resource.kind);
  const QRL::QRLResourcePool& pool = *back.pool;
  EXPECT_EQ(typeid(QRL::QRLResourcePool), typeid(pool));
  EXPECT_EQ(1, pool.kind);
}

TEST(PoolResourcePair, MissingOrUnknownMembersLeaveThePointersAndNeverFail) {
  TestMessage empty;
  ASSERT_EQ(0, QRL::QRLPoolResourcePair::Writer()(empty.it(), QRL::QRLPoolResourcePair()));
  EXPECT_TRUE(childIds(empty.it()).empty());

  // An unregistered stamp, and a ranged pool that does not read.
  TestMessage m;
  ASSERT_EQ(0, m.it().newChild(kPairPool));
  m.it().setComplexType(281, 9999);
  m.it().seekUp();
  ASSERT_EQ(0, m.it().newChild(kPairResource));
  m.it().setComplexType(281, 251);  // a ranged resource without its value
  m.it().seekUp();
  QRL::QRLPoolResourcePair back;
  const auto keep = boost::shared_ptr<QRL::QRLResource>(new QRL::QRLResource(3));
  back.resource = keep;
  EXPECT_EQ(0, QRL::QRLPoolResourcePair::Reader()(m.it(), back));
  EXPECT_FALSE(back.pool);
  EXPECT_EQ(keep, back.resource);
  EXPECT_EQ(0, QRL::QRLPoolResourcePair::Reader()(empty.it(), back));
  EXPECT_EQ(keep, back.resource);
}

}  // namespace
