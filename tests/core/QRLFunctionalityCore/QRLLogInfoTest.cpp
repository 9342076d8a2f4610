// Log classes, log query parameters (the span's mask and stamp, the class
// list's partial reads) and log infos.

#include <QRLFunctionalityCore/QRLLogInfo.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

using QRL::QRLLogClass;
using QRL::QRLLogInfo;
using QRL::QRLLogParameters;
using QRL::QRLTimeInterval;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

using namespace qrltest::wire;
constexpr int kValue = 1089;
// The largest signed 32-bit value marks an open end: an interval that ends exactly here gets no
// end element.
constexpr std::int64_t kOpen = 2147483647;

QRL::QRLEID someEid() {
  QRL::QRLEID eid;
  // A non-fatal check, because the fatal ASSERT macros can be used only in functions that return
  // void.
  EXPECT_EQ(0, eid.fromString("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
  return eid;
}

TEST(LogRecords, ParametersWriteTheSpanEndsByMaskAndAlwaysStampTheNode) {
  const struct {
    std::int64_t start, end;
    // Bit 1 stands for a start other than 0 and bit 2 for an end other than kOpen. The last case
    // adds 2^32 to both marks: the low 32 bits are still 0 and 2147483647, so a comparison cut to
    // 32 bits would give mask 0 where 3 is expected.
    int mask;
    std::vector<int> ids;  // children written, in order
  } cases[] = {
      {0, kOpen, 0, {kEid}},
      {0, 100, 2, {kEid, kEnd}},
      {5, kOpen, 1, {kEid, kStart}},
      {5, 100, 3, {kEid, kStart, kEnd}},
      // Both tests compare all 64 bits.
      {std::int64_t(1) << 32, kOpen + (std::int64_t(1) << 32), 3, {kEid, kStart, kEnd}},
  };
  for (const auto& c : cases) {
    TestMessage m;
    QRLLogParameters p;
    p.eid = someEid();
    p.interval = QRLTimeInterval(c.start, c.end, 0);
    // A value of 0 is not written, which is why kValue is missing from the expected ids; the round
    // trip below uses 7 and does find it.
    p.value = 0;
    EXPECT_EQ(0, QRLLogParameters::Writer()(m.it(), p));
    EXPECT_EQ(c.ids, childIds(m.it())) << c.start << " " << c.end;
    EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 130), m.it().curType());
    EXPECT_EQ(c.mask, QRL::makeTimeIntervalWriter(p.interval).m_mask);
  }
}

TEST(LogRecords, ParametersRoundTripAndAppendClassesUpToTheFirstBadOne) {
  TestMessage m;
  QRLLogParameters p;
  p.eid = someEid();
  // The zone has no child of its own in the id list below, yet 130 has to come back with the
  // interval.
  p.interval = QRLTimeInterval(10, 20, 130);
  p.value = 7;
  p.classes = {{"cpu", "", ""}, {"disk", "sda", "reads"}};
  ASSERT_EQ(0, QRLLogParameters::Writer()(m.it(), p));
  EXPECT_EQ((std::vector<int>{kEid, kStart, kEnd, kValue, kClass, kClass}), childIds(m.it()));

  QRLLogParameters back;
  // The reader adds to the list it is given and does not clear it: one kept entry and two read
  // ones make three.
  back.classes = {{"kept", "", ""}};
  ASSERT_EQ(0, QRLLogParameters::Reader()(m.it(), back));
  EXPECT_EQ(p.eid, back.eid);
  EXPECT_EQ(10, back.interval.startTime);
  EXPECT_EQ(20, back.interval.endTime);
  EXPECT_EQ(130, back.interval.zone);
  EXPECT_EQ(7, back.value);
  ASSERT_EQ(3u, back.classes.size());
  EXPECT_EQ("kept", back.classes[0].name);
  EXPECT_EQ("disk", back.classes[2].name);
  EXPECT_EQ("sda", back.classes[2].instance);
  EXPECT_EQ("reads", back.classes[2].counter);

  // Three classes, the second without its name: one entry is read.
  TestMessage bad;
  ASSERT_EQ(0, bad.it().putObject(p.eid, kEid));
  // A null entry stands for a class node that gets an instance but no name.
  const char* names[] = {"a", nullptr, "c"};
  for (const char* name : names) {
    ASSERT_EQ(0, bad.it().newChild(kClass));
    if (name)
      bad.it().putValue(std::string(name), kName);
    else
      bad.it().putValue(std::string("x"), kInstance);
    bad.it().seekUp();
  }
  QRLLogParameters partial;
  partial.classes = {{"old", "", ""}};
  // A bad class ends the list but does not fail the read. "a" is added after "old", the nameless
  // node stops the loop, and "c" is never reached, which leaves two entries.
  EXPECT_EQ(0, QRLLogParameters::Reader()(bad.it(), partial));
  ASSERT_EQ(2u, partial.classes.size());
  EXPECT_EQ("a", partial.classes[1].name);
}

TEST(LogRecords, MissingRequiredElementsFailTheRead) {
  TestMessage noEid;
  noEid.it().putValue(3, kValue);
  QRLLogParameters p;
  EXPECT_EQ(-1, QRLLogParameters::Reader()(noEid.it(), p));

  TestMessage noName;
  noName.it().newChild(kClass);
  // The class node exists and has content, but not the required name, so the failure happens
  // inside the nested node.
  noName.it().putValue(std::string("x"), kCounter);
  noName.it().seekUp();
  noName.it().putValue(1, kValue);
  QRLLogInfo info;
  EXPECT_EQ(-1, QRLLogInfo::Reader()(noName.it(), info));
  // kValue is a child of the record and not of the class, so finding it proves that the failed
  // read stepped out of kClass again.
  EXPECT_TRUE(noName.it().seekPresence(kValue) == 0) << "back on the record's node";

  TestMessage noValue;
  noValue.it().newChild(kClass);
  noValue.it().putValue(std::string("cpu"), kName);
  noValue.it().seekUp();
  EXPECT_EQ(-1, QRLLogInfo::Reader()(noValue.it(), info));

  TestMessage noClass;
  noClass.it().putValue(1, kValue);
  EXPECT_EQ(-1, QRLLogInfo::Reader()(noClass.it(), info));
  // The same message also serves the class reader directly: its node holds a value but no name.
  QRLLogClass c;
  EXPECT_EQ(-1, QRLLogClass::Reader()(noClass.it(), c));
}

TEST(LogRecords, InfoRoundTripAndClassWritesOnlyNonEmptyParts) {
  TestMessage m;
  ASSERT_EQ(0, QRLLogInfo::Writer()(m.it(), QRLLogInfo{"cpu", -4}));
  EXPECT_EQ((std::vector<int>{kClass, kValue}), childIds(m.it()));
  QRLLogInfo back;
  ASSERT_EQ(0, QRLLogInfo::Reader()(m.it(), back));
  EXPECT_EQ("cpu", back.className);
  EXPECT_EQ(-4, back.value);

  TestMessage c;
  // Empty instance and counter texts leave no element behind, so the name is the only child.
  ASSERT_EQ(0, QRLLogClass::Writer()(c.it(), QRLLogClass{"cpu", "", ""}));
  EXPECT_EQ(std::vector<int>{kName}, childIds(c.it()));
}

}  // namespace
