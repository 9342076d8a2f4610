#include <QRLFunctionalityCore/QRLRole.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLAce;
using QRL::QRLCheck;
using QRL::QRLGUID;
using QRL::QRLMessageIterator;
using QRL::QRLRole;
using QRL::QRLRoleAssignment;
using QRL::QRLSID;
using QRL::QRLTask;
using qrltest::childIds;
using qrltest::CodedIterator;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;
typedef std::set<std::string> Names;

void removeChild(QRLMessageIterator& it, int id) {
  if (it.seek(id) == 0) it.deleteFromChild();
}

// ---------------------------------------------------------------------------
// Tasks and roles

TEST(Task, EmptyNameAndDescriptionAreNotWrittenAndTheReadFails) {
  QRLTask t;
  t.tasks = {"a"};
  Msg m;
  ASSERT_EQ(0, QRLTask::Writer()(m.it(), t));
  EXPECT_EQ(Ids{1999}, childIds(m.it()));
  QRLTask read;
  read.description = "kept";
  // The cursor's own code for the missing name.
  EXPECT_EQ(CodedIterator::kCode, QRLTask::Reader()(CodedIterator(m.get()), read));
  // What was read before the name stays.
  EXPECT_EQ(Names{"a"}, read.tasks);
  EXPECT_EQ("kept", read.description);
}

TEST(Task, DuplicateTaskItemsCollapseAndTheSetIsAddedTo) {
  Msg m;
  for (const char* name : {"b", "a", "b"}) m.it().putValue(name, 1999);
  m.it().putValue("t", 1026);
  QRLTask read;
  read.tasks = {"c"};
  ASSERT_EQ(0, QRLTask::Reader()(m.it(), read));
  EXPECT_EQ((Names{"a", "b", "c"}), read.tasks);
  EXPECT_EQ("t", read.name);
}

TEST(Role, HoldsItsOwnAndTheTaskPartsSideBySide) {
  QRLRole r;
  r.name = "operator";
  r.description = std::string("any\0bytes\xfe", 10);
  r.tasks = {"start", "stop"};
  r.roles = {"viewer"};
  Msg m;
  ASSERT_EQ(0, m.it().putObject(r, 1500));
  ASSERT_EQ(0, m.it().seek(1500));
  EXPECT_EQ((Ids{1859, 1999, 1999, 1496, 1026}), childIds(m.it()));
  // Nothing is stamped on the role's node.
  EXPECT_EQ("", m.it().curType());
  m.it().seekUp();

  QRLRole read;
  ASSERT_EQ(0, m.it().getObject(read, 1500));
  EXPECT_EQ(r.name, read.name);
  EXPECT_EQ(r.description, read.description);
  EXPECT_EQ(r.tasks, read.tasks);
  EXPECT_EQ(r.roles, read.roles);
}

TEST(Role, FailsOnlyWithoutName) {
  QRLRole r;
  r.name = "operator";
  r.roles = {"viewer"};
  Msg m;
  QRLRole::Writer()(m.it(), r);
  m.it().putValue("not base64 !", 1496);
  QRLRole read;
  EXPECT_EQ(0, QRLRole::Reader()(m.it(), read));
  removeChild(m.it(), 1026);
  EXPECT_EQ(CodedIterator::kCode, QRLRole::Reader()(CodedIterator(m.get()), read));
}

// ---------------------------------------------------------------------------
// Role assignments

QRLRoleAssignment assignment() {
  QRLRoleAssignment a;
  a.role = "operator";
  a.sid = QRLSID("S-1-5-32-544");
  a.guid1935 = QRLGUID(0x1122334455667788LL, 0x0102030405060708LL);
  return a;
}

TEST(RoleAssignment, RoundTripAndEveryPartRequired) {
  const QRLRoleAssignment a = assignment();
  {
    Msg m;
    ASSERT_EQ(0, QRLRoleAssignment::Writer()(m.it(), a));
    EXPECT_EQ((Ids{1859, 2071, 1935}), childIds(m.it()));
    QRLRoleAssignment read;
    ASSERT_EQ(0, QRLRoleAssignment::Reader()(m.it(), read));
    EXPECT_EQ(a.role, read.role);
    EXPECT_EQ(a.sid, read.sid);
    EXPECT_EQ(a.guid1935, read.guid1935);
  }
  for (int missing : {1859, 2071, 1935}) {
    SCOPED_TRACE(missing);
    Msg m;
    QRLRoleAssignment::Writer()(m.it(), a);
    removeChild(m.it(), missing);
    QRLRoleAssignment read;
    EXPECT_EQ(-1, QRLRoleAssignment::Reader()(m.it(), read));
    // The parts before the missing one are stored.
    EXPECT_EQ(missing == 1859 ? "" : a.role, read.role);
  }
}

// ---------------------------------------------------------------------------
// Checks and access-control entries share their shape.

template <class T>
class CheckShape : public ::testing::Test {};
typedef ::testing::Types<QRLCheck, QRLAce> CheckShapeTypes;
TYPED_TEST_SUITE(CheckShape, CheckShapeTypes);

TYPED_TEST(CheckShape, RoundTripKeepsNumberOrderAndDuplicates) {
  TypeParam c;
  c.guid1935 = QRLGUID(1, 2);
  c.numbers2082 = {3, -1, 3, 2};
  c.tasks = {"b", "a"};
  Msg m;
  ASSERT_EQ(0, typename TypeParam::Writer()(m.it(), c));
  EXPECT_EQ((Ids{1935, 2082, 2082, 2082, 2082, 1999, 1999}), childIds(m.it()));
  TypeParam read;
  ASSERT_EQ(0, typename TypeParam::Reader()(m.it(), read));
  EXPECT_EQ(c.guid1935, read.guid1935);
  EXPECT_EQ(c.numbers2082, read.numbers2082);
  EXPECT_EQ(c.tasks, read.tasks);
}

TYPED_TEST(CheckShape, WithoutListsReadsEmptyWithoutGuidFails) {
  Msg m;
  m.it().putObject(QRLGUID(1, 2), 1935);
  TypeParam read;
  EXPECT_EQ(0, typename TypeParam::Reader()(m.it(), read));
  EXPECT_TRUE(read.numbers2082.empty());
  EXPECT_TRUE(read.tasks.empty());

  Msg noGuid;
  noGuid.it().putValue(1, 2082);
  EXPECT_EQ(-1, typename TypeParam::Reader()(noGuid.it(), read));
  EXPECT_TRUE(read.numbers2082.empty());
}

// An unreadable item ends its list quietly, keeping what came before.
TYPED_TEST(CheckShape, UnreadableNumberEndsTheListQuietly) {
  Msg m;
  m.it().putObject(QRLGUID(1, 2), 1935);
  for (const char* n : {"1", "x", "3"}) m.it().putValue(n, 2082);
  m.it().putValue("t", 1999);
  TypeParam read;
  read.numbers2082 = {9};
  EXPECT_EQ(0, typename TypeParam::Reader()(m.it(), read));
  EXPECT_EQ((std::vector<int>{9, 1}), read.numbers2082);
  EXPECT_EQ(Names{"t"}, read.tasks);
}

}  // namespace
