/*
 * Checks how environment statuses, listing filters, technology settings and the plain root classes
 * behave as values and as nodes of a message. A test fills a message through its iterator, runs a
 * Reader or Writer at the current node and compares child ids, stamps and fields. The position of
 * the iterator is the state to watch: a test seeks into a child before reading it and back up
 * before going on. Missing fields are treated differently by type: statuses and filters keep what
 * they had, while settings become unset.
 */
#include <QRLFunctionalityCore/QRLEnvStatus.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace {

using QRL::QRLEnvMListOptions;
using QRL::QRLEnvStatus;
using QRL::QRLGUID;
using QRL::QRLVtSettings;
using qrltest::childIds;
using qrltest::countChildren;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

const int kState = 1421;
const int kSubState = 1588;
using namespace qrltest::wire;
const int kStatus = 1192;
const int kGuid = 1897;

// The names of the predicates that hold, in a fixed order.
std::string predicatesOf(const QRLEnvStatus& s) {
  // Several predicates can hold at once, so the result is a list: state 5 gives "mounted suspended
  // existed". The texts in the case table must follow the order of the add calls below.
  std::string names;
  const auto add = [&names](bool holds, const char* name) {
    if (!holds) return;
    if (!names.empty()) names += ' ';
    names += name;
  };
  // The predicates are compared with exactly 1, so another non-zero result would not count as
  // holding; empty() is used directly as a bool.
  add(s.isAbsent() == 1, "absent");
  add(s.isDown() == 1, "down");
  add(s.isMounted() == 1, "mounted");
  add(s.isSuspended() == 1, "suspended");
  add(s.isRunning() == 1, "running");
  add(s.isRepairing() == 1, "repairing");
  add(s.isExisted() == 1, "existed");
  add(s.empty(), "empty");
  return names;
}

TEST(EnvStatus, PredicatesOverEveryState) {
  struct Case {
    int state;
    int subState;
    const char* holds;
  };
  // The sub-state matters for state 1 alone: (1, 0) is absent and empty, (1, 3) is neither. State
  // 2 satisfies no predicate, and from 3 upwards the result is the same for both sub-states.
  const Case cases[] = {
      {1, 0, "absent empty"},
      {1, 3, ""},
      {2, 0, ""},
      {2, 3, ""},
      {3, 0, "down existed"},
      {3, 3, "down existed"},
      {4, 0, "mounted existed"},
      {4, 3, "mounted existed"},
      {5, 0, "mounted suspended existed"},
      {5, 3, "mounted suspended existed"},
      {6, 0, "mounted running existed"},
      {6, 3, "mounted running existed"},
      {7, 0, "mounted repairing existed"},
      {7, 3, "mounted repairing existed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.holds, predicatesOf(QRLEnvStatus(c.state, c.subState)))
        << c.state << "," << c.subState;
  }
  EXPECT_EQ("absent empty", predicatesOf(QRLEnvStatus()));
}

TEST(EnvStatus, OrderIsByStateThenSubStateSigned) {
  const QRLEnvStatus a(2, 0);
  // The sub-state -1 sorts before 0. Compared as unsigned it would be the largest value and b < c
  // would fail.
  const QRLEnvStatus b(3, -1);
  const QRLEnvStatus c(3, 0);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b < c);
  EXPECT_TRUE(a < c);
  EXPECT_FALSE(c < b);
  EXPECT_FALSE(b < a);
  // A status must not be less than itself, since statuses are the keys of a std::set in the
  // listing filter.
  EXPECT_FALSE(c < c);
  EXPECT_TRUE(c == QRLEnvStatus(3, 0));
  EXPECT_TRUE(b != c);
}

TEST(EnvStatus, WriterLeavesOutAZeroSubStateAndStamps) {
  struct Case {
    QRLEnvStatus status;
    Ids children;
  };
  // Zero is the one sub-state left out here; a negative one such as -2 is written like a positive
  // one.
  const Case cases[] = {
      {QRLEnvStatus(6, 0), Ids{kState}},
      {QRLEnvStatus(6, 3), Ids{kState, kSubState}},
      {QRLEnvStatus(1, -2), Ids{kState, kSubState}},
  };
  for (const Case& c : cases) {
    // Folds both fields into one number for the trace: (6, 3) shows as 603 and (1, -2) as 98.
    SCOPED_TRACE(c.status.state * 100 + c.status.subState);
    Msg m;
    ASSERT_EQ(0, m.it().putObject(c.status, kStatus));
    ASSERT_EQ(0, m.it().seek(kStatus));
    EXPECT_EQ(c.children, childIds(m.it()));
    EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 118), m.it().curType());
    // State 9 has to be overwritten by the read. The sub-state starts at 0 on purpose, because the
    // first message has no 1588 and the reader keeps a missing field: any other start would fail
    // the comparison.
    QRLEnvStatus back(9, 0);
    EXPECT_EQ(0, QRLEnvStatus::Reader()(m.it(), back));
    EXPECT_TRUE(back == c.status);
  }
}

TEST(EnvStatus, ReaderKeepsWhatIsMissingOrUnreadable) {
  struct Case {
    const char* name;
    const char* state;     // null: absent
    const char* subState;  // null: absent
    QRLEnvStatus after;
  };
  // The fields are read independently of each other. In the last row "running" is no number, so
  // state 5 stays, yet the sub-state still becomes 1 and the reader returns 0.
  const Case cases[] = {
      {"empty node", nullptr, nullptr, QRLEnvStatus(5, 2)},
      {"state only", "6", nullptr, QRLEnvStatus(6, 2)},
      {"sub-state only", nullptr, "0", QRLEnvStatus(5, 0)},
      {"text state", "running", "1", QRLEnvStatus(5, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    if (c.state != nullptr) {
      // The numbers are stored as text, so these rows also show that the reader converts "6" into
      // the integer 6.
      ASSERT_EQ(0, m.it().putValue(std::string(c.state), kState));
    }
    if (c.subState != nullptr) {
      ASSERT_EQ(0, m.it().putValue(std::string(c.subState), kSubState));
    }
    // Both fields start non-zero and differ from the values sent, so a kept field can be told from
    // one that was read or reset.
    QRLEnvStatus s(5, 2);
    EXPECT_EQ(0, QRLEnvStatus::Reader()(m.it(), s));
    EXPECT_TRUE(s == c.after) << s.state << "," << s.subState;
  }
}

// ---------------------------------------------------------------------------
// Listing filter

TEST(EnvMListOptions, UnsetOptionsWriteNothingAndReadNothing) {
  const QRLEnvMListOptions unset;
  EXPECT_EQ(QRLEnvMListOptions::COUNT_UNSET, unset.count);
  Msg m;
  EXPECT_EQ(0, QRLEnvMListOptions::Writer()(m.it(), unset));
  EXPECT_EQ(Ids(), childIds(m.it()));

  QRLEnvMListOptions o;
  // Every field gets a value first, as reading the empty node must leave them alone; with a fresh
  // object a reset would go unnoticed.
  o.count = 4;
  o.type = "ct";
  o.statuses.insert(QRLEnvStatus(6, 0));
  EXPECT_EQ(0, QRLEnvMListOptions::Reader()(m.it(), o));
  EXPECT_EQ(4u, o.count);
  EXPECT_EQ("ct", o.type);
  EXPECT_EQ(1u, o.statuses.size());
}

TEST(EnvMListOptions, RoundTripsWithStampedStatusesInSetOrder) {
  QRLEnvMListOptions written;
  // One below the largest 32-bit value and above the signed range, so the count has to pass
  // through the message without losing its top bit.
  written.count = 0xFFFFFFFEu;
  written.type = "vm";
  // Listed out of order. The set sorts them to (3, -1), (3, 2), (6, 0), and the nodes are written
  // in that order.
  written.statuses = {QRLEnvStatus(6, 0), QRLEnvStatus(3, 2), QRLEnvStatus(3, -1)};
  Msg m;
  ASSERT_EQ(0, QRLEnvMListOptions::Writer()(m.it(), written));
  EXPECT_EQ((Ids{kCount, kType, kStatus, kStatus, kStatus}), childIds(m.it()));

  // The first item is the smallest status, stamped as a status.
  ASSERT_EQ(0, m.it().firstChild(kStatus));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 118), m.it().curType());
  int state = 0;
  int subState = 0;
  EXPECT_EQ(0, m.it().getValue(state, kState));
  EXPECT_EQ(0, m.it().getValue(subState, kSubState));
  EXPECT_EQ(3, state);
  EXPECT_EQ(-1, subState);
  // The filter reader expects to stand at the node that holds the list, not inside one of its
  // items.
  m.it().seekUp();

  QRLEnvMListOptions back;
  EXPECT_EQ(0, QRLEnvMListOptions::Reader()(m.it(), back));
  EXPECT_EQ(written.count, back.count);
  EXPECT_EQ(written.type, back.type);
  EXPECT_EQ(written.statuses, back.statuses);
}

TEST(EnvMListOptions, ReaderAddsStatusesAndAcceptsSignedCounts) {
  Msg m;
  // A signed -1 has the same 32 bits as COUNT_UNSET, so reading it replaces the 7 with the unset
  // value.
  ASSERT_EQ(0, m.it().putValue(-1, kCount));
  // Two equal items (4, 0) fall together in the set. With the item that has no state and the (7,
  // 0) present beforehand, four candidates give three entries.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, m.it().newChild(kStatus));
    ASSERT_EQ(0, m.it().putValue(4, kState));
    ASSERT_EQ(0, m.it().seekUp());
  }
  // An item without 1421 is the starting status (1, 0).
  ASSERT_EQ(0, m.it().newChild(kStatus));
  ASSERT_EQ(0, m.it().seekUp());

  QRLEnvMListOptions o;
  o.count = 7;
  o.statuses.insert(QRLEnvStatus(7, 0));
  EXPECT_EQ(0, QRLEnvMListOptions::Reader()(m.it(), o));
  EXPECT_EQ(QRLEnvMListOptions::COUNT_UNSET, o.count);
  EXPECT_EQ((std::set<QRLEnvStatus>{QRLEnvStatus(1, 0), QRLEnvStatus(4, 0), QRLEnvStatus(7, 0)}),
            o.statuses);

  // A count no 32 bits hold leaves the field alone.
  Msg big;
  // This is 2 to the power of 32, one more than an unsigned 32-bit field can hold. The reader
  // still returns 0, and the count keeps the value from the read before.
  ASSERT_EQ(0, big.it().putValueLongLong(0x100000000LL, kCount));
  EXPECT_EQ(0, QRLEnvMListOptions::Reader()(big.it(), o));
  EXPECT_EQ(QRLEnvMListOptions::COUNT_UNSET, o.count);
}

// ---------------------------------------------------------------------------
// Technology settings and the empty roots

TEST(VtSettings, FieldsAreSetExactlyWhenRead) {
  QRLVtSettings s;
  // Both fields are set first because the reader has to clear them: an empty node means unset
  // here, not unchanged as for a status.
  s.guid = QRLGUID(1, 2);
  s.description = std::string("kvm");
  Msg empty;
  EXPECT_EQ(0, QRLVtSettings::Reader()(empty.it(), s));
  EXPECT_FALSE(s.guid.isSet());
  EXPECT_FALSE(s.description.isSet());

  Msg bad;
  ASSERT_EQ(0, bad.it().putValue(std::string("no id"), kGuid));
  // A text that is no id does not fail the read; the field just ends up unset.
  EXPECT_EQ(0, QRLVtSettings::Reader()(bad.it(), s));
  EXPECT_FALSE(s.guid.isSet());
}

TEST(VtSettings, RoundTripsAndReplacesAnEarlierId) {
  QRLVtSettings written;
  written.guid = QRLGUID(3, 4);
  written.description = std::string("hypervisor");
  Msg m;
  ASSERT_EQ(0, m.it().putObject(written, 50));
  ASSERT_EQ(0, m.it().seek(50));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 152), m.it().curType());
  written.guid = QRLGUID(5, 6);
  // Writes a second time into the same node. The id has to replace the earlier 1897 child, so the
  // count stays at 1 and a reader cannot meet the old value.
  ASSERT_EQ(0, QRLVtSettings::Writer()(m.it(), written));
  EXPECT_EQ(1, countChildren(m.it(), kGuid));

  QRLVtSettings back;
  EXPECT_EQ(0, QRLVtSettings::Reader()(m.it(), back));
  EXPECT_TRUE(back.guid == written.guid);
  EXPECT_TRUE(back.description == written.description);

  Msg none;
  // Unset fields produce no children, which matches the reader: what is missing comes back as
  // unset.
  EXPECT_EQ(0, QRLVtSettings::Writer()(none.it(), QRLVtSettings()));
  EXPECT_EQ(Ids(), childIds(none.it()));
}

// A node stamped with a type nothing registers is read as the plain root
// through the root's own registry, and the root writes only its stamp.
template <class Root>
void expectPlainRootIsTheDefault(int typeId) {
  typedef QRL::QRLDerivedParserFactory<Root> Registry;
  SCOPED_TRACE(typeid(Root).name());
  // Checked first because the read below depends on it: a stamp without a factory of its own falls
  // to the default factory of this root.
  ASSERT_NE(nullptr, Registry::defaultFactory());

  Msg m;
  ASSERT_EQ(0, m.it().newChild(60));
  m.it().setComplexType(292, 9998);
  boost::shared_ptr<Root> read;
  ASSERT_EQ(0, QRL::QRLReaderDerived<Root>(true)(m.it(), read));
  ASSERT_TRUE(read);
  // The exact class is compared; a derived class would fit the pointer as well and hide a wrong
  // default.
  EXPECT_EQ(typeid(Root), typeid(*read));

  Msg out;
  ASSERT_EQ(0, out.it().newChild(60));
  EXPECT_EQ(0, QRL::QRLWriterDerived<Root>()(out.it(), read));
  // The node was created without a stamp of this root, so the type found here comes from the
  // writer.
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, typeId), out.it().curType());
  EXPECT_EQ(Ids(), childIds(out.it()));
}

TEST(EnvRoots, EachRootIsTheDefaultOfItsRegistry) {
  // The number is the second half of the stamp, the first being 292. An ASSERT that fails inside
  // the helper returns from the helper alone, so the roots after it are still checked.
  expectPlainRootIsTheDefault<QRL::QRLVtInfo>(151);
  expectPlainRootIsTheDefault<QRL::QRLLogOptions>(311);
  expectPlainRootIsTheDefault<QRL::QRLNativeConfig>(309);
  expectPlainRootIsTheDefault<QRLVtSettings>(152);
}

}  // namespace
