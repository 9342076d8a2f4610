#include <QRLCommon/QRLIP.h>
#include <QRLFunctionalityCore/QRLIPPool.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace {

using QRL::QRLGUID;
using QRL::QRLIPv6;
using QRL::QRLMessageIterator;
using qrltest::childIds;
using qrltest::countChildren;
using qrltest::TestMessage;

using namespace qrltest::wire;
constexpr int kNameserver = 1281;
constexpr int kDescription = 1496;
constexpr int kDisabled = 1705;
constexpr int kNameservers = 1708;
constexpr int kMask = 1784;
constexpr int kAddress2050 = 2050;
constexpr int kRanges = 2160;
constexpr int kIds2161 = 2161;
constexpr int kAllocation = 2178;
constexpr int kId2182 = 2182;
constexpr int kIds2183 = 2183;
constexpr int kNumber1004 = 1004;
constexpr int kNumber1059 = 1059;

QRLIPv6 addr(const char* text) { return QRLIPv6(std::string(text)); }

std::string textOf(const QRLMessageIterator& it, int id) {
  std::string text;
  EXPECT_EQ(0, it.getValue(text, id)) << id;
  return text;
}

QRL::QRLIPRange rangeOf(const char* first, const char* last, unsigned int mask) {
  QRL::QRLIPRange r;
  r.first = addr(first);
  if (last != nullptr) r.last = addr(last);
  r.mask = mask;
  return r;
}

// ---------------------------------------------------------------------------
// Ranges

TEST(IPRange, MasksAreWrittenAsPrefixOrNetmaskAndReadBackTheSame) {
  struct MaskCase {
    unsigned int mask;
    const char* written;
  };
  const MaskCase cases[] = {
      {1, "1"},           {24, "24"},
      {128, "128"},       {QRL::strToIp("255.255.255.0"), "255.255.255.0"},
      {129, "0.0.0.129"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.written);
    TestMessage m;
    ASSERT_EQ(0, m.it().putObject(rangeOf("10.0.0.1", "10.0.0.9", c.mask), kRange));
    ASSERT_EQ(0, m.it().seek(kRange));
    EXPECT_EQ(QRL::QRLDefaultMap::typeKey(306, 134), m.it().curType());
    EXPECT_EQ((std::vector<int>{kFirst, kMask}), childIds(m.it())) << "no last with a mask";
    EXPECT_EQ("10.0.0.1", textOf(m.it(), kFirst));
    EXPECT_EQ(c.written, textOf(m.it(), kMask));

    QRL::QRLIPRange back;
    ASSERT_EQ(0, QRL::QRLIPRange::Reader()(m.it(), back));
    EXPECT_EQ(c.mask, back.mask);
    EXPECT_EQ(0, back.first.compare(addr("10.0.0.1")));
    EXPECT_TRUE(back.last.isAny());
  }
}

TEST(IPRange, NeedsAFirstAndEitherALastOrAMask) {
  struct ReadCase {
    const char* what;
    std::vector<std::pair<int, std::string> > children;
    int result;
    unsigned int mask;
    const char* last;  // null: the any-address
  };
  const ReadCase cases[] = {
      {"first alone", {{kFirst, "10.0.0.1"}}, -1, 0, nullptr},
      {"no first", {{kLast, "10.0.0.9"}, {kMask, "24"}}, -1, 0, nullptr},
      {"first and last", {{kFirst, "10.0.0.1"}, {kLast, "10.0.0.9"}}, 0, 0, "10.0.0.9"},
      {"first and mask", {{kFirst, "10.0.0.1"}, {kMask, "24"}}, 0, 24, nullptr},
      {"a mask of 0 counts as none", {{kFirst, "10.0.0.1"}, {kMask, "0"}}, -1, 0, nullptr},
      {"IPv6", {{kFirst, "fe80::1"}, {kLast, "fe80::ff"}}, 0, 0, "fe80::ff"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestMessage m;
    for (const auto& child : c.children) m.it().putValue(child.second, child.first);
    QRL::QRLIPRange r;
    EXPECT_EQ(c.result, QRL::QRLIPRange::Reader()(m.it(), r));
    if (c.result != 0) continue;
    EXPECT_EQ(c.mask, r.mask);
    EXPECT_EQ(0, r.last.compare(c.last ? addr(c.last) : QRLIPv6()));
  }
}

TEST(IPRange, AnUnsetLastWithoutMaskCannotBeWritten) {
  TestMessage m;
  EXPECT_EQ(-1, QRL::QRLIPRange::Writer()(m.it(), rangeOf("10.0.0.1", nullptr, 0)));
  EXPECT_EQ((std::vector<int>{kFirst}), childIds(m.it()));

  TestMessage ok;
  ASSERT_EQ(0, QRL::QRLIPRange::Writer()(ok.it(), rangeOf("::ffff:10.0.0.1", "fe80::9", 0)));
  EXPECT_EQ((std::vector<int>{kFirst, kLast}), childIds(ok.it()));
  EXPECT_EQ("10.0.0.1", textOf(ok.it(), kFirst)) << "an IPv4-carrying address as dotted text";
  EXPECT_EQ("fe80::9", textOf(ok.it(), kLast));
}

// ---------------------------------------------------------------------------
// Pools

QRL::QRLIPPool fullPool() {
  QRL::QRLIPPool p;
  p.netmask = "255.255.0.0";
  p.nameservers = std::vector<QRLIPv6>{addr("::ffff:10.0.0.53"), addr("2001:db8::53")};
  p.address2050 = addr("10.0.0.254");
  p.id = QRLGUID(1, 2);
  p.name = "lab";
  p.description = std::string("with\0bytes", 10);
  p.ranges = std::vector<QRL::QRLIPRange>{rangeOf("10.0.0.1", "10.0.0.99", 0),
                                          rangeOf("10.0.1.0", nullptr, 24)};
  p.ids2161 = std::set<QRLGUID>{QRLGUID(3, 4), QRLGUID(5, 6)};
  p.disabled = false;
  return p;
}

TEST(IPPool, EveryFieldReadsBack) {
  const QRL::QRLIPPool p = fullPool();
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(p, 7));
  ASSERT_EQ(0, m.it().seek(7));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(306, 143), m.it().curType());
  EXPECT_EQ((std::vector<int>{kMask, kNameservers, kAddress2050, kId, kName, kDescription, kRanges,
                              kIds2161, kDisabled}),
            childIds(m.it()));
  EXPECT_EQ("0", textOf(m.it(), kDisabled));
  ASSERT_EQ(0, m.it().seek(kNameservers));
  EXPECT_EQ("10.0.0.53", textOf(m.it(), kNameserver));
  m.it().seekUp();

  QRL::QRLIPPool back;
  ASSERT_EQ(0, QRL::QRLIPPool::Reader()(m.it(), back));
  EXPECT_EQ(p.netmask, back.netmask);
  ASSERT_TRUE(back.nameservers.isSet());
  ASSERT_EQ(2u, back.nameservers.get().size());
  EXPECT_EQ(0, back.nameservers.get()[1].compare(addr("2001:db8::53")));
  EXPECT_EQ(0, back.address2050.compare(p.address2050));
  EXPECT_EQ(p.id, back.id);
  EXPECT_EQ(p.name, back.name);
  EXPECT_EQ(p.description, back.description);
  ASSERT_TRUE(back.ranges.isSet());
  ASSERT_EQ(2u, back.ranges.get().size());
  EXPECT_EQ(0, back.ranges.get()[0].last.compare(addr("10.0.0.99")));
  EXPECT_EQ(24u, back.ranges.get()[1].mask);
  ASSERT_TRUE(back.ids2161.isSet());
  EXPECT_EQ(p.ids2161.get(), back.ids2161.get());
  ASSERT_TRUE(back.disabled.isSet());
  EXPECT_FALSE(back.disabled.get());
}

TEST(IPPool, UnsetFieldsAreNotWrittenAndAPresentEmptyListIsSet) {
  TestMessage m;
  ASSERT_EQ(0, QRL::QRLIPPool::Writer()(m.it(), QRL::QRLIPPool()));
  EXPECT_TRUE(childIds(m.it()).empty()) << "invalid id, empty texts, unset lists and flag";
  QRL::QRLIPPool none;
  ASSERT_EQ(0, QRL::QRLIPPool::Reader()(m.it(), none));
  EXPECT_FALSE(none.ranges.isSet() || none.ids2161.isSet() || none.disabled.isSet() ||
               none.nameservers.isSet());

  ASSERT_EQ(0, m.it().newChild(kRanges));
  m.it().seekUp();
  QRL::QRLIPPool empty;
  ASSERT_EQ(0, QRL::QRLIPPool::Reader()(m.it(), empty));
  EXPECT_TRUE(empty.ranges.isSet());
  EXPECT_TRUE(empty.ranges.get().empty());
}

TEST(IPPool, PresentElementsThatDoNotReadFailTheRead) {
  struct Bad {
    const char* what;
    int id;
    const char* text;
  };
  const Bad cases[] = {
      {"id", kId, "not a guid"},
      {"description", kDescription, "*not base64*"},
      {"disabled", kDisabled, "maybe"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    TestMessage m;
    m.it().putValue(c.text, c.id);
    QRL::QRLIPPool p;
    EXPECT_EQ(-1, QRL::QRLIPPool::Reader()(m.it(), p));
  }
  // A range item that does not read fails the pool.
  TestMessage m;
  ASSERT_EQ(0, m.it().newChild(kRanges));
  ASSERT_EQ(0, m.it().newChild(kRange));
  m.it().putValue("10.0.0.1", kFirst);
  m.it().seekUp();
  m.it().seekUp();
  QRL::QRLIPPool p;
  EXPECT_EQ(-1, QRL::QRLIPPool::Reader()(m.it(), p));
}

// A pool whose range cannot be written would not read back: the writer
// says so instead of reporting success.
TEST(IPPool, ARangeThatCannotBeWrittenFailsThePoolWriter) {
  QRL::QRLIPPool p = fullPool();
  p.ranges.value().insert(p.ranges.value().begin() + 1, rangeOf("10.0.2.1", nullptr, 0));
  TestMessage m;
  EXPECT_EQ(-1, QRL::QRLIPPool::Writer()(m.it(), p));
  const std::vector<int> ids = childIds(m.it());
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(kRanges, ids.back()) << "nothing after the failing range";
  ASSERT_EQ(0, m.it().seek(kRanges));
  EXPECT_EQ(2, countChildren(m.it(), kRange)) << "the ranges before it and itself";
  ASSERT_EQ(0, m.it().firstChild(kRange));
  ASSERT_EQ(0, m.it().nextSibling(kRange));
  EXPECT_EQ((std::vector<int>{kFirst}), childIds(m.it()));
  EXPECT_EQ("10.0.2.1", textOf(m.it(), kFirst));
}

// ---------------------------------------------------------------------------
// Allocation requests, allocations and usage

TEST(AllocateIPParams, ReadsBackAndWritesOnlyValidIds) {
  QRL::QRLAllocateIPParams p;
  p.id2182 = QRLGUID(7, 8);
  p.ids2183 = {QRLGUID(1, 1), QRLGUID(2, 2)};
  p.addresses = {"10.0.0.5", "10.0.0.6"};
  p.number1004 = 1LL << 40;
  p.number1259 = 3;
  TestMessage m;
  ASSERT_EQ(0, QRL::QRLAllocateIPParams::Writer()(m.it(), p));
  EXPECT_EQ(
      (std::vector<int>{kId2182, kIds2183, kIds2183, kAddress, kAddress, kNumber1004, kCount}),
      childIds(m.it()));

  QRL::QRLAllocateIPParams back;
  EXPECT_EQ(0, back.number1004);
  EXPECT_EQ(0, back.number1259);
  ASSERT_EQ(0, QRL::QRLAllocateIPParams::Reader()(m.it(), back));
  EXPECT_FALSE(back.id.isValid());
  EXPECT_EQ(p.id2182, back.id2182);
  EXPECT_EQ(p.ids2183, back.ids2183);
  EXPECT_EQ(p.addresses, back.addresses);
  EXPECT_EQ(p.number1004, back.number1004);
  EXPECT_EQ(3, back.number1259);

  TestMessage bad;
  bad.it().putValue("not a guid", kIds2183);
  EXPECT_EQ(-1, QRL::QRLAllocateIPParams::Reader()(bad.it(), back));
}

TEST(IPPoolUsage, ItemsReadBackAndAZeroNumberIsNotWritten) {
  QRL::QRLIPPoolUsage u;
  u.id = QRLGUID(9, 9);
  u.number1259 = 10;
  u.number1059 = 4;
  QRL::QRLIPPoolAllocationItem first;
  first.address = addr("::ffff:10.0.0.7");
  first.number1004 = 5;
  QRL::QRLIPPoolAllocationItem second;  // invalid id, number 0: the address alone
  second.address = addr("fe80::7");
  u.allocations = {first, second};
  TestMessage m;
  ASSERT_EQ(0, QRL::QRLIPPoolUsage::Writer()(m.it(), u));
  EXPECT_EQ((std::vector<int>{kId, kCount, kNumber1059, kAllocation, kAllocation}),
            childIds(m.it()));
  ASSERT_EQ(0, m.it().firstChild(kAllocation));
  EXPECT_EQ("::ffff:10.0.0.7", textOf(m.it(), kAddress)) << "allocations keep the IPv6 text";
  ASSERT_EQ(0, m.it().nextSibling(kAllocation));
  EXPECT_EQ((std::vector<int>{kAddress}), childIds(m.it()));
  m.it().seekUp();

  QRL::QRLIPPoolUsage back;
  ASSERT_EQ(0, QRL::QRLIPPoolUsage::Reader()(m.it(), back));
  EXPECT_EQ(u.id, back.id);
  EXPECT_EQ(10, back.number1259);
  EXPECT_EQ(4, back.number1059);
  ASSERT_EQ(2u, back.allocations.size());
  EXPECT_EQ(0, back.allocations[0].address.compare(first.address));
  EXPECT_EQ(5, back.allocations[0].number1004);
  EXPECT_EQ(0, back.allocations[1].address.compare(second.address));
}

TEST(IPPoolAllocation, NeedsItsAddress) {
  QRL::QRLIPPoolAllocation a;
  a.netmask = "255.255.255.0";
  a.address = "10.0.0.8";
  TestMessage m;
  ASSERT_EQ(0, QRL::QRLIPPoolAllocation::Writer()(m.it(), a));
  EXPECT_EQ((std::vector<int>{kMask, kAddress}), childIds(m.it()));
  QRL::QRLIPPoolAllocation back;
  ASSERT_EQ(0, QRL::QRLIPPoolAllocation::Reader()(m.it(), back));
  EXPECT_EQ(a.netmask, back.netmask);
  EXPECT_EQ(a.address, back.address);

  TestMessage without;
  without.it().putValue("255.255.255.0", kMask);
  EXPECT_EQ(-1, QRL::QRLIPPoolAllocation::Reader()(without.it(), back));
}

}  // namespace
