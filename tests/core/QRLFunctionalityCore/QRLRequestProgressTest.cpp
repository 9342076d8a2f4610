#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLRequestProgress.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLEID;
using QRL::QRLGUID;
using QRL::QRLRequestProgressData;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

const int kNode = 1175;

// A progress node holding the given request id and parent (empty: absent).
void writeNode(Msg& m, const std::string& request, const std::string& parent) {
  QRLRequestProgressData d("working");
  d.requestID = request;
  d.parentRequestID = parent;
  ASSERT_EQ(0, m.it().newChild(kNode));
  ASSERT_EQ(0, QRLRequestProgressData::Writer()(m.it(), d));
  m.it().seekUp();
}

int readNode(const Msg& m, QRLRequestProgressData& d) {
  if (m.it().seek(kNode) != 0) return -2;
  const int r = QRLRequestProgressData::Reader()(m.it(), d);
  m.it().seekUp();
  return r;
}

TEST(RequestProgress, WritesOnlyFieldsThatHoldSomething) {
  struct Case {
    const char* name;
    int progress, status;
    Ids ids;
  };
  const Case cases[] = {
      {"default", 0, 0, {}},
      {"negative progress", -5, 0, {}},
      {"negative status", 0, -5, {1192}},
      {"positive progress", 7, 0, {1397}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRLRequestProgressData d;
    d.progress = c.progress;
    d.status = c.status;
    Msg m;
    ASSERT_EQ(0, m.it().newChild(kNode));
    EXPECT_EQ(0, QRLRequestProgressData::Writer()(m.it(), d));
    EXPECT_EQ(c.ids, qrltest::childIds(m.it()));
    EXPECT_EQ("", m.it().curType()) << "the node gets no stamp";
  }
  EXPECT_EQ(1175, QRLRequestProgressData::eventTag);
  EXPECT_EQ("log_subscription", QRLRequestProgressData::subscriptionName);
}

TEST(RequestProgress, RoundTripKeepsEveryField) {
  QRLRequestProgressData w("copying");
  w.requestID = "r1";
  w.operation = "copy";
  w.progress = 40;
  w.status = 2;
  w.time = 99;
  w.eids.insert(QRLEID(QRLGUID(1, 2)));
  w.sessionID = "s1";
  Msg m;
  ASSERT_EQ(0, m.it().newChild(kNode));
  ASSERT_EQ(0, QRLRequestProgressData::Writer()(m.it(), w));
  m.it().seekUp();
  QRLRequestProgressData r;
  r.status = 8;
  ASSERT_EQ(0, readNode(m, r));
  EXPECT_EQ("r1", r.requestID);
  EXPECT_EQ("copy", r.operation);
  EXPECT_EQ("copying", r.info.message);
  EXPECT_EQ(40, r.progress);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(99, r.time);
  EXPECT_EQ(w.eids, r.eids);
  EXPECT_EQ("s1", r.sessionID);
  EXPECT_EQ(QRL::QRLConfiguration::getLocalEID(), r.originEID);
}

TEST(RequestProgress, ParentComesFromTheRequestPrefix) {
  struct Case {
    const char* request;
    const char* parent;  // "" for no 1914
    int result;
    const char* readParent;
  };
  const Case cases[] = {
      {"a/b/c", "", 0, "a/b"}, {"a/b/c", "a/b", 0, "a/b"}, {"a/b/c", "x", -1, "x"},
      {"abc", "p", 0, "p"},    {"abc", "", 0, ""},         {"/x", "", 0, ""},
      {"/x", "p", -1, "p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " / " + c.parent);
    Msg m;
    writeNode(m, c.request, c.parent);
    QRLRequestProgressData d;
    EXPECT_EQ(c.result, readNode(m, d));
    EXPECT_EQ(c.readParent, d.parentRequestID);
  }
}

TEST(RequestProgress, HeaderFillsWhatTheBodyLacks) {
  Msg m;
  ASSERT_EQ(0, m.get()->setTime(555));
  ASSERT_EQ(0, m.get()->setSession("header-session"));
  ASSERT_EQ(0, m.it().newChild(kNode));
  ASSERT_EQ(0, m.it().putValueTime(0, 1004));
  m.it().seekUp();

  QRLRequestProgressData d;
  d.operation = "kept";
  EXPECT_EQ(-1, readNode(m, d)) << "no request id anywhere";
  EXPECT_EQ("kept", d.operation);
  EXPECT_EQ(0, d.time) << "nothing else is read";

  ASSERT_EQ(0, m.get()->setID("header-id", false));
  ASSERT_EQ(0, readNode(m, d));
  EXPECT_EQ("header-id", d.requestID);
  EXPECT_EQ(555, d.time);
  EXPECT_EQ("header-session", d.sessionID);
}

TEST(RequestProgress, OriginSetsTheEnvironmentOnlyWhenItIsAnId) {
  const QRLEID env(QRLGUID(3, 4));
  Msg m;
  writeNode(m, "r", "");
  QRLRequestProgressData d;
  d.originEID = QRLEID(QRLGUID(9, 9));
  ASSERT_EQ(0, m.get()->setOrigin("not an id"));
  ASSERT_EQ(0, readNode(m, d));
  EXPECT_EQ(QRLEID(QRLGUID(9, 9)), d.originEID);
  ASSERT_EQ(0, m.get()->setOrigin(env.toString()));
  ASSERT_EQ(0, readNode(m, d));
  EXPECT_EQ(env, d.originEID);
}

TEST(RequestProgress, AddSubscriptionSetsTheIdOnlyWhenMissing) {
  QRLRequestProgressData d;
  d.requestID = "req";
  std::string id;
  Msg with;
  ASSERT_EQ(0, with.get()->setID("mine", false));
  EXPECT_EQ(0, QRLRequestProgressData::addSubscription(d, with.get()));
  ASSERT_EQ(0, with.get()->getID(id));
  EXPECT_EQ("mine", id);

  Msg without;
  EXPECT_EQ(0, QRLRequestProgressData::addSubscription(d, without.get()));
  ASSERT_EQ(0, without.get()->getID(id));
  EXPECT_EQ("req", id);
}

}  // namespace
