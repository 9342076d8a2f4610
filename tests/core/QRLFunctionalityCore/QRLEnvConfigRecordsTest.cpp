// The OS, QoS and IP address records of an environment configuration.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLIPAddress;
using QRL::QRLOS;
using QRL::QRLQoS;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

// The check inside does not stop the test; a missing element is reported with its id, and the text
// returned is then whatever the read left.
std::string valueAt(const QRL::QRLMessageIterator& it, int id) {
  std::string text;
  EXPECT_EQ(0, it.getValue(text, id)) << id;
  return text;
}

// ---------------------------------------------------------------------------
// QRLIPAddress

struct AddressCase {
  const char* text;
  const char* address;
  const char* netmask;      // as held
  const char* withNetwork;  // toStringWithNetwork
  const char* writtenMask;  // element 1784, null when not written
};

const AddressCase kAddressCases[] = {
    {"10.0.0.1/255.255.255.0", "10.0.0.1", "24", "10.0.0.1/24", "255.255.255.0"},
    {"10.0.0.1/24", "10.0.0.1", "24", "10.0.0.1/24", "255.255.255.0"},
    {"10.0.0.1/0", "10.0.0.1", "0", "10.0.0.1/0", "0.0.0.0"},
    {"10.0.0.1/32", "10.0.0.1", "32", "10.0.0.1/32", "255.255.255.255"},
    {"fe80::1/64", "fe80::1", "64", "fe80::1/64", "64"},
    {"10.0.0.1", "10.0.0.1", "", "10.0.0.1", nullptr},
    {"a/", "a", "", "a", nullptr},
    {"a/b/c", "a", "b/c", "a/b/c", "b/c"},
    // Masks that are no prefix length go out as they came.
    {"10.0.0.1/99", "10.0.0.1", "99", "10.0.0.1/99", "99"},
    {"10.0.0.1/40", "10.0.0.1", "40", "10.0.0.1/40", "40"},
    {"10.0.0.1/abc", "10.0.0.1", "abc", "10.0.0.1/abc", "abc"},
    {"10.0.0.1/-1", "10.0.0.1", "-1", "10.0.0.1/-1", "-1"},
    {"10.0.0.1/255.0.x.0", "10.0.0.1", "255.0.x.0", "10.0.0.1/255.0.x.0", "255.0.x.0"},
};

TEST(QRLIPAddress, SplitsHoldsWritesAndReadsBackItsMask) {
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(c.text);
    const QRLIPAddress ip(c.text);
    EXPECT_EQ(c.address, ip.address);
    EXPECT_EQ(c.netmask, ip.netmask);
    EXPECT_EQ(c.withNetwork, ip.toStringWithNetwork());

    TestMessage m;
    ASSERT_EQ(0, QRLIPAddress::Writer()(m.it(), ip));
    if (c.writtenMask == nullptr) {
      EXPECT_EQ(std::vector<int>({1262}), childIds(m.it()));
    } else {
      // The mask is written before the address, and the list is compared in order.
      EXPECT_EQ(std::vector<int>({1784, 1262}), childIds(m.it()));
      EXPECT_EQ(c.writtenMask, valueAt(m.it(), 1784));
    }
    EXPECT_EQ(c.address, valueAt(m.it(), 1262));

    QRLIPAddress back;
    ASSERT_EQ(0, QRLIPAddress::Reader()(m.it(), back));
    EXPECT_EQ(ip.address, back.address);
    EXPECT_EQ(ip.netmask, back.netmask);
  }
}

TEST(QRLIPAddress, KeepsAPrefixLengthOnlyWithinTheFamilyRange) {
  EXPECT_EQ("32", QRLIPAddress("10.0.0.1", 32u).netmask);
  EXPECT_EQ("", QRLIPAddress("10.0.0.1", 33u).netmask);
  EXPECT_EQ("128", QRLIPAddress("fe80::1", 128u).netmask);
  EXPECT_EQ("", QRLIPAddress("fe80::1", 129u).netmask);
  EXPECT_EQ("24", QRLIPAddress("10.0.0.1", std::string("255.255.255.0")).netmask);
  // A dotted mask becomes a prefix length only beside an IPv4 address; beside an IPv6 one it stays
  // as given.
  EXPECT_EQ("255.255.255.0", QRLIPAddress("fe80::1", std::string("255.255.255.0")).netmask);
}

TEST(QRLIPAddress, ReaderEmptiesAHeldMaskAndPassesOnAFailedAddressRead) {
  TestMessage m;
  // Only the address is stored. The mask "24" held by the object must be emptied, or it would be
  // joined to an address it does not belong to.
  m.it().putValue("10.0.0.2", 1262);
  QRLIPAddress ip("10.0.0.1/24");
  ASSERT_EQ(0, QRLIPAddress::Reader()(m.it(), ip));
  EXPECT_EQ("10.0.0.2", ip.address);
  EXPECT_EQ("", ip.netmask);

  TestMessage empty;
  qrltest::CodedIterator coded(empty.get());
  QRLIPAddress kept("10.0.0.1/24");
  // The reader hands back the iterator's own code instead of a general -1, and the object keeps
  // both its address and its mask.
  EXPECT_EQ(qrltest::CodedIterator::kCode, QRLIPAddress::Reader()(coded, kept));
  EXPECT_EQ("10.0.0.1/24", kept.toStringWithNetwork());
}

TEST(QRLIPAddress, ComparesAddressesNumericallyThenMasksAsText) {
  struct {
    const char* a;
    const char* b;
    int expected;
  } const cases[] = {
      {"10.0.0.1/24", "10.0.0.1/8", -1},                                // "24" sorts before "8"
      {"10.0.0.1/8", "10.0.0.1/24", 1},   {"9.0.0.1", "10.0.0.1", -1},  // numeric, not text order
      {"10.0.0.1", "::ffff:10.0.0.1", 0}, {"fe80::2", "fe80::10", -1},
      {"10.0.0.1/24", "10.0.0.1/24", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(c.expected, QRLIPAddress(c.a).compare(QRLIPAddress(c.b)));
    // The operator must agree with compare, being true exactly where compare is negative.
    EXPECT_EQ(c.expected < 0, QRLIPAddress(c.a) < QRLIPAddress(c.b));
  }
}

// ---------------------------------------------------------------------------
// QRLQoS

TEST(QRLQoS, FromStringReadsOneOrTwoNumbersAndRefusesTheRest) {
  // A single number serves as barrier and limit, so "100" gives 100 and 100. The colon must follow
  // the first number directly: "5 :10" stops at the blank and gives 5 and 5, while a blank after
  // the colon is skipped. A second part that is no number is ignored, but one that overflows, in
  // either direction, makes the whole text fail.
  struct {
    const char* text;
    int result;
    std::int64_t barrier;
    std::int64_t limit;
  } const cases[] = {
      {"100", 0, 100, 100},
      {"5:10", 0, 5, 10},
      {"5 :10", 0, 5, 5},
      {"5: 10", 0, 5, 10},
      {"  5:10 tail", 0, 5, 10},
      {"5:", 0, 5, 5},
      {"5:x", 0, 5, 5},
      {"-3:-4", 0, -3, -4},
      {"9223372036854775807", 0, QRLQoS::unlimited, QRLQoS::unlimited},
      {"", -1, 0, 0},
      {"   ", -1, 0, 0},
      {"x", -1, 0, 0},
      {"-", -1, 0, 0},
      {"99999999999999999999", -1, 0, 0},
      {"5:99999999999999999999", -1, 0, 0},
      {"5:-99999999999999999999", -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    QRLQoS qos("cpu");
    // A value no row expects, so a failed parse that touched the limit would show.
    qos.limit = 7;
    EXPECT_EQ(c.result, qos.fromString(c.text));
    EXPECT_EQ("cpu", qos.id);
    if (c.result != 0) {
      EXPECT_FALSE(qos.barrier.isSet());
      EXPECT_EQ(7, qos.limit);
      // The barrier is unset after a failure, so the value checks below do not apply.
      continue;
    }
    EXPECT_TRUE(qos.barrier.isSet());
    EXPECT_EQ(c.barrier, qos.barrier.get());
    EXPECT_EQ(c.limit, qos.limit);
  }
}

TEST(QRLQoS, ComparesFullyButOrdersByIdAlone) {
  QRLQoS a("cpu");
  a.limit = 10;
  // Same id and limit as a, differing only in that its barrier gets set.
  QRLQoS b = a;
  b.barrier = 5;
  EXPECT_EQ(0, a.compare(b)) << "an unset barrier takes no part";
  EXPECT_TRUE(a == b);

  QRLQoS c = b;
  c.barrier = 6;
  EXPECT_EQ(-1, b.compare(c));
  EXPECT_EQ(1, c.compare(b));
  // Now the limit says c is smaller while the barrier, 6 against 5, says it is greater, so the
  // result shows which is looked at first.
  c.limit = 9;
  EXPECT_EQ(1, b.compare(c)) << "the limit comes before the barrier";
  EXPECT_EQ(-1, QRLQoS("cpu").compare(QRLQoS("mem")));

  // Same id, different limits: one entry per id in a set.
  EXPECT_FALSE(a < c);
  EXPECT_FALSE(c < a);
  // The order sees a and c as equal, so the second is not inserted and the limit of 10 comes from
  // a.
  std::set<QRLQoS> set{a, c};
  EXPECT_EQ(1u, set.size());
  EXPECT_EQ(10, set.begin()->limit);
}

TEST(QRLQoS, ToStringShowsTheBarrierOnlyWhenSet) {
  QRLQoS qos("cpu");
  qos.limit = QRLQoS::unlimited;
  EXPECT_EQ(9223372036854775807LL, QRLQoS::unlimited);
  // The unlimited value has no special word; it is printed as its number.
  EXPECT_EQ("9223372036854775807", qos.toString());
  qos.limit = 10;
  qos.barrier = 5;
  EXPECT_EQ("5:10", qos.toString());
}

TEST(QRLQoS, RoundTripsAndNeedsIdAndLimit) {
  for (const bool withBarrier : {false, true}) {
    SCOPED_TRACE(withBarrier);
    QRLQoS qos("cpu");
    qos.limit = -2;
    if (withBarrier) qos.barrier = QRLQoS::unlimited;
    TestMessage m;
    EXPECT_EQ(0, QRLQoS::Writer()(m.it(), qos));
    EXPECT_EQ(withBarrier ? std::vector<int>({1010, 1067, 1066}) : std::vector<int>({1010, 1067}),
              childIds(m.it()));
    QRLQoS back;
    // A leftover value. When the message has no barrier, the reader must unset it rather than keep
    // the 3.
    back.barrier = 3;
    ASSERT_EQ(0, QRLQoS::Reader()(m.it(), back));
    EXPECT_EQ("cpu", back.id);
    EXPECT_EQ(-2, back.limit);
    EXPECT_EQ(withBarrier, back.barrier.isSet());
    if (withBarrier) {
      EXPECT_EQ(QRLQoS::unlimited, back.barrier.get());
    }
  }

  // Leaves out one required element per round; the other is present, so the failure is due to the
  // missing one alone.
  for (const int missing : {1010, 1067}) {
    SCOPED_TRACE(missing);
    TestMessage m;
    if (missing != 1010) m.it().putValue("cpu", 1010);
    if (missing != 1067) m.it().putValueLongLong(5, 1067);
    QRLQoS back;
    EXPECT_EQ(-1, QRLQoS::Reader()(m.it(), back));
  }
}

// ---------------------------------------------------------------------------
// QRLOS

TEST(QRLOS, ConstructorSetsExactlyTheGivenFields) {
  // A null pointer leaves a field unset, while an empty text sets it to empty.
  const QRLOS os(nullptr, "Linux", nullptr, "");
  EXPECT_FALSE(os.platform.isSet());
  EXPECT_TRUE(os.name.isSet());
  EXPECT_EQ("Linux", os.name.get());
  EXPECT_FALSE(os.version.isSet());
  EXPECT_TRUE(os.release.isSet());
}

TEST(QRLOS, ReaderNeedsTheNameButKeepsWhatItRead) {
  TestMessage m;
  m.it().putValue("x86", 1846);
  m.it().putValue("9", 1279);
  m.it().putValue("12", 1223);
  QRLOS os;
  // The result is -1 for the missing name, but the three fields that were found are filled in all
  // the same. A caller can't take a failed read to mean an untouched object.
  EXPECT_EQ(-1, QRLOS::Reader()(m.it(), os));
  EXPECT_EQ("x86", os.platform.get());
  EXPECT_TRUE(os.platform.isSet());
  EXPECT_TRUE(os.release.isSet());
  EXPECT_TRUE(os.version.isSet());
  EXPECT_FALSE(os.name.isSet());

  m.it().putValue("Debian", 1026);
  EXPECT_EQ(0, QRLOS::Reader()(m.it(), os));
  EXPECT_EQ("Debian", os.name.get());
  EXPECT_TRUE(os.name.isSet());
}

TEST(QRLOS, WriterStampsItsNodeAndAlwaysWritesTheName) {
  TestMessage m;
  QRLOS os;
  os.version = std::string("12");
  // Writes the record as a child with this id; the cursor must then enter it before its type and
  // children can be looked at.
  ASSERT_EQ(0, m.it().putObject(os, 1277));
  ASSERT_EQ(0, m.it().seek(1277));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 117), m.it().curType());
  EXPECT_EQ(std::vector<int>({1223, 1026}), childIds(m.it()));
  // The name was never set but is written as an empty element, because the reader fails without
  // one.
  EXPECT_EQ("", valueAt(m.it(), 1026));

  TestMessage full;
  const QRLOS all("p", "n", "v", "r");
  ASSERT_EQ(0, QRLOS::Writer()(full.it(), all));
  EXPECT_EQ(std::vector<int>({1846, 1279, 1223, 1026}), childIds(full.it()));
}

TEST(QRLOS, CompareOSFoldsLettersToLowerCase) {
  // The row with "_a" and "A" depends on the direction of folding: '_' (95) lies between 'A' (65)
  // and 'a' (97), so it sorts before the letter only when letters are folded to lower case. An
  // unset field equals an empty one.
  struct {
    QRLOS a;
    QRLOS b;
    int expected;
  } const cases[] = {
      {QRLOS(nullptr, "Linux", nullptr, nullptr), QRLOS(nullptr, "LINUX", nullptr, nullptr), 0},
      {QRLOS(nullptr, "_a", nullptr, nullptr), QRLOS(nullptr, "A", nullptr, nullptr), -1},
      {QRLOS(nullptr, "A", nullptr, nullptr), QRLOS(nullptr, "_a", nullptr, nullptr), 1},
      // The platform decides before the name; flags are not consulted.
      {QRLOS("b", "a", nullptr, nullptr), QRLOS("a", "b", nullptr, nullptr), 1},
      {QRLOS("", "x", "", ""), QRLOS(nullptr, "X", nullptr, nullptr), 0},
      {QRLOS(nullptr, "x", "1", nullptr), QRLOS(nullptr, "x", "2", nullptr), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.name.get() + " vs " + c.b.name.get());
    EXPECT_EQ(c.expected, QRL::compareOS(c.a, c.b));
  }
}

}  // namespace
