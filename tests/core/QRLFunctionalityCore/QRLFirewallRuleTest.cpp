#include <QRLFunctionalityCore/QRLFirewallRule.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLFirewallRule;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

typedef std::vector<int> Ids;
constexpr int kRule = 1300;  // any element to hold a rule

QRLFirewallRule fullRule() {
  QRLFirewallRule r;
  r.name = "web";
  r.text1195 = QRLFirewallRule::PT_TCP;
  r.text1196 = QRLFirewallRule::CT_INPUT;
  r.text1197 = QRLFirewallRule::PL_ACCEPT;
  r.flag1198 = true;
  r.address1199.address = "10.0.0.0";
  r.address1199.mask = "255.0.0.0";
  r.address1200.address = "192.168.1.7";
  r.ports1201 = QRLFirewallRule::PortRange(1000, 2000);
  r.ports1202 = QRLFirewallRule::PortRange(443, -1);
  r.text1203 = "eth0";
  r.text1204 = "comment";
  return r;
}

// The ids under child `id` of the current node.
Ids idsInside(const QRL::QRLMessageIterator& it, int id) {
  if (it.seek(id) != 0) return Ids{-1};
  const Ids ids = childIds(it);
  it.seekUp();
  return ids;
}

TEST(FirewallRule, ConstantsHoldTheFilterWords) {
  const std::vector<std::string> words = {QRLFirewallRule::PT_TCP,     QRLFirewallRule::PT_UDP,
                                          QRLFirewallRule::CT_INPUT,   QRLFirewallRule::CT_OUTPUT,
                                          QRLFirewallRule::CT_FORWARD, QRLFirewallRule::PL_ACCEPT,
                                          QRLFirewallRule::PL_DROP,    QRLFirewallRule::PL_REJECT};
  EXPECT_EQ((std::vector<std::string>{"tcp", "udp", "INPUT", "OUTPUT", "FORWARD", "ACCEPT", "DROP",
                                      "REJECT"}),
            words);
}

TEST(FirewallRule, RoundTripsEveryFieldAndStampsOnlyTheAddresses) {
  const QRLFirewallRule written = fullRule();
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(written, kRule));
  ASSERT_EQ(0, m.it().seek(kRule));
  EXPECT_EQ("", m.it().curType()) << "the rule itself is not stamped";
  EXPECT_EQ((Ids{1026, 1195, 1196, 1197, 1198, 1199, 1200, 1201, 1202, 1203, 1204}),
            childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(1199));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 132), m.it().curType());
  m.it().seekUp();
  ASSERT_EQ(0, m.it().seek(1201));
  EXPECT_EQ("", m.it().curType());
  m.it().seekUp();
  m.it().seekUp();

  QRLFirewallRule read;
  ASSERT_EQ(0, m.it().getObject(read, kRule));
  EXPECT_TRUE(read == written);
  EXPECT_FALSE(read != written);
}

TEST(FirewallRule, EqualityComparesEveryFieldExactly) {
  typedef std::function<void(QRLFirewallRule&)> Change;
  const std::vector<std::pair<const char*, Change> > changes = {
      {"name case", [](QRLFirewallRule& r) { r.name = "Web"; }},
      {"1195 case", [](QRLFirewallRule& r) { r.text1195 = "TCP"; }},
      {"1196", [](QRLFirewallRule& r) { r.text1196 = "OUTPUT"; }},
      {"1197 case", [](QRLFirewallRule& r) { r.text1197 = "accept"; }},
      {"flag", [](QRLFirewallRule& r) { r.flag1198 = false; }},
      {"1199 mask", [](QRLFirewallRule& r) { r.address1199.mask = "255.255.0.0"; }},
      {"1200 address", [](QRLFirewallRule& r) { r.address1200.address = "192.168.1.8"; }},
      {"1201 second", [](QRLFirewallRule& r) { r.ports1201.second = 2001; }},
      {"1202 first", [](QRLFirewallRule& r) { r.ports1202.first = 444; }},
      {"1203", [](QRLFirewallRule& r) { r.text1203 = "eth1"; }},
      {"1204 case", [](QRLFirewallRule& r) { r.text1204 = "Comment"; }},
  };
  for (const auto& change : changes) {
    QRLFirewallRule other = fullRule();
    change.second(other);
    EXPECT_FALSE(other == fullRule()) << change.first;
    EXPECT_TRUE(other != fullRule()) << change.first;
  }
}

TEST(FirewallRule, AnEmptyRuleWritesNameRequiredTextAndFlagAndReadsBack) {
  // 1195 goes out even when empty: the Reader requires it.
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(QRLFirewallRule(), kRule));
  EXPECT_EQ((Ids{1026, 1195, 1198}), idsInside(m.it(), kRule));
  ASSERT_EQ(0, m.it().seek(kRule));
  int flag = 7;
  ASSERT_EQ(0, m.it().getValue(flag, 1198));
  EXPECT_EQ(0, flag) << "false is written as 0, not left out";
  m.it().seekUp();

  QRLFirewallRule read = fullRule();
  read.text1195 = "udp";
  ASSERT_EQ(0, m.it().getObject(read, kRule));
  EXPECT_EQ("", read.name);
  EXPECT_EQ("", read.text1195);
  EXPECT_FALSE(read.flag1198);
  // Absent elements leave their fields as they were.
  EXPECT_EQ("INPUT", read.text1196);
  EXPECT_EQ("10.0.0.0", read.address1199.address);
  EXPECT_EQ(QRLFirewallRule::PortRange(1000, 2000), read.ports1201);
  EXPECT_EQ("comment", read.text1204);
}

struct AddressCase {
  std::string address;
  std::string mask;
  std::string text;  // with the separator '/'
  Ids written;       // under 1199; {-1}: not written
};

TEST(FirewallRule, AddressTextAndForm) {
  const AddressCase cases[] = {
      {"10.0.0.0", "255.0.0.0", "10.0.0.0/255.0.0.0", {1068, 1069}},
      {"10.0.0.1", "", "10.0.0.1", {1068}},
      {"", "255.0.0.0", "", {-1}},
      {"", "", "", {-1}},
  };
  for (const AddressCase& c : cases) {
    QRLFirewallRule rule;
    rule.address1199.address = c.address;
    rule.address1199.mask = c.mask;
    EXPECT_EQ(c.text, rule.address1199.toString('/')) << c.address << " " << c.mask;

    TestMessage m;
    ASSERT_EQ(0, m.it().putObject(rule, kRule));
    ASSERT_EQ(0, m.it().seek(kRule));
    EXPECT_EQ(c.written, idsInside(m.it(), 1199)) << c.address << " " << c.mask;
  }
}

struct PortCase {
  int first;
  int second;
  std::string text;  // with the separator ':'
  Ids written;       // under 1201; {-1}: not written
};

TEST(FirewallRule, PortRangeTextAndForm) {
  const PortCase cases[] = {
      {1000, 2000, "1000:2000", {1193, 1194}},
      {80, -1, "80", {1193}},
      {-1, 443, "", {-1}},
      {-1, -1, "", {-1}},
      {0, 0, "0:0", {1193, 1194}},
      {-5, 7, "-5:7", {1193, 1194}},
  };
  for (const PortCase& c : cases) {
    const std::string what = std::to_string(c.first) + "," + std::to_string(c.second);
    QRLFirewallRule rule;
    rule.ports1201 = QRLFirewallRule::PortRange(c.first, c.second);
    EXPECT_EQ(c.text, rule.ports1201.toString(':')) << what;

    TestMessage m;
    ASSERT_EQ(0, m.it().putObject(rule, kRule));
    ASSERT_EQ(0, m.it().seek(kRule));
    EXPECT_EQ(c.written, idsInside(m.it(), 1201)) << what;
    m.it().seekUp();
    if (c.written == Ids{-1}) continue;
    QRLFirewallRule read;
    ASSERT_EQ(0, m.it().getObject(read, kRule)) << what;
    EXPECT_EQ(rule.ports1201, read.ports1201) << what;
  }
}

// A rule node with name and 1195, plus what the case adds.
struct BadCase {
  const char* what;
  std::function<void(QRL::QRLMessageIterator&)> build;
};

TEST(FirewallRule, ReaderFailures) {
  const BadCase cases[] = {
      {"no 1026", [](QRL::QRLMessageIterator& it) { it.putValue("tcp", 1195); }},
      {"no 1195", [](QRL::QRLMessageIterator& it) { it.putValue("r", 1026); }},
      {"address without 1068",
       [](QRL::QRLMessageIterator& it) {
         it.putValue("r", 1026);
         it.putValue("tcp", 1195);
         it.newChild(1199);
         it.putValue("255.0.0.0", 1069);
         it.seekUp();
       }},
      {"second address without 1068",
       [](QRL::QRLMessageIterator& it) {
         it.putValue("r", 1026);
         it.putValue("tcp", 1195);
         it.putChild(1200);
       }},
      {"range with only 1194",
       [](QRL::QRLMessageIterator& it) {
         it.putValue("r", 1026);
         it.putValue("tcp", 1195);
         it.newChild(1201);
         it.putValue(443, 1194);
         it.seekUp();
       }},
      {"range whose 1193 is no number",
       [](QRL::QRLMessageIterator& it) {
         it.putValue("r", 1026);
         it.putValue("tcp", 1195);
         it.newChild(1202);
         it.putValue("http", 1193);
         it.seekUp();
       }},
  };
  for (const BadCase& c : cases) {
    TestMessage m;
    ASSERT_EQ(0, m.it().newChild(kRule));
    c.build(m.it());
    m.it().seekRoot();
    QRLFirewallRule read;
    EXPECT_EQ(-1, m.it().getObject(read, kRule)) << c.what;
  }
}

}  // namespace
