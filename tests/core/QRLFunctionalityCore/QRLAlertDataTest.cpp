#include <QRLFunctionalityCore/QRLAlertData.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace {

using QRL::QRLAlertData;
using QRL::QRLEID;
using QRL::QRLGUID;
using QRL::QRLInfo;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

using namespace qrltest::wire;

QRLAlertData alert(int type, const QRLEID& eid) {
  QRLAlertData a;
  a.type = static_cast<QRLAlertData::AlertType>(type);
  a.eid = eid;
  return a;
}

const QRLEID kEnvA(QRLGUID(5, 6));
const QRLEID kEnvB(QRLGUID(7, 8));

TEST(AlertData, DefaultRoundTripsAndStaysEqual) {
  const QRLAlertData written;
  EXPECT_EQ(QRLAlertData::GREEN, written.type);
  EXPECT_EQ(QRLEID::EID_INVALID, written.eid);

  Msg m;
  ASSERT_EQ(0, m.it().putObject(written, 30));
  ASSERT_EQ(0, m.it().seek(30));
  EXPECT_EQ((Ids{kEid, kType}), childIds(m.it())) << "environment id first, then the type";
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 140), m.it().curType());
  m.it().seekUp();

  auto read = boost::make_shared<QRLAlertData>(alert(QRLAlertData::RED, kEnvA));
  ASSERT_EQ(0, m.it().getObject(*read, 30));
  EXPECT_TRUE(written == *read);
  EXPECT_TRUE(written.compareID(read));
  EXPECT_TRUE(written.compareData(read));
}

TEST(AlertData, ComparisonsLookAtTheirOwnField) {
  struct Case {
    const char* name;
    QRLAlertData a;
    boost::shared_ptr<QRLAlertData> b;
    bool equal, sameID, sameData;
  };
  const Case cases[] = {
      {"same type, other environment", alert(2, kEnvA),
       boost::make_shared<QRLAlertData>(alert(2, kEnvB)), true, false, true},
      {"other type, same environment", alert(1, kEnvA),
       boost::make_shared<QRLAlertData>(alert(3, kEnvA)), false, true, false},
      {"empty pointer", alert(0, QRLEID()), boost::shared_ptr<QRLAlertData>(), true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.b) {
      EXPECT_EQ(c.equal, c.a == *c.b);
    }
    EXPECT_EQ(c.sameID, c.a.compareID(c.b));
    EXPECT_EQ(c.sameData, c.a.compareData(c.b));
  }
}

// Each node is read into a yellow alert about kEnvB.
TEST(AlertData, ReaderRefusesBadTypesAndMissingParts) {
  struct Case {
    const char* name;
    const char* type;  // null: no 1007
    const char* eid;   // null: no 1866
    int result;
    QRLAlertData::AlertType typeAfter;
  };
  const std::string envA = kEnvA.toString();
  const Case cases[] = {
      {"black", "3", envA.c_str(), 0, QRLAlertData::BLACK},
      {"green", "0", envA.c_str(), 0, QRLAlertData::GREEN},
      {"type 4", "4", envA.c_str(), -1, QRLAlertData::YELLOW},
      {"type -1", "-1", envA.c_str(), -1, QRLAlertData::YELLOW},
      {"type as text", "red", envA.c_str(), -1, QRLAlertData::YELLOW},
      {"no type", nullptr, envA.c_str(), -1, QRLAlertData::YELLOW},
      {"no environment", "2", nullptr, -1, QRLAlertData::RED},
      {"bad environment", "2", "not-an-id", -1, QRLAlertData::RED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    if (c.type != nullptr) {
      ASSERT_EQ(0, m.it().putValue(std::string(c.type), kType));
    }
    if (c.eid != nullptr) {
      ASSERT_EQ(0, m.it().putValue(std::string(c.eid), kEid));
    }
    QRLAlertData a = alert(QRLAlertData::YELLOW, kEnvB);
    EXPECT_EQ(c.result, QRLAlertData::Reader()(m.it(), a));
    EXPECT_EQ(c.typeAfter, a.type);
    EXPECT_EQ(c.result == 0 ? kEnvA : kEnvB, a.eid);
  }
}

TEST(AlertData, WriterReplacesEarlierChildren) {
  Msg m;
  ASSERT_EQ(0, QRLAlertData::Writer()(m.it(), alert(1, kEnvA)));
  ASSERT_EQ(0, QRLAlertData::Writer()(m.it(), alert(3, kEnvB)));
  EXPECT_EQ((Ids{kEid, kType}), childIds(m.it()));
  QRLAlertData back;
  ASSERT_EQ(0, QRLAlertData::Reader()(m.it(), back));
  EXPECT_EQ(QRLAlertData::BLACK, back.type);
  EXPECT_EQ(kEnvB, back.eid);
}

TEST(AlertData, ToInfoNamesTheSeverityWithinTheTable) {
  struct Case {
    int type;
    const char* text;
  };
  // 7 and -1 lie outside the table: their number, never a read past it.
  const Case cases[] = {{0, "green"}, {1, "yellow"}, {2, "red"},
                        {3, "black"}, {7, "7"},      {-1, "-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    QRLInfo info("%type% on %env%", "alert", false);
    info.addParameter(QRLInfo("old", "type", false));
    info.addParameter(QRLInfo("older", "type", false));
    info.addParameter(QRLInfo("host", "other", false));
    alert(c.type, kEnvA).toInfo(info);

    EXPECT_EQ(1u, info.getParameters().count("type"));
    const QRLInfo* type = info.getParameter("type");
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(c.text, type->message);
    EXPECT_TRUE(type->translate);
    ASSERT_NE(nullptr, info.getParameter("other"));
    EXPECT_EQ("host", info.getParameter("other")->message);
    EXPECT_EQ("%type% on %env%", info.message);
  }
}

TEST(AlertData, SubscriptionIsTheAlertsOne) {
  EXPECT_EQ("alerts_subscription", QRLAlertData::subscriptionName);
  Msg m;
  QRLAlertData a;
  EXPECT_EQ(0, a.addSubscriptionName(m.get()));
  EXPECT_EQ(std::vector<std::string>{"alerts_subscription"}, m.get()->getTargets());
  EXPECT_EQ(-1, QRLAlertData::addSubscription(a, nullptr));
}

}  // namespace
