#include <QRLFunctionalityCore/QRLSystemInfo.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "QRLRecordTestSupport.h"
#include "QRLTestMessage.h"

using namespace QRL;
using qrltest::childIds;
using qrltest::TestMessage;

namespace {

// A cursor on which a text that reads "unreadable" fails to read, and that
// records the namespace set on each node.
class TestIterator : public QRLBinaryIterator {
 public:
  using QRLBinaryIterator::getValue;
  explicit TestIterator(QRLMessage* msg) : QRLBinaryIterator(msg) {}

  int getValue(std::string& s, int id) const override {
    std::string text;
    if (QRLBinaryIterator::getValue(text, id) != 0 || text == "unreadable") return -1;
    s = text;
    return 0;
  }
  int setNamespace(int nsId) override {
    namespaces.push_back(std::make_pair(QRLDefaultMap::findElemName(curName()), nsId));
    return QRLBinaryIterator::setNamespace(nsId);
  }

  std::vector<std::pair<int, int> > namespaces;  // element id, namespace
};

// ---------------------------------------------------------------------------
// Two-form counters

TEST(QRLStatsForms, DefaultsAndTheElementsOfEachForm) {
  const QRLStats stats;
  EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), stats.value1061);
  EXPECT_EQ(0, stats.value1040 + stats.value1060 + stats.value1062 + stats.value1065);
  const QRLLoadAvg1 load;
  EXPECT_EQ(1e6, load.value1061);
  EXPECT_EQ(0.0, load.value1060 + load.value1062 + load.value1065);

  struct Case {
    bool single;
    std::vector<int> ids;
  };
  for (const Case& c : {Case{true, {1040, 1065}}, Case{false, {1040, 1060, 1061, 1062}}}) {
    TestMessage m;
    ASSERT_EQ(0, QRLStats::Writer(c.single)(m.it(), stats));
    EXPECT_EQ(c.ids, childIds(m.it())) << c.single;
    QRLStats back;
    back.value1061 = 5;
    ASSERT_EQ(0, QRLStats::Reader(c.single)(m.it(), back));
    EXPECT_EQ(c.single ? 5 : stats.value1061, back.value1061) << "read only in its form";

    TestMessage l;
    ASSERT_EQ(0, QRLLoadAvg1::Writer(c.single)(l.it(), load));
    std::vector<int> loadIds(c.ids.begin() + 1, c.ids.end());
    EXPECT_EQ(loadIds, childIds(l.it())) << c.single;
  }
}

TEST(QRLStatsForms, AMissingThreeFormValueFailsStatsButNotALoadSample) {
  TestMessage m;
  m.it().putValueLongLong(1, 1040);
  m.it().putValueLongLong(2, 1060);
  m.it().putValueLongLong(3, 1062);

  QRLStats stats;
  EXPECT_EQ(-1, QRLStats::Reader(false)(m.it(), stats));
  EXPECT_EQ(2, stats.value1060) << "the values before the missing one are read";

  QRLLoadAvg1 load;
  EXPECT_EQ(0, QRLLoadAvg1::Reader(false)(m.it(), load));
  EXPECT_EQ(2.0, load.value1060);
  EXPECT_EQ(1e6, load.value1061);
  EXPECT_EQ(3.0, load.value1062);
  EXPECT_EQ(-1, QRLLoadAvg1::Reader(true)(m.it(), load)) << "the single form needs 1065";
}

TEST(QRLLoadAvg, EachSampleTakesTheFormOfItsFunctor) {
  QRLLoadAvg avg;
  avg.sample1041.value1065 = 0.5;
  avg.sample1042.value1060 = 1.5;
  avg.sample1043.value1062 = 2.5;
  for (bool single : {true, false}) {
    TestMessage m;
    ASSERT_EQ(0, QRLLoadAvg::Writer(single)(m.it(), avg));
    EXPECT_EQ(std::vector<int>({1041, 1042, 1043}), childIds(m.it()));
    QRLLoadAvg back;
    ASSERT_EQ(0, QRLLoadAvg::Reader(single)(m.it(), back));
    EXPECT_EQ(single ? 0.5 : 0.0, back.sample1041.value1065);
    EXPECT_EQ(single ? 0.0 : 1.5, back.sample1042.value1060);
    EXPECT_EQ(single ? 0.0 : 2.5, back.sample1043.value1062);
  }
  TestMessage m;
  ASSERT_EQ(0, QRLLoadAvg::Writer(false)(m.it(), avg));
  QRLLoadAvg back;
  EXPECT_EQ(-1, QRLLoadAvg::Reader(true)(m.it(), back)) << "no 1065 in the samples";
}

TEST(QRLCounters, RequiredAndOptionalCounters) {
  // A transfer pair needs 1055 only.
  TestMessage only1055;
  only1055.it().putValueLongLong(9, 1055);
  QRLNetTransferStat pair;
  EXPECT_EQ(0, QRLNetTransferStat::Reader()(only1055.it(), pair));
  EXPECT_EQ(9, pair.value1055);
  TestMessage only1056;
  only1056.it().putValueLongLong(9, 1056);
  EXPECT_EQ(-1, QRLNetTransferStat::Reader()(only1056.it(), pair));

  // The CPU and usage counters round trip and each one is required.
  QRLCPULoad cpu;
  cpu.value1044 = 1;
  cpu.value1025 = 2;
  cpu.value1045 = 3;
  cpu.value1046 = 4;
  TestMessage m;
  ASSERT_EQ(0, QRLCPULoad::Writer()(m.it(), cpu));
  EXPECT_EQ(std::vector<int>({1044, 1025, 1045, 1046}), childIds(m.it()));
  QRLCPULoad back;
  ASSERT_EQ(0, QRLCPULoad::Reader()(m.it(), back));
  EXPECT_EQ(4, back.value1046);
  ASSERT_EQ(0, m.it().seek(1045));
  ASSERT_EQ(0, m.it().deleteFromChild());
  EXPECT_EQ(-1, QRLCPULoad::Reader()(m.it(), back));
}

// ---------------------------------------------------------------------------
// Network records

TEST(QRLNetInterface, FlagBits) {
  struct Case {
    int flags;
    bool loopback;
    bool arpable;
  };
  for (const Case& c :
       {Case{0, false, true}, Case{1, true, true}, Case{2, false, false}, Case{3, true, false}}) {
    QRLNetInterface i;
    i.flags = c.flags;
    EXPECT_EQ(c.loopback, i.isLoopback()) << c.flags;
    EXPECT_EQ(c.arpable, i.isArpable()) << c.flags;
  }
}

TEST(QRLNetInterface, RoundTripsStampedAndAppendsItsTexts) {
  QRLNetInterface i;
  i.name = "eth0";
  i.transfer.stat1054.value1055 = 10;
  i.transfer.stat1057.value1056 = 20;
  i.list1072 = {"a", "b"};
  i.flags = 3;
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(i, 1250));
  ASSERT_EQ(0, m.it().seek(1250));
  EXPECT_EQ(QRLDefaultMap::typeKey(292, 136), m.it().curType());
  EXPECT_EQ(std::vector<int>({1026, 1071, 1072, 1072, 1712}), childIds(m.it()));

  QRLNetInterface back;
  back.list1072 = {"old"};
  ASSERT_EQ(0, QRLNetInterface::Reader()(m.it(), back));
  EXPECT_EQ("eth0", back.name);
  EXPECT_EQ(10, back.transfer.stat1054.value1055);
  EXPECT_EQ(20, back.transfer.stat1057.value1056);
  EXPECT_EQ(std::vector<std::string>({"old", "a", "b"}), back.list1072);
  EXPECT_EQ(3, back.flags);

  // A transfer child that is present but does not read fails the read.
  ASSERT_EQ(0, m.it().seek(1071));
  ASSERT_EQ(0, m.it().seek(1054));
  ASSERT_EQ(0, m.it().seek(1055));
  ASSERT_EQ(0, m.it().deleteFromChild());
  m.it().seekUp();
  m.it().seekUp();
  EXPECT_EQ(-1, QRLNetInterface::Reader()(m.it(), back));
}

TEST(QRLNetwork, AnInterfaceThatDoesNotReadIsDroppedWithoutFailing) {
  QRLNetwork n;
  n.hostname = "host";
  n.text1282 = "t";
  n.nameservers = {"10.0.0.2", "10.0.0.1"};
  n.interfaces.resize(2);
  n.interfaces[0].name = "lo";
  n.interfaces[1].name = "eth0";
  TestMessage m;
  ASSERT_EQ(0, QRLNetwork::Writer()(m.it(), n));
  EXPECT_EQ(std::vector<int>({1261, 1282, 1281, 1281, 1250, 1250}), childIds(m.it()));

  QRLNetwork back;
  ASSERT_EQ(0, QRLNetwork::Reader()(m.it(), back));
  EXPECT_EQ(n.nameservers, back.nameservers);
  ASSERT_EQ(2u, back.interfaces.size());

  // The second interface loses its name.
  ASSERT_EQ(0, m.it().firstChild(1250));
  ASSERT_EQ(0, m.it().nextSibling(1250));
  ASSERT_EQ(0, m.it().seek(1026));
  ASSERT_EQ(0, m.it().deleteFromChild());
  m.it().seekUp();
  QRLNetwork partial;
  EXPECT_EQ(0, QRLNetwork::Reader()(m.it(), partial));
  ASSERT_EQ(1u, partial.interfaces.size());
  EXPECT_EQ("lo", partial.interfaces[0].name);

  ASSERT_EQ(0, m.it().seek(1261));
  ASSERT_EQ(0, m.it().deleteFromChild());
  EXPECT_EQ(-1, QRLNetwork::Reader()(m.it(), partial)) << "the host name is required";
}

// ---------------------------------------------------------------------------
// Disk records

QRLDiskPartition partition(const std::string& name) {
  QRLDiskPartition p;
  p.name = name;
  p.text1297 = "fs";
  p.text1298 = "mount";
  p.value1299 = 7;
  p.usage1300.value1058 = 100;
  p.usage1301.value1059 = 200;
  return p;
}

TEST(QRLDiskPartition, WritesInItsOrderAndReplacesTheTextList) {
  QRLDiskPartition p = partition("sda1");
  p.list1804 = {"x", "y"};
  TestMessage m;
  ASSERT_EQ(0, QRLDiskPartition::Writer()(m.it(), p));
  EXPECT_EQ(std::vector<int>({1026, 1297, 1299, 1298, 1804, 1804, 1300, 1301}), childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(1300));
  EXPECT_EQ(QRLDefaultMap::typeKey(292, 144), m.it().curType());
  m.it().seekUp();

  QRLDiskPartition back;
  back.list1804 = {"stale", "entries", "here"};
  ASSERT_EQ(0, QRLDiskPartition::Reader()(m.it(), back));
  EXPECT_EQ(std::vector<std::string>({"x", "y"}), back.list1804);
  EXPECT_EQ(7, back.value1299);
  EXPECT_EQ("mount", back.text1298);
  EXPECT_EQ(100, back.usage1300.value1058);
  EXPECT_EQ(200, back.usage1301.value1059);
}

TEST(QRLDiskPartition, AnUnreadableItemEndsTheListInsteadOfRepeatingTheOneBefore) {
  QRLDiskPartition p = partition("sda1");
  p.list1804 = {"first", "unreadable", "third"};
  TestMessage m;
  TestIterator it(m.get());
  ASSERT_EQ(0, QRLDiskPartition::Writer()(it, p));
  QRLDiskPartition back;
  ASSERT_EQ(0, QRLDiskPartition::Reader()(it, back));
  EXPECT_EQ(std::vector<std::string>({"first"}), back.list1804);
}

TEST(QRLDisk, APartitionThatDoesNotReadFailsTheDiskAndTheOnesBeforeStay) {
  QRLDisk d;
  d.partitions = {partition("sda1"), partition("sda2")};
  TestMessage m;
  ASSERT_EQ(0, QRLDisk::Writer()(m.it(), d));
  QRLDisk back;
  ASSERT_EQ(0, QRLDisk::Reader()(m.it(), back));
  ASSERT_EQ(2u, back.partitions.size());
  EXPECT_EQ("sda2", back.partitions[1].name);

  ASSERT_EQ(0, m.it().firstChild(1115));
  ASSERT_EQ(0, m.it().nextSibling(1115));
  ASSERT_EQ(0, m.it().seek(1297));
  ASSERT_EQ(0, m.it().deleteFromChild());
  m.it().seekRoot();
  QRLDisk partial;
  EXPECT_EQ(-1, QRLDisk::Reader()(m.it(), partial));
  ASSERT_EQ(1u, partial.partitions.size());
  EXPECT_EQ("sda1", partial.partitions[0].name);

  TestMessage empty;
  EXPECT_EQ(0, QRLDisk::Reader()(empty.it(), partial)) << "no partition is no failure";
}

// ---------------------------------------------------------------------------
// System information

QRLSystemInfo systemInfo() {
  QRLSystemInfo s;
  s.architecture = "x86_64";
  s.os = QRLOS(nullptr, "Linux", "6.1", nullptr);
  s.value1047 = 47;
  s.name = "box";
  s.value1048 = 48;
  s.value2122 = 22;
  s.value2123 = 23;
  s.value1049 = 49;
  s.text1050 = "fifty";
  s.text1051 = "fifty-one";
  s.value1052 = 52;
  s.usage1078.value1040 = 78;
  s.usage1079.value1040 = 79;
  return s;
}

TEST(QRLSystemInfo, TheBlockLivesInItsOwnChildInNamespace292) {
  const QRLSystemInfo s = systemInfo();
  TestMessage m;
  TestIterator it(m.get());
  ASSERT_EQ(0, QRLSystemInfo::Writer()(it, s));
  EXPECT_EQ(std::vector<int>({1276, 1277, 1229, 1078, 1079}), childIds(it));
  EXPECT_EQ((std::vector<std::pair<int, int> >{{1229, 292}}), it.namespaces);
  ASSERT_EQ(0, it.seek(1229));
  EXPECT_EQ(std::vector<int>({1049, 1052, 1047, 1050, 1048, 2122, 2123, 1026, 1051}), childIds(it));
  EXPECT_EQ("", it.curType()) << "namespace only, no type";
  it.seekUp();

  QRLSystemInfo back;
  ASSERT_EQ(0, QRLSystemInfo::Reader()(it, back));
  EXPECT_EQ("x86_64", back.architecture);
  EXPECT_EQ("Linux", back.os.name.get());
  EXPECT_EQ(47, back.value1047);
  EXPECT_EQ("box", back.name);
  EXPECT_EQ(22, back.value2122);
  EXPECT_EQ("fifty-one", back.text1051);
  EXPECT_EQ(52, back.value1052);
  EXPECT_EQ(78, back.usage1078.value1040);
  EXPECT_EQ(79, back.usage1079.value1040);
}

TEST(QRLSystemInfo, ABlockThatCannotBeMadeFailsWithoutWritingIntoTheNode) {
  TestMessage m;
  qrltest::FailingIterator it(m.get(), 1229);
  EXPECT_EQ(-1, QRLSystemInfo::Writer()(it, systemInfo()));
  EXPECT_EQ(std::vector<int>({1276, 1277}), childIds(it));
  EXPECT_NE(0, it.seekUp()) << "the cursor stays on the record's node";
}

TEST(QRLSystemInfo, BlockValuesDirectlyUnderTheNodeDoNotRead) {
  const QRLSystemInfo s = systemInfo();
  TestMessage m;
  QRLMessageIterator& it = m.it();
  it.putValue(s.architecture, 1276);
  ASSERT_EQ(0, it.putObject(s.os, 1277));
  for (int id : {1047, 1048, 2122, 2123, 1049, 1052}) it.putValue(1, id);
  for (int id : {1026, 1050, 1051}) it.putValue("t", id);
  ASSERT_EQ(0, it.putObject(s.usage1078, 1078));
  ASSERT_EQ(0, it.putObject(s.usage1079, 1079));
  QRLSystemInfo back;
  EXPECT_EQ(-1, QRLSystemInfo::Reader()(it, back));
}

// ---------------------------------------------------------------------------
// Date and time zone

TEST(QRLDate, AtLeastOneOfTimeAndText) {
  struct Case {
    const char* what;
    std::int64_t time;
    std::string text;
    int writeResult;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"neither", 0, "", -1, {}},
      {"text only", 0, "yesterday", 0, {2007}},
      {"time only", 1700000000, "", 0, {1004}},
      {"both", 1700000000, "then", 0, {1004, 2007}},
  };
  for (const Case& c : cases) {
    QRLDate d;
    d.time = c.time;
    d.text2007 = c.text;
    TestMessage m;
    EXPECT_EQ(c.writeResult, QRLDate::Writer()(m.it(), d)) << c.what;
    EXPECT_EQ(c.ids, childIds(m.it())) << c.what;
    QRLDate back;
    EXPECT_EQ(c.writeResult, QRLDate::Reader()(m.it(), back)) << c.what;
    EXPECT_EQ(c.time, back.time) << c.what;
    EXPECT_EQ(c.text, back.text2007) << c.what;
  }
  // A record that holds a time already reads an empty node successfully.
  TestMessage empty;
  QRLDate held;
  held.time = 5;
  EXPECT_EQ(0, QRLDate::Reader()(empty.it(), held));
}

TEST(QRLTimeZone, BothFieldsAreRequired) {
  QRLTimeZone z;
  z.name = "CET";
  z.text1788 = "+01:00";
  TestMessage m;
  ASSERT_EQ(0, QRLTimeZone::Writer()(m.it(), z));
  QRLTimeZone back;
  ASSERT_EQ(0, QRLTimeZone::Reader()(m.it(), back));
  EXPECT_EQ("+01:00", back.text1788);
  ASSERT_EQ(0, m.it().seek(1788));
  ASSERT_EQ(0, m.it().deleteFromChild());
  EXPECT_EQ(-1, QRLTimeZone::Reader()(m.it(), back));
}

}  // namespace
