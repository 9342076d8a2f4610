#include <QRLCommon/QRLIP.h>
#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLManagementNodeBase.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLRecordTestSupport.h"
#include "QRLTestMessage.h"

namespace {

using QRL::QRLDefaultMap;
using QRL::QRLHNLookupInfoType;
using QRL::QRLOS;
using QRL::ScopedLogCapture;
using qrltest::childIds;
using qrltest::countChildren;
using qrltest::FailingIterator;
using qrltest::TestMessage;

typedef std::vector<int> Ids;

QRLHNLookupInfoType host() {
  QRLHNLookupInfoType info;
  info.address = QRL::strToIp("10.1.2.3");
  info.hostname = "node-7.example";
  info.os = QRLOS(nullptr, "Debian", "12", nullptr);
  return info;
}

std::string textAt(const QRL::QRLMessageIterator& it, int id) {
  std::string text;
  EXPECT_EQ(0, it.getValue(text, id)) << id;
  return text;
}

TEST(QRLHNLookupInfoType, RoundTrip) {
  EXPECT_EQ(0u, QRLHNLookupInfoType().address);
  const QRLHNLookupInfoType info = host();
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(info, 1500));
  ASSERT_EQ(0, m.it().seek(1500));
  EXPECT_EQ("", m.it().curType()) << "the record's own node carries no stamp";
  EXPECT_EQ(Ids({1261, 1072, 1277}), childIds(m.it()));
  EXPECT_EQ("10.1.2.3", textAt(m.it(), 1072));
  ASSERT_EQ(0, m.it().seek(1277));
  EXPECT_EQ(QRLDefaultMap::typeKey(292, 117), m.it().curType());
  m.it().seekUp();
  m.it().seekUp();

  ScopedLogCapture capture;
  QRLHNLookupInfoType back;
  ASSERT_EQ(0, m.it().getObject(back, 1500));
  EXPECT_EQ(info.address, back.address);
  EXPECT_EQ("node-7.example", back.hostname);
  EXPECT_EQ(0, QRL::compareOS(info.os, back.os));
  EXPECT_TRUE(back.os.version.isSet());
  EXPECT_FALSE(back.os.platform.isSet());
  EXPECT_TRUE(capture.records().empty());
}

// The Reader goes 1072, 1261, 1277 and stops at the first element it cannot
// read: what came before is stored, what comes after keeps its old value,
// and one fixed line is logged.
TEST(QRLHNLookupInfoType, MissingElementLogsOnceAndFails) {
  const struct {
    int missing;
    bool addressRead;
    bool hostnameRead;
  } cases[] = {{1072, false, false}, {1261, true, false}, {1277, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    TestMessage m;
    ASSERT_EQ(0, QRLHNLookupInfoType::Writer()(m.it(), host()));
    ASSERT_EQ(0, m.it().seek(c.missing));
    ASSERT_EQ(0, m.it().deleteFromChild());

    QRLHNLookupInfoType read;
    read.address = 7;
    read.hostname = "old";
    read.os = QRLOS(nullptr, "old", nullptr, nullptr);
    ScopedLogCapture capture;
    EXPECT_EQ(-1, QRLHNLookupInfoType::Reader()(m.it(), read));
    EXPECT_EQ(c.addressRead ? host().address : 7u, read.address);
    EXPECT_EQ(c.hostnameRead ? "node-7.example" : "old", read.hostname);
    EXPECT_EQ("old", read.os.name.get());
    EXPECT_FALSE(read.os.version.isSet());
    EXPECT_NE(0, m.it().seekUp()) << "the cursor is back on the record's node";

    const std::vector<QRL::LogRecord> records = capture.records();
    ASSERT_EQ(1u, records.size());
    const QRL::LogRecord& r = records[0];
    EXPECT_EQ("QRLFunctionalityCore", r.module);
    EXPECT_EQ("QRLManagementNodeBase.cpp", r.file);
    EXPECT_EQ("QRL::QRLHNLookupInfoType::Reader::operator ()", r.function);
    EXPECT_FALSE(r.hasLevel);
    EXPECT_EQ("Required configuration parameters are not set", r.text);
  }

  // An OS child without its required name fails the same way.
  TestMessage m;
  QRLHNLookupInfoType info = host();
  info.os.name.setIsSet(false);
  ASSERT_EQ(0, QRLHNLookupInfoType::Writer()(m.it(), info));
  ASSERT_EQ(0, m.it().seek(1277));
  ASSERT_EQ(0, m.it().seek(1026));
  ASSERT_EQ(0, m.it().deleteFromChild());
  m.it().seekUp();
  ScopedLogCapture capture;
  QRLHNLookupInfoType read;
  EXPECT_EQ(-1, QRLHNLookupInfoType::Reader()(m.it(), read));
  EXPECT_EQ(1u, capture.records().size());
}

// A failed put does not stop the Writer, and it still reports 0.
TEST(QRLHNLookupInfoType, WriterGoesOnPastAFailedPut) {
  const struct {
    int failId;
    Ids written;
  } cases[] = {{1261, {1072, 1277}}, {1072, {1261, 1277}}, {1277, {1261, 1072}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failId);
    TestMessage m;
    FailingIterator it(m.get(), c.failId);
    EXPECT_EQ(0, QRLHNLookupInfoType::Writer()(it, host()));
    EXPECT_EQ(c.written, childIds(it));
  }
}

// Writing onto a node that already holds a record replaces its address and
// OS children rather than adding second ones.
TEST(QRLHNLookupInfoType, WriterReplacesAddressAndOSChildren) {
  TestMessage m;
  ASSERT_EQ(0, QRLHNLookupInfoType::Writer()(m.it(), host()));
  QRLHNLookupInfoType other = host();
  other.address = QRL::strToIp("192.168.0.9");
  other.os = QRLOS(nullptr, "Alpine", nullptr, nullptr);
  ASSERT_EQ(0, QRLHNLookupInfoType::Writer()(m.it(), other));
  EXPECT_EQ(1, countChildren(m.it(), 1072));
  EXPECT_EQ(1, countChildren(m.it(), 1277));
  QRLHNLookupInfoType back;
  ASSERT_EQ(0, QRLHNLookupInfoType::Reader()(m.it(), back));
  EXPECT_EQ(other.address, back.address);
  EXPECT_EQ("Alpine", back.os.name.get());
}

}  // namespace
