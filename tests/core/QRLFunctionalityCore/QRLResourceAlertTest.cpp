#include <QRLFunctionalityCore/QRLEvent.h>
#include <QRLFunctionalityCore/QRLResourceAlert.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLVocTestSupport.h"

namespace {

using QRL::QRLAlertData;
using QRL::QRLEID;
using QRL::QRLGUID;
using QRL::QRLInfo;
using QRL::QRLResourceAlertData;
using QRL::QRLServerGroupAlertData;
using QRL::QRLVocMap;
using Msg = qrltest::TestMessage;

const int kNode = 40;
const QRLEID kEnv(QRLGUID(5, 6));

// -2: no map; -1: a parameter without "value_type"; 0 or 1: that value.
boost::shared_ptr<QRLVocMap> mapWith(int valueType) {
  if (valueType == -2) return {};
  QRL::QRLMessage* msg = QRL::QRLMsgFactory::createNew();
  qrltest::addMapItem(msg, "A", "1", {qrltest::parameter("cpu", {}, valueType)});
  return boost::make_shared<QRLVocMap>(msg);
}

// A resource node with the values as texts ("" for none).
void writeNode(Msg& m, const char* cur, const char* hard, const char* soft) {
  QRLResourceAlertData a;
  a.eid = kEnv;
  a.className = "cls";
  a.resourceId = "cpu";
  ASSERT_EQ(0, m.it().newChild(kNode));
  ASSERT_EQ(0, QRLAlertData::Writer()(m.it(), a));
  ASSERT_EQ(0, m.it().putValue(a.className, 1094));
  ASSERT_EQ(0, m.it().putValue(a.resourceId, 1906));
  ASSERT_EQ(0, m.it().putValue(cur, 1065));
  ASSERT_EQ(0, m.it().putValue(hard, 1067));
  if (*soft != '\0') {
    ASSERT_EQ(0, m.it().putValue(soft, 1066));
  }
  m.it().seekUp();
}

TEST(ResourceAlert, ValueFormFollowsTheVocabulary) {
  struct Case {
    const char* name;
    int valueType;
    const char *cur, *hard, *soft;
    int result;
    bool isInteger;
    double current;  // compared as the form read
  };
  const Case cases[] = {
      {"integer type", 1, "15", "20", "", 0, true, 15},
      {"integer type, double text", 1, "1.5", "20", "", -1, true, 0},
      {"double type", 0, "1.5", "20", "", 0, false, 1.5},
      {"double type, whole text", 0, "15", "20", "", 0, false, 15},
      {"no value_type", -1, "15", "20", "", 0, true, 15},
      {"no map", -2, "15", "20", "", 0, true, 15},
      {"no map, double", -2, "1.5", "20", "", 0, false, 1.5},
      {"no map, smallest integer", -2, "-9223372036854775808", "0", "", 0, true,
       -9223372036854775808.0},
      {"no map, mixed", -2, "15", "20.5", "", 0, false, 15},
      {"no map, double soft limit", -2, "15", "20", "17.5", 0, false, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    writeNode(m, c.cur, c.hard, c.soft);
    const auto map = mapWith(c.valueType);
    QRLResourceAlertData a;
    ASSERT_EQ(0, m.it().seek(kNode));
    EXPECT_EQ(c.result, QRLResourceAlertData::Reader(map)(m.it(), a));
    m.it().seekUp();
    if (c.result != 0) continue;
    EXPECT_EQ(c.isInteger, a.isInteger);
    EXPECT_EQ(c.current, a.isInteger ? static_cast<double>(a.current.i) : a.current.d);
    EXPECT_EQ(*c.soft != '\0', a.softLimitSet);

    // The writer with the same map writes the same form back.
    Msg back;
    ASSERT_EQ(0, back.it().newChild(kNode));
    ASSERT_EQ(0, QRLResourceAlertData::Writer(map)(back.it(), a));
    QRLResourceAlertData again;
    ASSERT_EQ(0, QRLResourceAlertData::Reader(map)(back.it(), again));
    EXPECT_EQ(a.isInteger, again.isInteger);
    EXPECT_EQ(c.current, again.isInteger ? static_cast<double>(again.current.i) : again.current.d);
  }
}

TEST(ResourceAlert, DoubleValuesSurviveAnEventThroughTheRegistry) {
  auto alert = boost::make_shared<QRLResourceAlertData>();
  alert->className = "cls";
  alert->resourceId = "cpu";
  alert->isInteger = false;
  alert->current.d = 1.5;
  alert->hardLimit.d = 2.0;
  QRL::QRLEvent e;
  e.data = alert;
  Msg m;
  ASSERT_EQ(0, m.it().newChild(1612));
  ASSERT_EQ(0, QRL::QRLEvent::Writer()(m.it(), e));
  QRL::QRLEvent read;
  ASSERT_EQ(0, QRL::QRLEvent::Reader()(m.it(), read));
  const auto* got = dynamic_cast<const QRLResourceAlertData*>(read.data.get());
  ASSERT_NE(nullptr, got);
  EXPECT_FALSE(got->isInteger);
  EXPECT_EQ(1.5, got->current.d);
  EXPECT_EQ(2.0, got->hardLimit.d);
}

TEST(ResourceAlert, RequiredElementsFailTheRead) {
  for (const int missing : {1094, 1906, 1065, 1067}) {
    SCOPED_TRACE(missing);
    Msg m;
    writeNode(m, "1", "2", "");
    ASSERT_EQ(0, m.it().seek(kNode));
    ASSERT_EQ(0, m.it().seek(missing));
    ASSERT_EQ(0, m.it().deleteFromChild());
    QRLResourceAlertData a;
    EXPECT_EQ(-1, QRLResourceAlertData::Reader()(m.it(), a));
  }
}

boost::shared_ptr<QRLResourceAlertData> resource(const char* instance) {
  auto a = boost::make_shared<QRLResourceAlertData>();
  a->eid = kEnv;
  a->className = "cls";
  a->resourceId = "cpu";
  if (instance != nullptr) a->instance = std::string(instance);
  return a;
}

TEST(ResourceAlert, InstancesMatchEquallyOrThroughAnyInstance) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  const Case cases[] = {
      {nullptr, nullptr, true},        {"x", "x", true},
      {"ANY_INSTANCE", "x", true},     {"x", "ANY_INSTANCE", true},
      {nullptr, "ANY_INSTANCE", true}, {"x", "y", false},
      {nullptr, "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "unset") + " / " + (c.b ? c.b : "unset"));
    const auto a = resource(c.a);
    const auto b = resource(c.b);
    b->current.i = 99;  // values never count
    EXPECT_EQ(c.same, a->compareID(b));
    EXPECT_EQ(c.same, *a == *b);
  }
  const auto a = resource(nullptr);
  EXPECT_FALSE(a->compareID(boost::make_shared<QRLServerGroupAlertData>()));
  EXPECT_FALSE(a->compareID({}));
  auto otherEnv = resource(nullptr);
  otherEnv->eid = QRLEID(QRLGUID(1, 1));
  EXPECT_FALSE(a->compareID(otherEnv));
}

TEST(ResourceAlert, InfoTextNamesTheValues) {
  auto a = resource(nullptr);
  a->current.i = 15;
  a->hardLimit.i = 20;
  QRLInfo info;
  a->toInfo(info);
  EXPECT_EQ(
      "Resource %id% %type% alert on environment %env% current value: %cur% soft limit: %soft% "
      "hard limit: %hard%",
      info.message);
  const std::string plain = info.toString();
  EXPECT_NE(std::string::npos, plain.find("cpu")) << plain;
  EXPECT_NE(std::string::npos, plain.find("current value: 15 soft limit:  hard limit: 20"))
      << plain;

  a->softLimitSet = true;
  a->softLimit.i = 17;
  a->toInfo(info);
  EXPECT_NE(std::string::npos, info.toString().find("soft limit: 17 ")) << info.toString();

  a->isInteger = false;
  a->current.d = 1.5;
  a->softLimit.d = 0.1;
  a->hardLimit.d = 20;
  a->toInfo(info);
  EXPECT_NE(std::string::npos,
            info.toString().find("current value: 1.5 soft limit: 0.1 hard limit: 20"))
      << info.toString();
}

TEST(ServerGroupAlert, RoundTripInfoAndComparisons) {
  QRLServerGroupAlertData w;
  w.eid = kEnv;
  w.type = QRLAlertData::RED;
  w.reason = "down";
  w.code = 7;
  w.subsystem = "db";
  Msg m;
  ASSERT_EQ(0, m.it().newChild(kNode));
  ASSERT_EQ(0, QRLServerGroupAlertData::Writer()(m.it(), w));
  auto r = boost::make_shared<QRLServerGroupAlertData>();
  ASSERT_EQ(0, QRLServerGroupAlertData::Reader()(m.it(), *r));
  EXPECT_EQ("down", r->reason);
  EXPECT_EQ(7, r->code);
  EXPECT_EQ("db", r->subsystem);

  r->type = QRLAlertData::GREEN;
  EXPECT_TRUE(w.compareData(r)) << "the alert type does not count";
  EXPECT_TRUE(w.compareID(r));
  EXPECT_FALSE(w == *r);
  EXPECT_FALSE(w.compareData(resource(nullptr)));
  EXPECT_FALSE(w.compareID({}));

  QRLInfo info;
  w.toInfo(info);
  EXPECT_NE(std::string::npos, info.toString().find(kEnv.toString())) << info.toString();
  EXPECT_NE(std::string::npos, info.toString().find("[code 7]")) << info.toString();
}

TEST(ResourceAlert, SubscriptionsAddBothTargets) {
  Msg m;
  EXPECT_EQ(0, resource(nullptr)->addSubscriptionName(m.get()));
  EXPECT_EQ(0, QRLServerGroupAlertData().addSubscriptionName(m.get()));
  EXPECT_EQ((std::vector<std::string>{"alerts_subscription", "resource_alerts_subscription",
                                      "server_group_alerts_subscription"}),
            m.get()->getTargets());
  EXPECT_EQ(-1, QRLResourceAlertData::addSubscription(*resource(nullptr), nullptr));
}

}  // namespace
