// Top-statistics keys (flags, id list, span stamp) and results in both
// value kinds, with the partial read of a bad entry.

#include <QRLFunctionalityCore/QRLTopData.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

using QRL::QRLTopData;
using QRL::QRLTopEntry;
using QRL::QRLTopInfo;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

using namespace qrltest::wire;
constexpr int kTotal = 1040;
constexpr int kSort = 1378;
constexpr int kAux = 1346;
constexpr int kEids = 1899;
constexpr int kEntry = 1179;

QRL::QRLEID eidOf(const char* text) {
  QRL::QRLEID eid;
  EXPECT_EQ(0, eid.fromString(text));
  return eid;
}

TEST(TopRecords, InfoWritesFlagsAndListOnlyWhenSetAndReadAssignsFlagsAlways) {
  QRLTopInfo info;
  info.interval = QRL::QRLTimeInterval(0, 2147483647, 0);
  info.parameterId = "cpu.load";
  TestMessage bare;
  ASSERT_EQ(0, QRLTopInfo::Writer()(bare.it(), info));
  EXPECT_EQ(std::vector<int>{kParameter}, childIds(bare.it()));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 130), bare.it().curType());

  QRLTopInfo stale;
  stale.sortFlag = stale.auxFlag = true;
  stale.eids.insert(eidOf("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
  ASSERT_EQ(0, QRLTopInfo::Reader()(bare.it(), stale));
  EXPECT_FALSE(stale.sortFlag);
  EXPECT_FALSE(stale.auxFlag);
  EXPECT_EQ(1u, stale.eids.size()) << "no 1899: the list stays";
  EXPECT_EQ("cpu.load", stale.parameterId);

  info.interval = QRL::QRLTimeInterval(5, 9, 0);
  info.sortFlag = info.auxFlag = true;
  info.eids.insert(eidOf("{01234567-89ab-cdef-0123-456789abcdef}"));
  TestMessage full;
  ASSERT_EQ(0, QRLTopInfo::Writer()(full.it(), info));
  EXPECT_EQ((std::vector<int>{1063, 1064, kParameter, kSort, kAux, kEids}), childIds(full.it()));
  QRLTopInfo back;
  ASSERT_EQ(0, QRLTopInfo::Reader()(full.it(), back));
  EXPECT_TRUE(back.sortFlag);
  EXPECT_TRUE(back.auxFlag);
  EXPECT_EQ(info.eids.size(), back.eids.size());
  EXPECT_EQ(5, back.interval.startTime);

  TestMessage noParameter;
  noParameter.it().putChild(kSort);
  EXPECT_EQ(-1, QRLTopInfo::Reader()(noParameter.it(), back));

  EXPECT_TRUE(QRL::isEmptyList(QRL::QRLEIDList()));
  EXPECT_FALSE(QRL::isEmptyList(info.eids));
}

TEST(TopRecords, ReaderFlagChoosesTheValueKind) {
  const struct {
    const char* text;
    bool hasFlag, flag;
    int result;
    bool isInteger;
    long long asInt;
    double asDouble;
  } cases[] = {
      {"15", false, false, 0, true, 15, 0},
      {"15", true, true, 0, true, 15, 0},
      {"15", true, false, 0, false, 0, 15.0},
      {"1.5", true, false, 0, false, 0, 1.5},
  };
  for (const auto& c : cases) {
    TestMessage m;
    m.it().newChild(kEntry);
    m.it().putObject(eidOf("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"), kEid);
    m.it().putValue(std::string(c.text), kValue);
    m.it().seekUp();
    m.it().putValue(std::string(c.text), kTotal);
    QRLTopData data;
    data.isInteger = !c.isInteger;
    const QRLTopData::Reader reader = c.hasFlag ? QRLTopData::Reader(c.flag) : QRLTopData::Reader();
    ASSERT_EQ(c.result, reader(m.it(), data)) << c.text;
    EXPECT_EQ(c.isInteger, data.isInteger) << c.text;
    ASSERT_EQ(1u, data.entries.size());
    if (c.isInteger) {
      EXPECT_EQ(c.asInt, data.total.getInt());
      EXPECT_EQ(c.asInt, data.entries[0].getInt());
    } else {
      EXPECT_DOUBLE_EQ(c.asDouble, data.total.getDouble());
      EXPECT_DOUBLE_EQ(c.asDouble, data.entries[0].getDouble());
    }
  }
}

TEST(TopRecords, DataRoundTripsAndABadEntryKeepsTheOnesBefore) {
  QRLTopData data;
  data.isInteger = false;
  QRLTopEntry e;
  e.eid = eidOf("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}");
  e.setDouble(2.25);
  data.entries = {e, e};
  data.total.setDouble(4.5);
  TestMessage m;
  ASSERT_EQ(0, QRLTopData::Writer()(m.it(), data));
  EXPECT_EQ((std::vector<int>{kEntry, kEntry, kTotal}), childIds(m.it()));
  QRLTopData back;
  ASSERT_EQ(0, QRLTopData::Reader(false)(m.it(), back));
  ASSERT_EQ(2u, back.entries.size());
  EXPECT_EQ(e.eid, back.entries[1].eid);
  EXPECT_DOUBLE_EQ(2.25, back.entries[1].getDouble());
  EXPECT_DOUBLE_EQ(4.5, back.total.getDouble());

  TestMessage empty;
  ASSERT_EQ(0, QRLTopData::Writer()(empty.it(), QRLTopData()));
  EXPECT_EQ(std::vector<int>{kTotal}, childIds(empty.it()));

  // The second entry lacks its environment id.
  TestMessage bad;
  for (int i = 0; i < 2; ++i) {
    bad.it().newChild(kEntry);
    if (i == 0) bad.it().putObject(e.eid, kEid);
    bad.it().putValueLongLong(3, kValue);
    bad.it().seekUp();
  }
  bad.it().putValueLongLong(9, kTotal);
  QRLTopData partial;
  partial.isInteger = false;
  partial.total.setInt(-1);
  EXPECT_EQ(-1, QRLTopData::Reader()(bad.it(), partial));
  ASSERT_EQ(1u, partial.entries.size());
  EXPECT_EQ(3, partial.entries[0].getInt());
  EXPECT_FALSE(partial.isInteger) << "untouched after a bad entry";
  EXPECT_EQ(-1, partial.total.getInt());

  // Without 1040 the iterator's own code comes back, isInteger already set.
  TestMessage noTotal;
  QRLTopData d;
  d.isInteger = false;
  EXPECT_NE(0, QRLTopData::Reader()(noTotal.it(), d));
  EXPECT_TRUE(d.isInteger);
}

}  // namespace
