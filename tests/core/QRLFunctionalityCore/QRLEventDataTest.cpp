#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLEventData.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace {

using QRL::QRLAnyEventData;
using QRL::QRLEventData;
using QRL::QRLMessageIterator;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef QRL::QRLDerivedParserFactory<QRLEventData> Registry;
typedef std::vector<int> Ids;

using namespace qrltest::wire;
constexpr int kInner = qrltest::wire::kName;  // a value inside the payload

// A payload class that nothing registers.
struct Unregistered : QRLEventData {
  void toInfo(QRL::QRLInfo&) const override {}
  int addSubscriptionName(QRL::QRLMessage*) override { return 0; }
};

// The text form of a holder's subtree ("" when empty).
std::string textOf(const QRL::QRLAnyData& data) {
  char* text = data.toText();
  const std::string result = text != nullptr ? text : "";
  std::free(text);
  return result;
}

// A payload node (child eventTag of the root) holding 1307 with one value.
void writePayloadNode(QRLMessageIterator& it, const std::string& value) {
  ASSERT_EQ(0, it.newChild(QRLEventData::eventTag));
  ASSERT_EQ(0, it.newChild(kData));
  ASSERT_EQ(0, it.putValue(value, kInner));
  ASSERT_EQ(0, it.seekUp());
}

int writeThroughBase(QRLMessageIterator& it, boost::shared_ptr<QRLEventData> payload) {
  return QRL::QRLWriterDerived<QRLEventData>()(it, payload);
}

TEST(EventData, EmptyPayloadIsAStampedNodeWithoutChildren) {
  Msg m;
  ASSERT_EQ(0, m.it().newChild(QRLEventData::eventTag));
  EXPECT_EQ(0, writeThroughBase(m.it(), boost::make_shared<QRLAnyEventData>()));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 156), m.it().curType());
  EXPECT_EQ(Ids(), childIds(m.it()));
}

TEST(EventData, PayloadRoundTripsThroughTheRegistry) {
  Msg source;
  writePayloadNode(source.it(), "disk full");
  auto written = boost::make_shared<QRLAnyEventData>();
  ASSERT_EQ(0, source.it().getObject(*written, 0));

  Msg m;
  ASSERT_EQ(0, m.it().newChild(QRLEventData::eventTag));
  ASSERT_EQ(0, writeThroughBase(m.it(), written));
  EXPECT_EQ(Ids{kData}, childIds(m.it()));

  boost::shared_ptr<QRLEventData> read;
  ASSERT_EQ(0, QRL::QRLReaderDerived<QRLEventData>(false)(m.it(), read));
  const QRLAnyEventData* any = dynamic_cast<const QRLAnyEventData*>(read.get());
  ASSERT_NE(nullptr, any);
  EXPECT_EQ(textOf(written->data), textOf(any->data));
  std::string value;
  EXPECT_EQ(0, any->data.any()->getValue(value, kInner));
  EXPECT_EQ("disk full", value);
}

TEST(EventData, NodeWithout1307IsNotReadAndTheTargetStays) {
  Msg m;
  writePayloadNode(m.it(), "kept");
  QRLAnyEventData target;
  ASSERT_EQ(0, m.it().getObject(target, 0));
  const std::string before = textOf(target.data);

  Msg empty;
  ASSERT_EQ(0, empty.it().newChild(QRLEventData::eventTag));
  empty.it().setComplexType(292, 156);
  EXPECT_EQ(-1, QRLAnyEventData::Reader()(empty.it(), target));
  EXPECT_EQ(before, textOf(target.data));

  // Through the registry: readNew fails, the caller's pointer is untouched.
  const auto kept = boost::make_shared<QRLAnyEventData>();
  boost::shared_ptr<QRLEventData> result = kept;
  EXPECT_EQ(-1, QRL::QRLReaderDerived<QRLEventData>(true)(empty.it(), result));
  EXPECT_EQ(kept, result);
}

TEST(EventData, TwoReadsOfOneNodeHoldIndependentCopies) {
  Msg m;
  writePayloadNode(m.it(), "original");
  QRLAnyEventData a;
  QRLAnyEventData b;
  ASSERT_EQ(0, m.it().getObject(a, 0));
  ASSERT_EQ(0, m.it().getObject(b, 0));

  const boost::shared_ptr<QRLMessageIterator> inA = a.data.any();
  ASSERT_EQ(0, inA->seek(kInner));
  ASSERT_EQ(0, inA->putValue(std::string("changed"), 0));

  std::string value;
  EXPECT_EQ(0, b.data.any()->getValue(value, kInner));
  EXPECT_EQ("original", value);
  ASSERT_EQ(0, m.it().seek(kData));
  EXPECT_EQ(0, m.it().getValue(value, kInner));
  EXPECT_EQ("original", value);
}

// Only a QRLAnyEventData is written by the default registration; every
// other class that nothing registers is refused without fields.
TEST(EventData, WritingThroughTheBaseRefusesUnregisteredClasses) {
  struct Case {
    const char* name;
    boost::shared_ptr<QRLEventData> payload;
    int result;
  };
  const Case cases[] = {
      {"any", boost::make_shared<QRLAnyEventData>(), 0},
      {"unregistered", boost::make_shared<Unregistered>(), -1},
      {"plain alert", boost::make_shared<QRL::QRLAlertData>(), -1},
      {"null", boost::shared_ptr<QRLEventData>(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    ASSERT_EQ(0, m.it().newChild(QRLEventData::eventTag));
    EXPECT_EQ(c.result, writeThroughBase(m.it(), c.payload));
    EXPECT_EQ(Ids(), childIds(m.it()));
  }
}

TEST(EventData, AnyEventDataIsTheDefaultForUnknownTypes) {
  ASSERT_NE(nullptr, Registry::defaultFactory());
  const auto byType = Registry::factoriesByType().find(typeid(QRLAnyEventData).name());
  ASSERT_NE(Registry::factoriesByType().end(), byType);
  EXPECT_EQ(byType->second, Registry::defaultFactory());

  Msg m;
  writePayloadNode(m.it(), "x");
  m.it().setComplexType(292, 9999);
  boost::shared_ptr<QRLEventData> result;
  EXPECT_EQ(-1, QRL::QRLReaderDerived<QRLEventData>(false)(m.it(), result));
  EXPECT_FALSE(result);
  ASSERT_EQ(0, QRL::QRLReaderDerived<QRLEventData>(true)(m.it(), result));
  EXPECT_NE(nullptr, dynamic_cast<QRLAnyEventData*>(result.get()));
}

TEST(EventData, AnyPayloadAddsNoTextAndNoSubscription) {
  QRLAnyEventData payload;
  QRL::QRLInfo info("text", "name", false);
  info.addParameter(QRL::QRLInfo("p", "param", false));
  payload.toInfo(info);
  EXPECT_EQ("text", info.message);
  EXPECT_EQ(1u, info.getParameters().size());

  Msg m;
  EXPECT_EQ(0, payload.addSubscriptionName(m.get()));
  EXPECT_TRUE(m.get()->getTargets().empty());
  EXPECT_EQ(1913, QRLEventData::eventTag);
}

}  // namespace
