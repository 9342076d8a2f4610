#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLEvent.h>
#include <QRLFunctionalityCore/QRLToken.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <ctime>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLAnyEventData;
using QRL::QRLEvent;
using QRL::QRLEventData;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

const int kNode = 1612;

QRLEvent sample() {
  QRLEvent e("tester");
  e.category = "cat";
  e.count = 3;
  e.time = 1234;
  e.info = QRL::QRLInfo("hello", "greeting", false);
  return e;
}

// Writes through the registry, so the node gets the event's stamp.
void writeEvent(Msg& m, const QRLEvent& e) {
  ASSERT_EQ(0, m.it().newChild(kNode));
  ASSERT_EQ(0, QRL::QRLWriterDerived<QRLEvent>()(m.it(), boost::make_shared<QRLEvent>(e)));
  m.it().seekUp();
}

int readEvent(const Msg& m, QRLEvent& e) {
  if (m.it().seek(kNode) != 0) return -2;
  const int r = QRLEvent::Reader()(m.it(), e);
  m.it().seekUp();
  return r;
}

TEST(Event, ConstructorStampsTheEvent) {
  const std::int64_t before = std::time(nullptr);
  const QRLEvent a;
  const QRLEvent b;
  EXPECT_EQ("agent", a.source);
  EXPECT_EQ(1, a.count);
  EXPECT_TRUE(a.category.empty());
  EXPECT_GE(a.time, before);
  EXPECT_LE(a.time, before + 1);
  EXPECT_FALSE(a.id == b.id) << "each event gets a fresh id";
  EXPECT_EQ(QRL::QRLConfiguration::getLocalEID(), a.eid);
  EXPECT_TRUE(a.sid == QRL::QRLToken::getCurrent().user);
  EXPECT_FALSE(a.data);
  EXPECT_EQ(1612, QRLEvent::eventTag);
  EXPECT_EQ("events_subscription", QRLEvent::subscriptionName);
}

TEST(Event, RoundTripStampsAndKeepsFields) {
  const QRLEvent written = sample();
  Msg m;
  writeEvent(m, written);
  ASSERT_EQ(0, m.it().seek(kNode));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 160), m.it().curType());
  EXPECT_EQ((Ids{1866, 1004, 1803, 1264, 1911, 1259, 1010, 1134}), qrltest::childIds(m.it()))
      << "an empty payload writes no holder";
  m.it().seekUp();

  QRLEvent read("other");
  read.data = boost::make_shared<QRLAnyEventData>();
  ASSERT_EQ(0, readEvent(m, read));
  EXPECT_EQ(written.eid, read.eid);
  EXPECT_EQ(1234, read.time);
  EXPECT_EQ("tester", read.source);
  EXPECT_EQ("cat", read.category);
  EXPECT_EQ(3, read.count);
  EXPECT_TRUE(written.id == read.id);
  EXPECT_TRUE(written.sid == read.sid);
  EXPECT_EQ("hello", read.info.message);
  EXPECT_TRUE(read.data) << "no holder leaves the payload as it was";
}

TEST(Event, RequiredElementsFailTheRead) {
  for (const int missing : {1866, 1803, 1264, 1259, 1010, 1134}) {
    SCOPED_TRACE(missing);
    Msg m;
    writeEvent(m, sample());
    ASSERT_EQ(0, m.it().seek(kNode));
    ASSERT_EQ(0, m.it().seek(missing));
    ASSERT_EQ(0, m.it().deleteFromChild());
    m.it().seekUp();
    QRLEvent read;
    EXPECT_EQ(-1, readEvent(m, read));
  }
}

TEST(Event, OptionalElementsFallBack) {
  struct Case {
    const char* name;
    int drop;
    bool badTime;
  };
  const Case cases[] = {
      {"no time", 1004, false}, {"unreadable time", 0, true}, {"no sid", 1911, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    ASSERT_EQ(0, m.get()->setTime(777));
    writeEvent(m, sample());
    ASSERT_EQ(0, m.it().seek(kNode));
    if (c.drop != 0) {
      ASSERT_EQ(0, m.it().seek(c.drop));
      ASSERT_EQ(0, m.it().deleteFromChild());
    }
    if (c.badTime) {
      ASSERT_EQ(0, m.it().seek(1004));
      ASSERT_EQ(0, m.it().putValue("not a time", 0));
      m.it().seekUp();
    }
    m.it().seekUp();
    QRLEvent read;
    const QRL::QRLSID before = read.sid;
    read.time = 5;
    ASSERT_EQ(0, readEvent(m, read));
    EXPECT_EQ(c.drop == 1911 ? 1234 : 777, read.time);
    if (c.drop == 1911) {
      EXPECT_TRUE(read.sid == before) << "a missing sid leaves it as it was";
    }
  }
}

TEST(Event, PayloadTravelsThroughTheRegistry) {
  QRLEvent written = sample();
  auto payload = boost::make_shared<QRLAnyEventData>();
  Msg source;
  ASSERT_EQ(0, source.it().newChild(1307));
  ASSERT_EQ(0, source.it().putValue("disk full", 1026));
  source.it().seekUp();
  ASSERT_EQ(0, QRLAnyEventData::Reader()(source.it(), *payload));
  written.data = payload;
  Msg m;
  writeEvent(m, written);
  QRLEvent read;
  ASSERT_EQ(0, readEvent(m, read));
  ASSERT_TRUE(read.data);
  EXPECT_NE(nullptr, dynamic_cast<QRLAnyEventData*>(read.data.get()));
  EXPECT_NE(payload.get(), read.data.get());

  // A payload stamped with a type nobody registered reads, payload unchanged.
  ASSERT_EQ(0, m.it().seek(kNode));
  ASSERT_EQ(0, m.it().seek(1307));
  ASSERT_EQ(0, m.it().deleteFromChild());
  ASSERT_EQ(0, m.it().newChild(1307));
  ASSERT_EQ(0, m.it().newChild(1913));
  ASSERT_EQ(0, m.it().setComplexType(292, 999));
  m.it().seekUp();
  m.it().seekUp();
  m.it().seekUp();
  QRLEvent other;
  ASSERT_EQ(0, readEvent(m, other));
  EXPECT_FALSE(other.data);
}

TEST(Event, UnregisteredPayloadFailsTheWrite) {
  QRLEvent e = sample();
  e.data = boost::make_shared<QRL::QRLAlertData>();
  Msg m;
  ASSERT_EQ(0, m.it().newChild(kNode));
  EXPECT_EQ(-1, QRLEvent::Writer()(m.it(), e));
  const Ids ids = qrltest::childIds(m.it());
  EXPECT_EQ(1307, ids.back()) << "the holder stays, the info is not written";
}

TEST(Event, CopiesShareThePayload) {
  QRLEvent a;
  a.data = boost::make_shared<QRLAnyEventData>();
  QRLEvent b(a);
  QRLEvent c;
  c = a;
  EXPECT_EQ(a.data.get(), b.data.get());
  EXPECT_EQ(a.data.get(), c.data.get());
  EXPECT_TRUE(a.id == b.id);
}

}  // namespace
