// Environment id lists in messages: one item per id in set order, reading
// that collapses duplicates and keeps what it read before a bad item, and a
// writer that stops at the first item it cannot write.

#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace QRL {
namespace {

constexpr int kItem = qrltest::wire::kEid;  // one id of the list

QRLEID eidOf(std::int64_t n) { return QRLEID(QRLGUID(0, n)); }

TEST(QRLEIDList, RoundTripInSetOrderAndDuplicatesCollapse) {
  qrltest::TestMessage m;
  EXPECT_EQ(0, QRLEIDList::Writer()(m.it(), QRLEIDList()));
  EXPECT_TRUE(qrltest::childIds(m.it()).empty());  // an empty list writes nothing
  QRLEIDList read;
  EXPECT_EQ(0, QRLEIDList::Reader()(m.it(), read));
  EXPECT_TRUE(read.empty());

  QRLEIDList list;
  list.insert(eidOf(3));
  list.insert(eidOf(1));
  ASSERT_EQ(0, QRLEIDList::Writer()(m.it(), list));
  EXPECT_EQ((std::vector<int>{kItem, kItem}), qrltest::childIds(m.it()));
  ASSERT_EQ(0, m.it().putValue(eidOf(1).toString(), kItem));  // the same id once more
  ASSERT_EQ(0, QRLEIDList::Reader()(m.it(), read));
  EXPECT_EQ((std::vector<QRLEID>{eidOf(1), eidOf(3)}),
            std::vector<QRLEID>(read.begin(), read.end()));
  ASSERT_EQ(0, m.it().firstChild(kItem));
  EXPECT_EQ(eidOf(1).toString(), [&] {
    std::string s;
    m.it().getValue(s, 0);
    return s;
  }());
  m.it().seekUp();
}

TEST(QRLEIDList, BadItemKeepsEarlierOnesAndWriterStopsAtAFailingItem) {
  qrltest::TestMessage m;
  ASSERT_EQ(0, m.it().putValue(eidOf(2).toString(), kItem));
  ASSERT_EQ(0, m.it().putValue("not an id", kItem));
  ASSERT_EQ(0, m.it().putValue(eidOf(4).toString(), kItem));
  QRLEIDList read;
  EXPECT_EQ(-1, QRLEIDList::Reader()(m.it(), read));
  EXPECT_EQ((std::vector<QRLEID>{eidOf(2)}), std::vector<QRLEID>(read.begin(), read.end()));
  EXPECT_EQ(3, qrltest::countChildren(m.it(), kItem));  // the cursor came back

  // At the deepest level a message carries no child can be added.
  qrltest::TestMessage deep;
  for (int level = 1; level < 1024; ++level) ASSERT_EQ(0, deep.it().newChild(kItem + 1));
  QRLEIDList list;
  list.insert(eidOf(1));
  EXPECT_EQ(1, QRLEIDList::Writer()(deep.it(), list));
}

}  // namespace
}  // namespace QRL
