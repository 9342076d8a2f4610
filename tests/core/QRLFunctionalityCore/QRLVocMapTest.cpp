// Maps of vocabularies: ids, lookups across vocabularies, known ids and
// name restrictions, walks, insert and erase, and reads that see every
// change of the map's message.

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLVoc.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QRLVocTestSupport.h"

using QRL::QRLMessage;
using QRL::QRLMessageIterator;
using QRL::QRLVocID;
using QRL::QRLVocMap;
using QRL::QRLVocMapIterator;
using QRL::QRLVocPrototype;
using qrltest::category;
using qrltest::countChildren;
using qrltest::MessagePtr;
using qrltest::parameter;
using qrltest::TestMessage;
using qrltest::version;
using qrltest::VocItem;
using qrltest::walk;

typedef std::set<std::string> Names;
typedef std::vector<std::string> Ids;

namespace {

struct MapItem {
  const char* name;  // null: no 1026
  const char* ver;   // null: no "vocversion"
  std::vector<VocItem> items;
};

QRLMessage* mapMessage(const std::vector<MapItem>& items) {
  QRLMessage* msg = QRL::QRLMsgFactory::createNew();
  for (const MapItem& i : items) qrltest::addMapItem(msg, i.name, i.ver, i.items);
  return msg;
}

std::unique_ptr<QRLVocMapIterator> own(QRLVocMapIterator* it) {
  return std::unique_ptr<QRLVocMapIterator>(it);
}

std::string text(const QRLVocID& id) {
  return std::string(id.name.c_str()) + "/" + id.version.c_str();
}

// The ids of the vocabularies a reader of the map sees, in order.
Ids visible(const QRLVocMap& map) {
  Ids ids;
  const auto it = own(map.read());
  if (!it || it->firstVocabulary() != 0) return ids;
  do {
    ids.push_back(text(it->getVocID()));
  } while (it->nextVocabulary() == 0);
  EXPECT_EQ(-1, it->nextVocabulary());
  return ids;
}

// The vocabulary and "value_type" of the parameter a lookup finds; "" when
// none.
std::string lookup(const QRLVocMap& map, const std::string& name) {
  const auto it = own(map.readParameter(name));
  if (!it) return "";
  int valueType = -1;
  it->getValue(valueType, "value_type");
  return text(it->getVocID()) + " " + std::to_string(valueType);
}

QRLVocMap::VocIDSet known(std::initializer_list<QRLVocID> ids) { return QRLVocMap::VocIDSet(ids); }

// ---------------------------------------------------------------------------
// Ids

TEST(VocID, OrdersByNameThenVersionAndReadsBothForms) {
  EXPECT_TRUE(QRLVocID("A", "10") < QRLVocID("A", "9"));  // text order
  EXPECT_TRUE(QRLVocID("A", "9") < QRLVocID("B", "1"));
  EXPECT_TRUE(QRLVocID() < QRLVocID("", ""));  // unset before empty
  EXPECT_FALSE(QRLVocID("A", "1") < QRLVocID("A", "1"));
  EXPECT_TRUE(QRLVocID("A", "1") == QRLVocID("A", "1"));
  EXPECT_FALSE(QRLVocID("A", "1") == QRLVocID("A", "2"));
  EXPECT_FALSE(QRLVocID(nullptr, "").name.isSet());
  const std::string longName(300, 'n');
  EXPECT_EQ(std::string(255, 'n'), QRLVocID(longName.c_str(), longName).version.c_str());

  // The Writer's record, read back in the plain form; the item form reads
  // a map item.
  TestMessage m;
  ASSERT_EQ(0, QRLVocID::Writer()(m.it(), QRLVocID("A", "old")));
  ASSERT_EQ(0, QRLVocID::Writer()(m.it(), QRLVocID("voc", "3")));
  EXPECT_EQ(1, countChildren(m.it(), 1026));
  QRLVocID id;
  ASSERT_EQ(0, QRLVocID::Reader(true)(m.it(), id));
  EXPECT_EQ("voc/3", text(id));
  EXPECT_EQ(-1, QRLVocID::Reader()(m.it(), id)) << "no vocversion parameter";

  const MessagePtr map(mapMessage(
      {{"A", "7", {parameter("p")}}, {"B", nullptr, {parameter("p")}}, {nullptr, "1", {}}}));
  std::unique_ptr<QRLMessageIterator> it(map->newIterator());
  const struct {
    int item;  // 1-based position among the 1871 children
    int rc;
    const char* expected;  // what id holds afterwards
  } cases[] = {{1, 0, "A/7"}, {2, -1, "A/7"}, {3, -1, "A/7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(0, it->seekRoot());
    ASSERT_EQ(0, it->firstChild(1871));
    for (int i = 1; i < c.item; ++i) {
      ASSERT_EQ(0, it->nextSibling(1871));
    }
    EXPECT_EQ(c.rc, QRLVocID::Reader()(*it, id));
    EXPECT_EQ(c.expected, text(id));
    EXPECT_EQ("vocabulary", it->curName()) << "the cursor stays on the item";
  }
}

// ---------------------------------------------------------------------------
// Lookups

TEST(VocMap, LookupsAnswerFromTheFirstVisibleVocabularyThatHasTheParameter) {
  const struct {
    const char* what;
    std::vector<MapItem> items;
    QRLVocMap::VocIDSet known;
    Names restrict;
    std::string expected;  // lookup("p")
  } cases[] = {
      {"versions 10 and 9 answer from 10",
       {{"A", "9", {parameter("p", {}, 9)}}, {"A", "10", {parameter("p", {}, 10)}}},
       {},
       {},
       "A/10 10"},
      {"a later item with the same id replaces an earlier one",
       {{"A", "1", {parameter("p", {}, 1)}}, {"A", "1", {parameter("p", {}, 2)}}},
       {},
       {},
       "A/1 2"},
      {"found only in the second vocabulary",
       {{"A", "1", {parameter("q", {}, 1)}}, {"B", "1", {parameter("p", {}, 2)}}},
       {},
       {},
       "B/1 2"},
      {"a known id hides another version",
       {{"A", "2", {parameter("p", {}, 2)}}},
       known({QRLVocID("A", "1")}),
       {},
       ""},
      {"a known id shows its own version",
       {{"A", "2", {parameter("p", {}, 2)}}, {"A", "1", {parameter("p", {}, 1)}}},
       known({QRLVocID("A", "1")}),
       {},
       "A/1 1"},
      {"items without a readable id are invisible",
       {{nullptr, "1", {parameter("p", {}, 1)}}, {"C", nullptr, {parameter("p", {}, 2)}}},
       {},
       {},
       ""},
      {"the name restriction skips A",
       {{"A", "1", {parameter("p", {}, 1)}}, {"B", "1", {parameter("p", {}, 2)}}},
       {},
       {"B"},
       "B/1 2"},
      {"no vocabulary at all", {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QRLVocMap map(mapMessage(c.items), c.known);
    ASSERT_EQ(0, map.setRestrictVocSet(c.restrict));
    EXPECT_EQ(c.expected, lookup(map, "p"));
    EXPECT_EQ(!c.expected.empty(), map.isFeatureEnabled("p"));
    EXPECT_FALSE(map.isFeatureEnabled("missing"));
  }
}

TEST(VocMap, SetRestrictVocSetFollowsTheKnownIdsOrTheNamesPresent) {
  const std::vector<MapItem> items = {
      {"A", "1", {}}, {"A", "2", {}}, {"B", "1", {}}, {"C", "1", {}}};
  const struct {
    bool withKnown;  // known ids A/1 and B/1
    Names names;
    int rc;
    Ids visible;
  } steps[] = {
      // With known ids.
      {true, {}, 0, {"A/1", "B/1"}},
      {true, {"B"}, 0, {"B/1"}},
      {true, {"B", "C"}, -1, {"B/1"}},  // C is not known: the restriction stays
      {true, {}, 0, {"A/1", "B/1"}},
      // Without: every version of a name, unknown names dropped.
      {false, {"A"}, 0, {"A/1", "A/2"}},
      {false, {"A", "Z"}, 0, {"A/1", "A/2"}},
      {false, {"Z"}, 0, {"A/1", "A/2", "B/1", "C/1"}},
      {false, {"C", "B"}, 0, {"B/1", "C/1"}},
      {false, {}, 0, {"A/1", "A/2", "B/1", "C/1"}},
  };
  QRLVocMap withKnown(mapMessage(items), known({QRLVocID("A", "1"), QRLVocID("B", "1")}));
  QRLVocMap without(mapMessage(items));
  for (const auto& s : steps) {
    QRLVocMap& map = s.withKnown ? withKnown : without;
    SCOPED_TRACE(std::string(s.withKnown ? "known, " : "") + std::to_string(s.names.size()) +
                 " names");
    EXPECT_EQ(s.rc, map.setRestrictVocSet(s.names));
    EXPECT_EQ(s.visible, visible(map));
  }

  QRLVocMap empty(QRL::QRLMsgFactory::createNew());
  EXPECT_EQ(-1, empty.setRestrictVocSet({"A"})) << "no vocabulary at all";
}

TEST(VocMap, WithoutMessageNothingIsFoundAndChangesFail) {
  QRLVocMap map(nullptr);
  EXPECT_FALSE(own(map.read()));
  EXPECT_FALSE(own(map.readParameter("p")));
  EXPECT_FALSE(own(map.readCategory("c")));
  EXPECT_FALSE(map.isFeatureEnabled("p"));
  EXPECT_EQ(-1, map.erase(QRLVocID("A", "1")));
  EXPECT_EQ(-1, map.setRestrictVocSet({"A"}));
  EXPECT_EQ(0, map.setRestrictVocSet({}));

  map.reset(mapMessage({{"A", "1", {parameter("p")}}}));
  EXPECT_TRUE(map.isFeatureEnabled("p"));
}

// Reaches the constructor that builds an index of a caller's message.
struct ExposedMapIterator : QRLVocMapIterator {
  ExposedMapIterator(QRLMessage* msg, const QRLVocMap::VocIDSet* ids)
      : QRLVocMapIterator(msg, ids) {}
};

TEST(VocMap, AnIteratorOverNoMessageIsReportedAndFindsNothing) {
  const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  ExposedMapIterator it(nullptr, nullptr);
  const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(636, calls[0].line);
  EXPECT_EQ("QRL::QRLVocMapIterator::QRLVocMapIterator", calls[0].function);
  EXPECT_EQ("QRLVoc", calls[0].file);
  EXPECT_EQ(-1, it.firstVocabulary());
  EXPECT_EQ(-1, it.nextVocabulary());
  EXPECT_EQ(-1, it.seekRoot());
  EXPECT_EQ(-1, it.seekParameter("p"));
  EXPECT_EQ(-1, it.firstParameter());
  EXPECT_FALSE(it.getVocID().name.isSet());

  // Over a caller's message, with known ids.
  const MessagePtr msg(mapMessage({{"A", "1", {parameter("p")}}, {"A", "2", {parameter("q")}}}));
  const QRLVocMap::VocIDSet ids = known({QRLVocID("A", "2")});
  ExposedMapIterator over(msg.get(), &ids);
  EXPECT_EQ(-1, over.seekParameter("p"));
  ASSERT_EQ(0, over.seekParameter("q"));
  EXPECT_EQ("A/2", text(over.getVocID()));
}

// ---------------------------------------------------------------------------
// Walks

class VocMapWalk : public ::testing::Test {
 protected:
  VocMapWalk()
      : map(mapMessage({
            {"A", "1", {category("ca", {"c"}), parameter("p1", {"c"}), parameter("p2")}},
            {"B", "1", {}},
            {"C", "1", {parameter("p3", {"c"}), category("cc", {"c"})}},
        })) {}
  QRLVocMap map;
};

TEST_F(VocMapWalk, WalksCrossIntoTheNextVocabularyAndStayAtTheEnd) {
  const auto all = own(map.read());
  EXPECT_EQ((Ids{"vocversion", "p1", "p2", "vocversion", "vocversion", "p3"}),
            walk(
                *all, [&] { return all->firstParameter(); }, [&] { return all->nextParameter(); }));
  EXPECT_EQ(-1, all->nextParameter());

  const auto inC = own(map.readCategory("c"));
  std::vector<std::string> where;
  EXPECT_EQ((Ids{"p1", "p3"}), walk(
                                   *inC,
                                   [&] {
                                     const int rc = inC->firstParameter();
                                     where.push_back(text(inC->getVocID()));
                                     return rc;
                                   },
                                   [&] {
                                     const int rc = inC->nextParameter();
                                     if (rc == 0) where.push_back(text(inC->getVocID()));
                                     return rc;
                                   }));
  EXPECT_EQ((Ids{"A/1", "C/1"}), where);
  const auto cats = own(map.readCategory(Names{"c"}));
  EXPECT_EQ((Ids{"ca", "cc"}), walk(
                                   *cats, [&] { return cats->firstCategory(); },
                                   [&] { return cats->nextCategory(); }));

  // A copy of an iterator at the end is at the end; one made mid-walk
  // goes on from where it was.
  const auto atEnd = own(inC->newIterator());
  EXPECT_EQ(-1, atEnd->nextParameter());
  EXPECT_EQ(-1, atEnd->nextVocabulary());
  ASSERT_EQ(0, inC->firstParameter());
  const auto mid = own(inC->newIterator());
  QRLVocMapIterator byPointer(mid.get());
  for (const QRLVocMapIterator* it : {static_cast<const QRLVocMapIterator*>(mid.get()),
                                      static_cast<const QRLVocMapIterator*>(&byPointer)}) {
    ASSERT_EQ(0, it->nextParameter());
    std::string id;
    ASSERT_EQ(0, it->getID(id));
    EXPECT_EQ("p3", id);
    EXPECT_EQ("C/1", text(it->getVocID()));
  }
}

TEST_F(VocMapWalk, SeeksSearchTheAllowedVocabulariesInOrder) {
  const struct {
    Names restrictVocs;
    bool isCategory;
    const char* name;
    const char* foundIn;  // null: -1
  } cases[] = {
      {{}, false, "p3", "C/1"},      {{}, true, "cc", "C/1"},         {{}, false, "cc", nullptr},
      {{"A"}, false, "p3", nullptr}, {{"C", "A"}, true, "ca", "A/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, map.setRestrictVocSet(c.restrictVocs));
    const auto it = own(map.read());
    const int rc = c.isCategory ? it->seekCategory(c.name) : it->seekParameter(c.name);
    EXPECT_EQ(c.foundIn ? 0 : -1, rc);
    if (c.foundIn) {
      EXPECT_EQ(c.foundIn, text(it->getVocID()));
      std::string id;
      ASSERT_EQ(0, it->getID(id));
      EXPECT_EQ(c.name, id);
    }
  }
  // The category restriction is checked on the first item of the name.
  const auto inC = own(map.readCategory("c"));
  EXPECT_EQ(-1, inC->seekParameter("p2"));
  EXPECT_EQ(0, inC->seekParameter("p1"));
}

// ---------------------------------------------------------------------------
// Insert and erase

TEST(VocMap, InsertAddsAVocabularyOnceAndNothingWhenItFails) {
  MessagePtr map(QRL::QRLMsgFactory::createNew());
  std::unique_ptr<QRLMessageIterator> root(map->newIterator());
  const boost::intrusive_ptr<QRLVocPrototype> voc =
      qrltest::prototype({version("1"), parameter("p", {}, 4)});

  EXPECT_EQ(0, QRLVocMap::insert(map.get(), QRLVocID("A", "1"), voc));
  EXPECT_EQ(0, QRLVocMap::insert(map.get(), QRLVocID("A", "1"), voc));
  EXPECT_EQ(1, countChildren(*root, 1871));

  // From a node: without "vocversion" nothing is added.
  TestMessage source;
  qrltest::addMapItem(source.get(), "B", nullptr, {parameter("q")});
  ASSERT_EQ(0, source.it().seek(1871));
  EXPECT_EQ(-1, QRLVocMap::insert(map.get(), source.it()));
  EXPECT_EQ(1, countChildren(*root, 1871));
  ASSERT_EQ(0, source.it().seekUp());
  qrltest::addMapItem(source.get(), "B", "2", {parameter("q")});
  ASSERT_EQ(0, source.it().firstChild(1871));
  ASSERT_EQ(0, source.it().nextSibling(1871));
  EXPECT_EQ(0, QRLVocMap::insert(map.get(), source.it()));
  EXPECT_EQ(0, QRLVocMap::insert(map.get(), source.it()));
  EXPECT_EQ(2, countChildren(*root, 1871));
  EXPECT_EQ("vocabulary", source.it().curName()) << "the source stays on its node";

  // Failures leave no item behind: a prototype without vocabulary, and a
  // source too deep to copy under a map item.
  const boost::intrusive_ptr<QRLVocPrototype> none(new QRLVocPrototype());
  EXPECT_EQ(-1, QRLVocMap::insert(map.get(), QRLVocID("N", "1"), none));
  EXPECT_EQ(-1, QRLVocMap::insert(map.get(), QRLVocID("N", "1"), nullptr));
  TestMessage deep;  // a vocabulary at the root, its last child 1023 levels tall
  ASSERT_EQ(0, deep.it().putValue("D", 1026));
  qrltest::writeItems(deep.it(), {version("1")});
  for (int level = 2; level <= 1024; ++level) {
    ASSERT_EQ(0, deep.it().newChild(5));
  }
  ASSERT_EQ(0, deep.it().seekRoot());
  EXPECT_EQ(-1, QRLVocMap::insert(map.get(), deep.it()));
  EXPECT_EQ(2, countChildren(*root, 1871));
  EXPECT_EQ(-1, QRLVocMap::insert(nullptr, source.it()));

  // What was added is what a reader finds, stamped items straight under
  // the item.
  QRLVocMap reader(map->copy(false));
  EXPECT_EQ("A/1 4", lookup(reader, "p"));
  EXPECT_EQ((Ids{"A/1", "B/2"}), visible(reader));
}

TEST(VocMap, EraseRemovesOnlyAVisibleVocabulary) {
  QRLVocMap map(mapMessage({{"A", "1", {parameter("p")}}, {"B", "1", {parameter("q")}}}));
  ASSERT_EQ(0, map.setRestrictVocSet({"B"}));
  EXPECT_EQ(-1, map.erase(QRLVocID("A", "1"))) << "outside the restriction";
  EXPECT_EQ(-1, map.erase(QRLVocID("B", "2")));
  EXPECT_EQ(0, map.erase(QRLVocID("B", "1")));
  EXPECT_TRUE(visible(map).empty());
  ASSERT_EQ(0, map.setRestrictVocSet({}));
  EXPECT_EQ((Ids{"A/1"}), visible(map));
}

// ---------------------------------------------------------------------------
// Reads after changes of the message

TEST(VocMap, ReadsSeeEveryChangeOfTheMessageAndOldIteratorsWhatTheySaw) {
  QRLMessage* raw = mapMessage({{"A", "1", {parameter("p", {}, 1), parameter("gone")}}});
  QRLVocMap map(raw);
  ASSERT_EQ("A/1 1", lookup(map, "p"));
  const auto before = own(map.read());

  // A vocabulary inserted into the map's own message.
  ASSERT_EQ(0, QRLVocMap::insert(raw, QRLVocID("B", "1"),
                                 qrltest::prototype({version("1"), parameter("q", {}, 2)})));
  EXPECT_EQ("B/1 2", lookup(map, "q"));
  EXPECT_EQ((Ids{"A/1", "B/1"}), visible(map));
  ASSERT_EQ(0, before->firstVocabulary());
  EXPECT_EQ(-1, before->nextVocabulary()) << "made before the insert";

  // The version renamed and a parameter added and one removed through a
  // plain cursor.
  std::unique_ptr<QRLMessageIterator> plain(raw->newIterator());
  ASSERT_EQ(0, plain->seek(1871));
  ASSERT_EQ(0, plain->seek(1017));  // "vocversion" comes first
  ASSERT_EQ(0, plain->seek(1307));
  ASSERT_EQ(0, plain->putValue("2", 0));
  ASSERT_EQ(0, plain->seekUp());
  ASSERT_EQ(0, plain->seekUp());
  qrltest::writeItems(*plain, {parameter("added", {}, 3)});
  ASSERT_EQ(0, before->seekParameter("gone"));  // found through the index it keeps
  std::string id;
  ASSERT_EQ(0, plain->firstChild(1017));
  while (plain->getValue(id, 1010) == 0 && id != "gone") {
    ASSERT_EQ(0, plain->nextSibling(1017));
  }
  ASSERT_EQ(0, plain->deleteFromChild());

  EXPECT_EQ("A/2 1", lookup(map, "p"));
  EXPECT_EQ("A/2 3", lookup(map, "added"));
  EXPECT_EQ("", lookup(map, "gone"));
  EXPECT_EQ("A/1", text(before->getVocID())) << "the id it saw";
  EXPECT_EQ(-1, before->seekParameter("gone")) << "searched as the message is now";
  EXPECT_EQ(0, before->seekParameter("added"));

  // Erased through the map, then a new message.
  EXPECT_EQ(0, map.erase(QRLVocID("B", "1")));
  EXPECT_EQ("", lookup(map, "q"));
  map.reset(mapMessage({{"C", "1", {parameter("p", {}, 5)}}}));
  EXPECT_EQ("C/1 5", lookup(map, "p"));
  ASSERT_EQ(0, before->firstVocabulary()) << "the old message lives with its iterators";
  EXPECT_EQ(0, before->seekParameter("p"));
}

}  // namespace
