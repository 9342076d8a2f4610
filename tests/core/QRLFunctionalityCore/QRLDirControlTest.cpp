/*
 * Checks how directory controls travel through a message, both with the Reader and Writer of one
 * kind and through the registry that finds the kind from the type stamped on a node. The tests
 * fill a control or a bare node, write or read it, then compare child ids, fields and the dynamic
 * type. Where an object is put or got with id 0, its fields sit directly on the current node, so
 * childIds on that node lists them in the order written. Each test makes its own messages; the
 * registry is the state they share.
 */
#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLDirControl;
using QRL::QRLDirControlList;
using QRL::QRLDirSortControl;
using QRL::QRLDirVlvControl;
using QRL::QRLMessageIterator;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef QRL::QRLDerivedParserFactory<QRLDirControl, QRLDirControl> Registry;
typedef std::vector<int> Ids;

// The list is one child under kList and its controls are items under kItem, so writer and reader
// must be given the same pair.
const int kList = 40;
const int kItem = 41;

TEST(DirControl, ConstructorsSetTheStandardIdentifiers) {
  EXPECT_EQ("2.16.840.1.113730.3.4.9", QRLDirVlvControl::oid);
  EXPECT_EQ("1.2.840.113556.1.4.473", QRLDirSortControl::oid);
  EXPECT_EQ(QRLDirVlvControl::oid, QRLDirVlvControl().getOid());
  EXPECT_EQ(QRLDirSortControl::oid, QRLDirSortControl().getOid());
  EXPECT_EQ("", QRLDirControl().getOid());
  EXPECT_TRUE(QRLDirVlvControl().critical);

  // Copying has to carry the base part as well as the fields of the kind, or a copy would lose its
  // identifier.
  QRLDirVlvControl a;
  a.beforeCount = 3;
  a.value = "v";
  QRLDirVlvControl b;
  b = a;
  EXPECT_EQ(3, b.beforeCount);
  EXPECT_EQ("v", b.value);
  EXPECT_EQ(QRLDirVlvControl::oid, QRLDirVlvControl(a).getOid());
}

// The three kinds are held by base pointers in one list, so what each was can only survive through
// the type written on its node.
TEST(DirControl, ListRoundTripsAsTheRightKinds) {
  auto plain = boost::make_shared<QRLDirControl>("1.2.3");
  plain->critical = false;
  plain->value = "opaque";
  auto vlv = boost::make_shared<QRLDirVlvControl>();
  vlv->beforeCount = 1;
  vlv->afterCount = 2;
  vlv->offset = 3;
  vlv->contentCount = 4;
  auto sort = boost::make_shared<QRLDirSortControl>();
  sort->sortKey = "cn";
  sort->reverseOrder = true;
  QRLDirControlList written;
  written.push_back(plain);
  written.push_back(vlv);
  written.push_back(sort);

  Msg m;
  ASSERT_EQ(0,
            m.it().putObject(written, QRL::QRLWriterDerivedList<int, QRLDirControl>(kItem), kList));
  QRLDirControlList read;
  ASSERT_EQ(0, m.it().getObject(
                   read, QRL::QRLReaderDerivedList<int, QRLDirControl>(kItem, true, true), kList));
  ASSERT_EQ(3u, read.size());

  // A control with an identifier of no special kind has to come back as the base class, neither
  // kind guessed for it.
  EXPECT_EQ(nullptr, dynamic_cast<QRLDirVlvControl*>(read[0].get()));
  EXPECT_EQ(nullptr, dynamic_cast<QRLDirSortControl*>(read[0].get()));
  EXPECT_EQ("1.2.3", read[0]->getOid());
  EXPECT_FALSE(read[0]->critical);
  EXPECT_EQ("opaque", read[0]->value);

  const QRLDirVlvControl* v = dynamic_cast<QRLDirVlvControl*>(read[1].get());
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(QRLDirVlvControl::oid, v->getOid());
  EXPECT_EQ(1, v->beforeCount);
  EXPECT_EQ(2, v->afterCount);
  EXPECT_EQ(3, v->offset);
  EXPECT_EQ(4, v->contentCount);

  const QRLDirSortControl* s = dynamic_cast<QRLDirSortControl*>(read[2].get());
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(QRLDirSortControl::oid, s->getOid());
  EXPECT_EQ("cn", s->sortKey);
  EXPECT_TRUE(s->reverseOrder);
}

TEST(DirControl, DerivedNodeCarriesItsOwnTypeFirst) {
  Msg m;
  ASSERT_EQ(0, m.it().putObject(QRLDirVlvControl(), QRLDirVlvControl::Writer(), 0));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(270, 183), m.it().curType());
  // The base fields come first: identifier 1007, critical flag 1921, value 1018. Then follow
  // before count 1923, after count 1924, offset 1087 and content count 1259. They are present even
  // though the control was default constructed.
  EXPECT_EQ((Ids{1007, 1921, 1018, 1923, 1924, 1087, 1259}), childIds(m.it()));

  Msg s;
  ASSERT_EQ(0, s.it().putObject(QRLDirSortControl(), QRLDirSortControl::Writer(), 0));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(270, 184), s.it().curType());
  // The same three base fields, then sort key 1926 and reverse order 1927.
  EXPECT_EQ((Ids{1007, 1921, 1018, 1926, 1927}), childIds(s.it()));
}

// writeDerived takes a base pointer, so the type system can't stop a wrong kind from reaching it.
// Both a sibling kind and the plain base must be refused before a child is written, leaving the
// node empty.
TEST(DirControl, WriterOfOneKindRefusesAnother) {
  const Registry* vlvFactory = Registry::factories().at(QRL::QRLDefaultMap::typeKey(270, 183));
  const QRLDirSortControl sort;
  const QRLDirControl plain;
  for (const QRLDirControl* c : {static_cast<const QRLDirControl*>(&sort), &plain}) {
    Msg m;
    EXPECT_EQ(-1, vlvFactory->writeDerived(m.it(), c));
    EXPECT_TRUE(childIds(m.it()).empty());
  }
}

TEST(DirControl, CriticalAndValue) {
  Msg m;
  QRLDirControl c("1.2");
  c.critical = false;
  ASSERT_EQ(0, m.it().putObject(c, QRLDirControl::Writer(), 0));
  EXPECT_EQ((Ids{1007, 1921, 1018}), childIds(m.it()));  // the empty value too
  int critical = -1;
  // False is stored as an explicit 0. Leaving it out would turn it into true on reading, since an
  // absent flag reads as critical.
  ASSERT_EQ(0, m.it().getValue(critical, 1921));
  EXPECT_EQ(0, critical);

  // A node without 1921 and 1018 gives the defaults.
  Msg bare;
  bare.it().putValue("1.2", 1007);
  QRLDirControl read;
  ASSERT_EQ(0, bare.it().getObject(read, QRLDirControl::Reader(), 0));
  EXPECT_EQ("1.2", read.getOid());
  EXPECT_TRUE(read.critical);
  EXPECT_EQ("", read.value);
}

TEST(DirControl, IdentifierIsRequiredOnlyForThePlainControl) {
  // A node with every field but the identifier.
  Msg m;
  // Each id serves as its own value, so a reader that took a field from the wrong id would show
  // it: the content count must read 1259.
  for (int id : {1923, 1924, 1087, 1259}) m.it().putValue(id, id);
  m.it().putValue("key", 1926);
  m.it().putValue(1, 1927);

  QRLDirControl plain;
  EXPECT_EQ(-1, m.it().getObject(plain, QRLDirControl::Reader(), 0));
  boost::shared_ptr<QRLDirControl> viaRegistry;
  // No type is stamped on this node. The registry read fails as the plain read does, and the
  // caller's pointer stays empty.
  EXPECT_EQ(-1, QRL::QRLReaderDerived<QRLDirControl>(true)(m.it(), viaRegistry));
  EXPECT_FALSE(viaRegistry);

  // The constructors of the two kinds set the identifier already, so a node without 1007 leaves
  // the standard one in place.
  QRLDirVlvControl vlv;
  ASSERT_EQ(0, m.it().getObject(vlv, QRLDirVlvControl::Reader(), 0));
  EXPECT_EQ(QRLDirVlvControl::oid, vlv.getOid());
  EXPECT_EQ(1259, vlv.contentCount);
  QRLDirSortControl sort;
  ASSERT_EQ(0, m.it().getObject(sort, QRLDirSortControl::Reader(), 0));
  EXPECT_EQ(QRLDirSortControl::oid, sort.getOid());

  // Another identifier on the node is taken.
  m.it().putValue("9.9", 1007);
  ASSERT_EQ(0, m.it().getObject(vlv, QRLDirVlvControl::Reader(), 0));
  EXPECT_EQ("9.9", vlv.getOid());
}

// The offset, 1087, is left out. The reader takes fields in order and stops at the gap: 5 and 6
// are already stored, while the content count stays 0 although the node holds 8. A failed read can
// therefore leave the object partly filled.
TEST(DirControl, MissingRequiredFieldsFail) {
  Msg vlvNode;
  vlvNode.it().putValue(5, 1923);
  vlvNode.it().putValue(6, 1924);
  vlvNode.it().putValue(8, 1259);
  QRLDirVlvControl vlv;
  EXPECT_EQ(-1, vlvNode.it().getObject(vlv, QRLDirVlvControl::Reader(), 0));
  EXPECT_EQ(5, vlv.beforeCount);
  EXPECT_EQ(6, vlv.afterCount);
  EXPECT_EQ(0, vlv.contentCount);

  // The sort key alone is not enough; without 1927 the read fails rather than assuming an order.
  Msg sortNode;
  sortNode.it().putValue("cn", 1926);
  QRLDirSortControl sort;
  EXPECT_EQ(-1, sortNode.it().getObject(sort, QRLDirSortControl::Reader(), 0));
}

}  // namespace
