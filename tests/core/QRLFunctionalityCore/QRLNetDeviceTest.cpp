#include <QRLFunctionalityCore/QRLNetDevice.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "QRLTestMessage.h"

using namespace QRL;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

// The dynamic class of a record.
const std::type_info& kindOf(const QRLNetDevice& d) { return typeid(d); }

typedef boost::shared_ptr<QRLNetDevice> DevicePtr;

void fillBase(QRLNetDevice& d) {
  d.id = "dev1";
  d.addresses = {QRLIPAddress("10.0.0.1", "255.255.255.0"), QRLIPAddress("10.0.1.1")};
  d.text2048 = std::string("bin\0ary", 7);
  d.text1282 = "t1282";
  d.text2307 = "t2307";
  d.dhcp2066 = true;
  d.flags1192 = 2;
}

// Writes device as child 5 through the registry and reads it back the same
// way; the node's stamp is returned in stamp.
DevicePtr roundTrip(const DevicePtr& device, std::string& stamp) {
  TestMessage m;
  EXPECT_EQ(0, m.it().putObject(device, QRLWriterDerived<QRLNetDevice>(), 5));
  EXPECT_EQ(0, m.it().seek(5));
  stamp = m.it().curType();
  m.it().seekUp();
  DevicePtr back;
  EXPECT_EQ(0, m.it().getObject(back, QRLReaderDerived<QRLNetDevice>(false), 5));
  return back;
}

// ---------------------------------------------------------------------------
// Device kinds through the registry

// One row per device kind: the record to send (the device part is filled
// by the test), the stamp it must carry, and the fields of its own kind
// that must come back.
struct KindCase {
  const char* kind;
  std::function<DevicePtr()> make;
  int ns;
  int type;
  const std::type_info* cls;
  std::function<void(const QRLNetDevice& back)> expectOwnFields;
};

TEST(QRLNetDeviceKinds, EachKindComesBackAsItselfWithItsFields) {
  const std::vector<KindCase> cases = {
      {"device", [] { return boost::make_shared<QRLNetDevice>(); }, 292, 166, &typeid(QRLNetDevice),
       [](const QRLNetDevice&) {}},
      {"card",
       [] {
         auto d = boost::make_shared<QRLNetNIC>();
         d->text1836 = "card";
         return d;
       },
       292, 167, &typeid(QRLNetNIC),
       [](const QRLNetDevice& back) {
         EXPECT_EQ("card", static_cast<const QRLNetNIC&>(back).text1836);
       }},
      {"VLAN",
       [] {
         auto d = boost::make_shared<QRLNetVLAN>();
         d->text2051 = "a";
         d->text2052 = "b";
         d->text1836 = "c";
         return d;
       },
       299, 217, &typeid(QRLNetVLAN),
       [](const QRLNetDevice& back) {
         const QRLNetVLAN& vlan = static_cast<const QRLNetVLAN&>(back);
         EXPECT_EQ("a", vlan.text2051);
         EXPECT_EQ("b", vlan.text2052);
         EXPECT_EQ("c", vlan.text1836);
       }},
      {"bridge", [] { return boost::make_shared<QRLNetBridge>(); }, 299, 218, &typeid(QRLNetBridge),
       [](const QRLNetDevice&) {}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    const DevicePtr d = c.make();
    fillBase(*d);
    std::string stamp;
    const DevicePtr back = roundTrip(d, stamp);
    EXPECT_EQ(QRLDefaultMap::typeKey(c.ns, c.type), stamp);
    ASSERT_TRUE(back);
    ASSERT_EQ(*c.cls, kindOf(*back));
    EXPECT_EQ("dev1", back->id);
    ASSERT_EQ(2u, back->addresses.size());
    EXPECT_EQ("10.0.1.1", back->addresses[1].address);
    EXPECT_EQ(d->text2048, back->text2048);
    EXPECT_EQ("t1282", back->text1282);
    EXPECT_EQ("t2307", back->text2307);
    EXPECT_TRUE(back->dhcp2066);
    EXPECT_FALSE(back->dhcp2305);
    EXPECT_EQ(2, back->flags1192);
    c.expectOwnFields(*back);
  }
}

TEST(QRLNetDeviceKinds, AnUnregisteredStampReadsAsAPlainDeviceOnlyWithTheDefault) {
  TestMessage m;
  ASSERT_EQ(0, m.it().newChild(5));
  ASSERT_EQ(0, m.it().setComplexType(292, 999));
  m.it().putValue("x", 1010);
  m.it().seekUp();

  const DevicePtr kept = boost::make_shared<QRLNetNIC>();
  DevicePtr back = kept;
  EXPECT_EQ(-1, m.it().getObject(back, QRLReaderDerived<QRLNetDevice>(false), 5));
  EXPECT_EQ(kept, back);
  ASSERT_EQ(0, m.it().getObject(back, QRLReaderDerived<QRLNetDevice>(true), 5));
  EXPECT_EQ(typeid(QRLNetDevice), kindOf(*back));
  EXPECT_EQ("x", back->id);
}

TEST(QRLNetDeviceKinds, TheDeviceWriterWritesOnlyTheDevicePart) {
  // The base writer of a VLAN writes only the device part.
  QRLNetVLAN vlan;
  vlan.text2051 = "a";
  TestMessage m;
  ASSERT_EQ(0, QRLNetDevice::Writer()(m.it(), vlan));
  EXPECT_EQ(std::vector<int>({1010}), childIds(m.it()));
  // Text 2051 and 2052 are written even when empty, 1836 only when set.
  TestMessage v;
  ASSERT_EQ(0, QRLNetVLAN::Writer()(v.it(), QRLNetVLAN()));
  EXPECT_EQ(std::vector<int>({1010, 2051, 2052}), childIds(v.it()));
}

// ---------------------------------------------------------------------------
// Device reader and writer

TEST(QRLNetDevice, AReusedRecordIsResetFromTheNode) {
  TestMessage m;
  QRLNetDevice d;
  d.id = "old";
  d.dhcp2066 = true;
  d.dhcp2305 = true;
  d.flags1192 = 1;
  EXPECT_TRUE(d.isAnyDhcp());
  ASSERT_EQ(0, QRLNetDevice::Reader()(m.it(), d));
  EXPECT_FALSE(d.dhcp2066);
  EXPECT_FALSE(d.dhcp2305);
  EXPECT_FALSE(d.isAnyDhcp());
  EXPECT_EQ(0, d.flags1192);
  EXPECT_EQ("old", d.id) << "the texts are optional";
}

TEST(QRLNetDevice, TheFlagSetChild) {
  struct Case {
    const char* what;
    std::vector<int> inside;  // empty children of 1192; {-1}: no 1192 at all
    int result;
    int flags;
  };
  const Case cases[] = {
      {"no 1192", {-1}, 0, 0},   {"1758", {1758}, 0, 1},
      {"2133", {2133}, 0, 2},    {"both", {2133, 1758}, 0, 1},
      {"empty 1192", {}, -1, 0}, {"another child only", {1010}, -1, 0},
  };
  for (const Case& c : cases) {
    TestMessage m;
    ASSERT_EQ(0, m.it().newChild(5));
    if (c.inside != std::vector<int>{-1}) {
      ASSERT_EQ(0, m.it().newChild(1192));
      for (int id : c.inside) m.it().putChild(id);
      m.it().seekUp();
    }
    QRLNetDevice d;
    d.flags1192 = 3;
    EXPECT_EQ(c.result, QRLNetDevice::Reader()(m.it(), d)) << c.what;
    EXPECT_EQ(c.flags, d.flags1192) << c.what;
    EXPECT_EQ(0, m.it().seekUp()) << c.what << ": the cursor is back on the device";
    EXPECT_NE(0, m.it().seekUp()) << c.what;
  }

  struct WriteCase {
    int flags;
    std::vector<int> inside;  // {-1}: no 1192
  };
  for (const WriteCase& c : {WriteCase{0, {-1}}, WriteCase{1, {1758}}, WriteCase{2, {2133}},
                             WriteCase{3, {1758}}, WriteCase{4, {-1}}}) {
    QRLNetDevice d;
    d.flags1192 = c.flags;
    TestMessage m;
    ASSERT_EQ(0, QRLNetDevice::Writer()(m.it(), d));
    if (c.inside == std::vector<int>{-1}) {
      EXPECT_NE(0, m.it().seekPresence(1192)) << c.flags;
      continue;
    }
    ASSERT_EQ(0, m.it().seek(1192)) << c.flags;
    EXPECT_EQ(c.inside, childIds(m.it())) << c.flags;
  }
}

// ---------------------------------------------------------------------------
// The filter match

struct FilterCase {
  const char* what;
  DevicePtr device;
  DevicePtr filter;
  bool match;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.what; }

template <class T>
boost::shared_ptr<T> make(const std::string& id = "", std::vector<QRLIPAddress> addresses = {}) {
  auto d = boost::make_shared<T>();
  d->id = id;
  d->addresses = std::move(addresses);
  return d;
}

boost::shared_ptr<QRLNetVLAN> vlan(const std::string& t2051, const std::string& t1836) {
  auto v = make<QRLNetVLAN>();
  v->text2051 = t2051;
  v->text1836 = t1836;
  return v;
}

boost::shared_ptr<QRLNetNIC> nic(const std::string& t1836) {
  auto n = make<QRLNetNIC>();
  n->text1836 = t1836;
  return n;
}

DevicePtr with2048(const std::string& text) {
  auto d = make<QRLNetDevice>();
  d->text2048 = text;
  return d;
}

// An address with its mask held as given.
QRLIPAddress ip(const std::string& address, const std::string& mask) {
  QRLIPAddress a;
  a.address = address;
  a.netmask = mask;
  return a;
}

const std::vector<FilterCase>& filterCases() {
  static const std::vector<FilterCase> cases = {
      {"empty filter", make<QRLNetNIC>("a", {ip("1.1.1.1", "8")}), make<QRLNetDevice>(), true},
      {"plain filter, card", nic("x"), make<QRLNetDevice>(), true},
      {"id differs", make<QRLNetDevice>("a"), make<QRLNetDevice>("b"), false},
      {"id equal", make<QRLNetDevice>("a"), make<QRLNetDevice>("a"), true},
      {"card filter, VLAN", vlan("", ""), nic(""), false},
      {"card filter, bridge", make<QRLNetBridge>(), nic(""), false},
      {"card filter, plain device", make<QRLNetDevice>(), nic(""), false},
      {"VLAN filter, card", nic(""), vlan("", ""), false},
      {"two bridges", make<QRLNetBridge>("a"), make<QRLNetBridge>(), true},
      {"cards, 1836 differs", nic("x"), nic("y"), false},
      {"cards, 1836 unset in filter", nic("x"), nic(""), true},
      {"VLANs, 2051 differs", vlan("1", ""), vlan("2", ""), false},
      {"VLANs, 1836 ignored", vlan("1", "p"), vlan("1", "q"), true},
      {"mask as prefix and dotted", make<QRLNetDevice>("", {ip("10.0.0.1", "255.255.255.0")}),
       make<QRLNetDevice>("", {ip("", "24")}), true},
      {"masks differ", make<QRLNetDevice>("", {ip("10.0.0.1", "16")}),
       make<QRLNetDevice>("", {ip("", "24")}), false},
      {"two malformed masks", make<QRLNetDevice>("", {ip("10.0.0.1", "abc")}),
       make<QRLNetDevice>("", {ip("", "abc")}), false},
      {"malformed device mask", make<QRLNetDevice>("", {ip("10.0.0.1", "abc")}),
       make<QRLNetDevice>("", {ip("", "24")}), false},
      {"filter without mask, device any mask", make<QRLNetDevice>("", {ip("10.0.0.1", "bogus")}),
       make<QRLNetDevice>("", {ip("10.0.0.1", "")}), true},
      {"address differs", make<QRLNetDevice>("", {ip("10.0.0.1", "24")}),
       make<QRLNetDevice>("", {ip("10.0.0.2", "")}), false},
      {"one device address serves two filter addresses",
       make<QRLNetDevice>("", {ip("10.0.0.1", "24")}),
       make<QRLNetDevice>("", {ip("10.0.0.1", ""), ip("", "255.255.255.0")}), true},
      {"every filter address must match",
       make<QRLNetDevice>("", {ip("10.0.0.1", "24"), ip("10.0.0.3", "")}),
       make<QRLNetDevice>("", {ip("10.0.0.3", ""), ip("10.0.0.4", "")}), false},
      {"filter address, device has none", make<QRLNetDevice>(),
       make<QRLNetDevice>("", {ip("10.0.0.1", "")}), false},
      {"2048 differs", with2048("a"), with2048("b"), false},
      {"2048 equal", with2048("a"), with2048("a"), true},
      {"no device", DevicePtr(), make<QRLNetDevice>(), false},
      {"no filter", make<QRLNetDevice>(), DevicePtr(), false},
  };
  return cases;
}

class CheckFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CheckFilter, Matches) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(c.match, checkFilter(c.device, c.filter));
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckFilter, ::testing::ValuesIn(filterCases()));

TEST(CheckFilterFields, TheOtherFieldsTakeNoPart) {
  auto device = make<QRLNetDevice>("a");
  auto filter = make<QRLNetDevice>("a");
  filter->text1282 = "x";
  filter->text2307 = "y";
  filter->dhcp2066 = true;
  filter->flags1192 = 2;
  EXPECT_TRUE(checkFilter(device, filter));
}

// ---------------------------------------------------------------------------
// Interface rates

struct RateCase {
  const char* text;
  bool failed;
  std::uint32_t value;  // after, starting from 3
  std::int64_t rate;    // after, starting from 42
};

TEST(QRLInterfaceRateText, ParsesOrLeavesTheRecordAsItWas) {
  const RateCase cases[] = {
      {"", true, 3, 42},
      {":5", true, 3, 42},
      {"*", true, 3, 42},
      {"*:5", false, 5, 42},
      {"*:5:900", false, 5, 900},
      {"w:7:1", false, 7, 1},
      {"*: 7 :1", false, 7, 1},
      {"*:5x:1", false, 5, 1},
      {"*:x", true, 3, 42},
      {"*:5:abc", true, 3, 42},
      {"*:5:", true, 3, 42},
      {"*:5:9x", true, 3, 42},
      {"*:-5", true, 3, 42},
      {"*:4294967295", false, 4294967295u, 42},
      {"*:4294967296", true, 3, 42},
      {"*:5:-7", false, 5, -7},
      {"*:5:-9223372036854775808", false, 5, INT64_MIN},
      {"*:5:9223372036854775808", true, 3, 42},
  };
  for (const RateCase& c : cases) {
    QRLInterfaceRate r;
    r.value1417 = 3;
    r.rate = 42;
    EXPECT_EQ(c.failed, r.fromStringEx(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(c.value, r.value1417) << '"' << c.text << '"';
    EXPECT_EQ(c.rate, r.rate) << '"' << c.text << '"';
  }
}

TEST(QRLInterfaceRateText, RoundTripAndOrder) {
  QRLInterfaceRate zero;
  zero.value1417 = 9;
  EXPECT_EQ("", zero.toString()) << "a zero rate has no text";

  QRLInterfaceRate r;
  r.value1417 = 0x80000000u;
  r.rate = -12;
  EXPECT_EQ("*:2147483648:-12", r.toString());
  QRLInterfaceRate back;
  back.fromString(r.toString());
  EXPECT_EQ(0, r.compare(back));

  QRLInterfaceRate one;
  one.value1417 = 1;
  one.rate = 900;
  EXPECT_EQ(1, r.compare(one)) << "value1417 compares unsigned";
  EXPECT_EQ(-1, one.compare(r));
  QRLInterfaceRate two;
  two.value1417 = 2;
  two.rate = 5;
  EXPECT_EQ(-1, one.compare(two)) << "value1417 first";
  two.value1417 = 1;
  EXPECT_EQ(1, one.compare(two));
}

TEST(QRLInterfaceRate, ReaderAndWriter) {
  QRLInterfaceRate r;
  r.value1417 = 0xFFFFFFFFu;
  r.rate = 1234567890123;
  TestMessage m;
  ASSERT_EQ(0, QRLInterfaceRate::Writer()(m.it(), r));
  EXPECT_EQ(std::vector<int>({1417, 1251}), childIds(m.it()));
  QRLInterfaceRate back;
  ASSERT_EQ(0, QRLInterfaceRate::Reader()(m.it(), back));
  EXPECT_EQ(0, r.compare(back));

  TestMessage empty;
  back.value1417 = 8;
  EXPECT_EQ(-1, QRLInterfaceRate::Reader()(empty.it(), back));
  EXPECT_EQ(8u, back.value1417);
}

}  // namespace
