/*
 * Checks how folder attributes and infrastructure nodes are written to a message and read back.
 * Each test runs a Writer or Reader functor directly on a message's iterator, then looks at the
 * child ids, the return code and the target object. Targets are often filled beforehand, because
 * an optional element that is absent must leave the old value alone. The last test makes the put
 * of one chosen id fail at a time and expects the writers to report 1.
 */
#include <QRLFunctionalityCore/QRLInfrastructureNode.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLRecordTestSupport.h"
#include "QRLTestMessage.h"

using QRL::QRLGUID;
using QRL::QRLInfrastructureFolderAttributes;
using QRL::QRLInfrastructureNode;
using qrltest::childIds;
using qrltest::FailingIterator;
using qrltest::TestMessage;

namespace {

QRLInfrastructureFolderAttributes folder(const std::string& name, int type) {
  QRLInfrastructureFolderAttributes a;
  a.name = name;
  a.type = type;
  return a;
}

// The writer stores whatever type it is given, while the reader accepts 1 to 5. A default object
// has type 0, so it can be written but not read back until a type is set.
TEST(QRLInfrastructureFolderAttributes, TypeRangeIsCheckedOnReadingOnly) {
  EXPECT_EQ(0, QRLInfrastructureFolderAttributes().type);
  const struct {
    int type;
    int result;
  } cases[] = {{0, -1}, {1, 0}, {5, 0}, {6, -1}, {-3, -1}};
  for (const auto& c : cases) {
    TestMessage m;
    ASSERT_EQ(0, QRLInfrastructureFolderAttributes::Writer()(m.it(), folder("f", c.type)));
    int written = 0;
    ASSERT_EQ(0, m.it().getValue(written, 1007));
    EXPECT_EQ(c.type, written);
    // The target starts with 3, a valid type that no case uses, so a rejected value that was
    // stored anyway would show.
    QRLInfrastructureFolderAttributes back = folder("", 3);
    EXPECT_EQ(c.result, QRLInfrastructureFolderAttributes::Reader()(m.it(), back)) << c.type;
    EXPECT_EQ(c.result == 0 ? c.type : 3, back.type) << c.type;
  }
}

TEST(QRLInfrastructureFolderAttributes, DescriptionIsPlainAndOptional) {
  QRLInfrastructureFolderAttributes a = folder("f", 2);
  a.description = std::string("plain text");
  TestMessage m;
  ASSERT_EQ(0, QRLInfrastructureFolderAttributes::Writer()(m.it(), a));
  EXPECT_EQ(std::vector<int>({1026, 1007, 1496}), childIds(m.it()));
  std::string text;
  // A plain getValue returns the text unchanged, which shows that it is not stored as Base64.
  ASSERT_EQ(0, m.it().getValue(text, 1496));
  EXPECT_EQ("plain text", text);
  QRLInfrastructureFolderAttributes back;
  ASSERT_EQ(0, QRLInfrastructureFolderAttributes::Reader()(m.it(), back));
  EXPECT_TRUE(back.description.isSet());
  EXPECT_EQ("plain text", back.description.get());

  // Absent: the property stays as it was, set or not.
  TestMessage bare;
  ASSERT_EQ(0, QRLInfrastructureFolderAttributes::Writer()(bare.it(), folder("g", 1)));
  // The object from the read above is used again on purpose: its name is replaced, but its
  // description survives because the message has none.
  ASSERT_EQ(0, QRLInfrastructureFolderAttributes::Reader()(bare.it(), back));
  EXPECT_EQ("g", back.name);
  EXPECT_TRUE(back.description.isSet());
  EXPECT_EQ("plain text", back.description.get());

  // Missing name or type fails.
  for (int missing : {1026, 1007}) {
    // Each round writes only one of the two required elements, so the failure can come only from
    // the other.
    TestMessage partial;
    if (missing != 1026) {
      ASSERT_EQ(0, partial.it().putValue(std::string("n"), 1026));
    }
    if (missing != 1007) {
      ASSERT_EQ(0, partial.it().putValue(2, 1007));
    }
    QRLInfrastructureFolderAttributes r;
    EXPECT_EQ(-1, QRLInfrastructureFolderAttributes::Reader()(partial.it(), r)) << missing;
  }
}

TEST(QRLInfrastructureNode, IdentifiersRequiredAttributesOptional) {
  QRLInfrastructureNode node;
  node.id = QRLGUID(1, 2);
  node.guid2241 = QRLGUID(3, 4);
  node.attributes = folder("root", 5);
  TestMessage m;
  ASSERT_EQ(0, QRLInfrastructureNode::Writer()(m.it(), node));
  EXPECT_EQ(std::vector<int>({1010, 2241, 2240}), childIds(m.it()));
  QRLInfrastructureNode back;
  ASSERT_EQ(0, QRLInfrastructureNode::Reader()(m.it(), back));
  EXPECT_TRUE(back.id == QRLGUID(1, 2) && back.guid2241 == QRLGUID(3, 4));
  ASSERT_TRUE(back.attributes.isSet());
  EXPECT_EQ("root", back.attributes.get().name);
  EXPECT_EQ(5, back.attributes.get().type);

  // No 2240: attributes stay as they were.
  TestMessage bare;
  ASSERT_EQ(0, bare.it().putObject(QRLGUID(9, 9), 1010));
  ASSERT_EQ(0, bare.it().putObject(QRLGUID(8, 8), 2241));
  // The same object is read into a second time, so the attributes it still holds afterwards come
  // from the first message.
  ASSERT_EQ(0, QRLInfrastructureNode::Reader()(bare.it(), back));
  EXPECT_TRUE(back.id == QRLGUID(9, 9));
  EXPECT_TRUE(back.attributes.isSet());
  EXPECT_EQ("root", back.attributes.get().name);

  // No 2241, or unreadable attributes: -1.
  TestMessage noSecond;
  ASSERT_EQ(0, noSecond.it().putObject(QRLGUID(9, 9), 1010));
  EXPECT_EQ(-1, QRLInfrastructureNode::Reader()(noSecond.it(), back));
  TestMessage badFolder;
  ASSERT_EQ(0, badFolder.it().putObject(QRLGUID(9, 9), 1010));
  ASSERT_EQ(0, badFolder.it().putObject(QRLGUID(8, 8), 2241));
  // This put succeeds although 6 is out of range, because the range is checked on reading only; it
  // is the read below that fails.
  ASSERT_EQ(0, badFolder.it().putObject(folder("bad", 6), 2240));
  QRLInfrastructureNode fresh;
  EXPECT_EQ(-1, QRLInfrastructureNode::Reader()(badFolder.it(), fresh));
  // A failed read of the attributes must not leave a half-filled folder marked as set.
  EXPECT_FALSE(fresh.attributes.isSet());
  // Going up fails at the top of the message. Had the reader stopped inside 2240, this step would
  // succeed.
  EXPECT_NE(0, badFolder.it().seekUp()) << "the cursor is back on the node";
}

TEST(QRLInfrastructureNode, FailedPutGivesOne) {
  for (int id : {1026, 1007, 1496}) {
    QRLInfrastructureFolderAttributes a = folder("f", 1);
    // The description is set so that 1496 is written at all; an unset one would never reach the
    // failing put.
    a.description = std::string("d");
    TestMessage m;
    FailingIterator it(m.get(), id);
    EXPECT_EQ(1, QRLInfrastructureFolderAttributes::Writer()(it, a)) << id;
  }
  QRLInfrastructureNode node;
  node.attributes = folder("f", 1);
  // 1026 is no child of the node but the folder's name inside 2240, so this round checks that a
  // failure in the nested writer also comes out as 1.
  for (int id : {1010, 2241, 2240, 1026}) {
    TestMessage m;
    FailingIterator it(m.get(), id);
    EXPECT_EQ(1, QRLInfrastructureNode::Writer()(it, node)) << id;
  }
}

}  // namespace
