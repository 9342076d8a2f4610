#include <QRLFunctionalityCore/QRLUser.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLDefaultMap;
using QRL::QRLGroup;
using QRL::QRLUGIDLimits;
using QRL::QRLUser;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;
typedef QRLUser::GroupNameID GroupNameID;
constexpr unsigned int kNoID = 4294967295u;

// ---------------------------------------------------------------------------
// Names and ids

TEST(NameID, WritesOnlyThePartsThatAreThere) {
  const struct {
    const char* name;
    unsigned int id;
    Ids children;
  } cases[] = {
      {"wheel", 10, {1027, 1026}}, {"", 10, {1027}}, {"wheel", kNoID, {1026}}, {"", 0, {1027}},
      {"", 4294967294u, {1027}},   {"", kNoID, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.id));
    Msg m;
    ASSERT_EQ(0, GroupNameID::Writer()(m.it(), GroupNameID(c.name, c.id)));
    EXPECT_EQ(c.children, childIds(m.it()));
    GroupNameID read;
    EXPECT_EQ(c.children.empty() ? -1 : 0, GroupNameID::Reader()(m.it(), read));
    EXPECT_EQ(c.name, read.name);
    EXPECT_EQ(c.id, read.id);
  }
}

// Reading always starts from no id; a name is only replaced by one read.
TEST(NameID, AbsentIdClearsAnEarlierOneAbsentNameKeepsIt) {
  Msg onlyName;
  onlyName.it().putValue("staff", 1026);
  GroupNameID read("old", 99);
  EXPECT_EQ(0, GroupNameID::Reader()(onlyName.it(), read));
  EXPECT_EQ(GroupNameID("staff"), read);

  Msg onlyId;
  onlyId.it().putValue(5, 1027);
  read = GroupNameID("old", 99);
  EXPECT_EQ(0, GroupNameID::Reader()(onlyId.it(), read));
  EXPECT_EQ(GroupNameID("old", 5), read);
}

TEST(NameID, AllBitsSetInTheIdElementMeansNoID) {
  for (const char* text : {"-1", "4294967295"}) {
    SCOPED_TRACE(text);
    Msg m;
    m.it().putValue(text, 1027);
    GroupNameID read;
    read.id = 5;
    EXPECT_EQ(-1, GroupNameID::Reader()(m.it(), read));
    EXPECT_FALSE(read.hasID());
    m.it().putValue("staff", 1026);
    EXPECT_EQ(0, GroupNameID::Reader()(m.it(), read));
    EXPECT_FALSE(read.hasID());
  }
}

TEST(NameID, UserIdUsesItsOwnElement) {
  QRLUser u;
  u.id = 1000;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(u, 0));
  EXPECT_EQ(0, m.it().seekPresence(1030));
  EXPECT_NE(0, m.it().seekPresence(1027));
}

// ---------------------------------------------------------------------------
// Groups

TEST(Group, RoundTripStampedAsAGroup) {
  QRLGroup g;
  g.name = "staff";
  g.id = 50;
  g.users = {"bob", "alice"};
  g.names1737 = {"x"};
  Msg m;
  ASSERT_EQ(0, m.it().putObject(g, 1500));
  ASSERT_EQ(0, m.it().seek(1500));
  EXPECT_EQ(QRLDefaultMap::typeKey(292, 154), m.it().curType());
  EXPECT_EQ((Ids{1027, 1026, 1025, 1025, 1737}), childIds(m.it()));
  m.it().seekUp();

  QRLGroup read;
  read.users = {"carol"};
  ASSERT_EQ(0, m.it().getObject(read, 1500));
  EXPECT_EQ("staff", read.name);
  EXPECT_EQ(50u, read.id);
  // Sets are added to, not replaced.
  EXPECT_EQ((std::set<std::string>{"alice", "bob", "carol"}), read.users);
  EXPECT_EQ(g.names1737, read.names1737);
}

TEST(Group, ItemWithoutTextAddsTheEmptyName) {
  Msg m;
  m.it().putValue("staff", 1026);
  m.it().putChild(1025);
  m.it().newChild(1737);
  m.it().putValue("n", 1026);
  m.it().seekUp();
  QRLGroup read;
  ASSERT_EQ(0, QRLGroup::Reader()(m.it(), read));
  EXPECT_EQ((std::set<std::string>{""}), read.users);
  EXPECT_EQ((std::set<std::string>{"n"}), read.names1737);
}

TEST(Group, WithoutNameAndIdFails) {
  Msg m;
  m.it().newChild(1025);
  m.it().putValue("bob", 1026);
  m.it().seekUp();
  QRLGroup read;
  EXPECT_EQ(-1, QRLGroup::Reader()(m.it(), read));
}

// ---------------------------------------------------------------------------
// Users

QRLUser fullUser() {
  QRLUser u;
  u.name = "alice";
  u.id = 1000;
  u.text1031 = "Alice A.";
  u.password = std::string("p\0w\xff\n=", 6);
  u.text1033 = "/home/alice";
  u.text1034 = "/bin/sh";
  u.group = GroupNameID("users", 100);
  u.groups = {GroupNameID("wheel", 10), GroupNameID("", 20), GroupNameID("audio", kNoID)};
  return u;
}

TEST(User, RoundTripStampedAsAUser) {
  const QRLUser u = fullUser();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(u, 1500));
  ASSERT_EQ(0, m.it().seek(1500));
  EXPECT_EQ(QRLDefaultMap::typeKey(292, 153), m.it().curType());
  EXPECT_EQ((Ids{1030, 1026, 1028, 1029, 1029, 1029, 1031, 1032, 1033, 1034}), childIds(m.it()));
  // The password travels as Base64, never as its own bytes.
  std::string raw;
  m.it().getValue(raw, 1032);
  EXPECT_NE(u.password, raw);
  m.it().seekUp();

  QRLUser read;
  ASSERT_EQ(0, m.it().getObject(read, 1500));
  EXPECT_EQ(u.name, read.name);
  EXPECT_EQ(u.id, read.id);
  EXPECT_EQ(u.text1031, read.text1031);
  EXPECT_EQ(u.password, read.password);
  EXPECT_EQ(u.text1033, read.text1033);
  EXPECT_EQ(u.text1034, read.text1034);
  EXPECT_EQ(u.group, read.group);
  EXPECT_EQ(u.groups, read.groups);
}

TEST(User, EmptyTextsAreLeftOutAndAnEmptyGroupIsWrittenEmpty) {
  QRLUser u;
  u.id = 0;
  Msg m;
  ASSERT_EQ(0, QRLUser::Writer()(m.it(), u));
  EXPECT_EQ((Ids{1030, 1028}), childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(1028));
  EXPECT_EQ(Ids{}, childIds(m.it()));
  m.it().seekUp();

  QRLUser read;
  read.group = GroupNameID("old", 7);
  read.password = "kept";
  ASSERT_EQ(0, QRLUser::Reader()(m.it(), read));
  EXPECT_EQ(0u, read.id);
  // The empty 1028 clears the group's id; its name stays.
  EXPECT_EQ("old", read.group.name);
  EXPECT_FALSE(read.group.hasID());
  EXPECT_EQ("kept", read.password);
}

TEST(User, GroupsItemWithNeitherPartFailsKeepingEarlierItems) {
  QRLUser u = fullUser();
  u.groups.clear();
  Msg m;
  QRLUser::Writer()(m.it(), u);
  m.it().newChild(1029);
  m.it().putValue(10, 1027);
  m.it().seekUp();
  m.it().putChild(1029);
  m.it().newChild(1029);
  m.it().putValue(30, 1027);
  m.it().seekUp();

  QRLUser read;
  EXPECT_EQ(-1, QRLUser::Reader()(m.it(), read));
  EXPECT_EQ((std::vector<GroupNameID>{GroupNameID("", 10)}), read.groups);
}

TEST(User, WithoutNameAndIdFails) {
  QRLUser u = fullUser();
  u.name.clear();
  u.id = kNoID;
  Msg m;
  QRLUser::Writer()(m.it(), u);
  QRLUser read;
  EXPECT_EQ(-1, QRLUser::Reader()(m.it(), read));
}

// ---------------------------------------------------------------------------
// Id limits

TEST(UGIDLimits, RoundTripKeepsTheBits) {
  QRLUGIDLimits l;
  l.limit1539 = 0;
  l.limit1540 = 2147483648u;
  l.limit1541 = 4294967294u;
  l.limit1542 = 4294967295u;
  Msg m;
  ASSERT_EQ(0, QRLUGIDLimits::Writer()(m.it(), l));
  EXPECT_EQ((Ids{1539, 1540, 1541, 1542}), childIds(m.it()));
  QRLUGIDLimits read;
  ASSERT_EQ(0, QRLUGIDLimits::Reader()(m.it(), read));
  EXPECT_EQ(l.limit1539, read.limit1539);
  EXPECT_EQ(l.limit1540, read.limit1540);
  EXPECT_EQ(l.limit1541, read.limit1541);
  EXPECT_EQ(l.limit1542, read.limit1542);
}

TEST(UGIDLimits, AnyMissingLimitFails) {
  const int ids[] = {1539, 1540, 1541, 1542};
  for (int missing : ids) {
    SCOPED_TRACE(missing);
    Msg m;
    for (int id : ids) {
      if (id != missing) m.it().putValue(id - 1000, id);
    }
    QRLUGIDLimits read;
    EXPECT_EQ(-1, QRLUGIDLimits::Reader()(m.it(), read));
    // The limits before the missing one are stored.
    const unsigned int got[] = {read.limit1539, read.limit1540, read.limit1541, read.limit1542};
    for (int i = 0; ids[i] < missing; ++i)
      EXPECT_EQ(static_cast<unsigned int>(ids[i] - 1000), got[i]);
  }
}

}  // namespace
