// Message trees: navigation, building, namespaces, stamps, copies and the
// message header.

#include "QRLMessageTestSupport.h"

// White-box checks of element namespaces, which no public read exposes.
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "../../../platform/QRLMessage/src/QRLNode.h"

using QRL::QRLBinaryIterator;
using QRL::QRLMessage;
using QRL::QRLMessageIterator;
using QRL::QRLMsgFactory;
using qrlmsgtest::MessagePtr;
using qrlmsgtest::MessageTest;

namespace {

// Reads the field straight from the node, so the cursor must stand on one; a cursor without a
// message has none to read.
int elemNs(const QRLBinaryIterator& i) { return i.node()->elemNs; }

// root { a1(10) { x(1) }, b(20), a2(10), c(30) }
class PositionTest : public MessageTest {
 protected:
  // The base SetUp has to run first because it makes the message and the cursor. Node 10 is built
  // with newChild so that the cursor stays inside it while x is added; the other nodes use
  // child(), which comes back up by itself. The values are all different, so here() tells exactly
  // where the cursor is, even between the two nodes with id 10.
  void SetUp() override {
    MessageTest::SetUp();
    ASSERT_EQ(0, it->putValue("root", 0));
    ASSERT_EQ(0, it->newChild(10));
    ASSERT_EQ(0, it->putValue("a1", 0));
    child(1, "x");
    ASSERT_EQ(0, it->seekUp());
    child(20, "b");
    child(10, "a2");
    child(30, "c");
  }
};

TEST_F(PositionTest, MovesAndFailedMovesStay) {
  struct Case {
    const char* start;  // "root", or the id path from the root
    const char* op;
    int arg;
    int rc;
    const char* end;
  };
  // Each row gives a start, one operation, and the result with the node the cursor must end on. In
  // the failing rows that node is the start itself. Ids 0 and -5 match no child and fail like an
  // absent id.
  const Case cases[] = {
      {"root", "seek", 10, 0, "a1"},  // duplicates: the first is reached
      {"root", "seek", 30, 0, "c"},
      {"root", "seek", 99, -1, "root"},
      {"root", "seek", 0, -1, "root"},
      {"root", "seek", -5, -1, "root"},
      {"root", "seek", 1, -1, "root"},  // grandchildren are not children
      {"root", "firstChild", 0, 0, "a1"},
      {"root", "firstChildId", 20, 0, "b"},
      {"root", "firstChildId", 42, -1, "root"},
      {"root", "nextSibling", 0, -1, "root"},
      {"root", "seekUp", 0, -1, "root"},
      {"10", "nextSibling", 0, 0, "b"},
      {"10", "nextSiblingId", 10, 0, "a2"},
      {"10", "nextSiblingId", 30, 0, "c"},
      {"10", "nextSiblingId", 99, -1, "a1"},
      {"10", "seekUp", 0, 0, "root"},
      {"10/1", "firstChild", 0, -1, "x"},
      {"10/1", "nextSibling", 0, -1, "x"},
      {"10/1", "seekUp", 0, 0, "a1"},
      {"30", "nextSibling", 0, -1, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.op + " " + std::to_string(c.arg));
    ASSERT_EQ(0, it->seekRoot());
    if (std::string(c.start) != "root") {
      std::string path = c.start;
      // Walks the id path one step at a time. For "10/1" the slash is at 2, so 10 is sought and
      // pos becomes 3; then no slash is found, 1 is sought and pos becomes npos, which ends the
      // loop.
      for (std::size_t pos = 0; pos != std::string::npos;) {
        const std::size_t slash = path.find('/', pos);
        ASSERT_EQ(0, it->seek(std::stoi(path.substr(pos, slash - pos))));
        pos = slash == std::string::npos ? slash : slash + 1;
      }
    }
    const std::string op = c.op;
    // 1 is neither the success nor the failure code, so a row whose operation name matches none of
    // the branches fails the check below instead of passing unnoticed.
    int rc = 1;
    if (op == "seek") rc = it->seek(c.arg);
    if (op == "firstChild") rc = it->firstChild();
    if (op == "firstChildId") rc = it->firstChild(c.arg);
    if (op == "nextSibling") rc = it->nextSibling();
    if (op == "nextSiblingId") rc = it->nextSibling(c.arg);
    if (op == "seekUp") rc = it->seekUp();
    EXPECT_EQ(c.rc, rc);
    EXPECT_EQ(c.end, here(*it));
  }
}

TEST_F(PositionTest, WalkingDuplicatesVisitsEachInOrder) {
  std::vector<std::string> seen;
  // nextSibling(10) passes over b to reach a2. When it finds no further match the cursor stays on
  // a2, which is why one seekUp afterwards leads back to the root.
  for (int rc = it->firstChild(10); rc == 0; rc = it->nextSibling(10)) seen.push_back(here(*it));
  EXPECT_EQ((std::vector<std::string>{"a1", "a2"}), seen);
  ASSERT_EQ(0, it->seekUp());
  EXPECT_EQ(0, it->seekPresence(30));
  EXPECT_EQ(-1, it->seekPresence(1));
  EXPECT_EQ("root", here(*it));  // presence tests never move
}

TEST_F(PositionTest, DeleteRemovesSubtreeAndReturnsToParent) {
  ASSERT_EQ(0, it->seek(10));
  ASSERT_EQ(0, it->nextSibling(10));  // a2, reached by sibling walk
  // Deleting puts the cursor on the parent, since its own node is gone. The next seek(10)
  // therefore searches the root's children again and now finds a1 as the only node with that id.
  EXPECT_EQ(0, it->deleteFromChild());
  EXPECT_EQ("root", here(*it));
  ASSERT_EQ(0, it->seek(10));
  EXPECT_EQ(0, it->deleteFromChild());  // a1 and its child x
  std::vector<std::string> left;
  for (int rc = it->firstChild(); rc == 0; rc = it->nextSibling()) left.push_back(here(*it));
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), left);
  // The walk above ended on c, so the cursor has to go back before the root's own deletion is
  // tried. Without this line c would be deleted and the call would succeed.
  ASSERT_EQ(0, it->seekRoot());
  EXPECT_EQ(-1, it->deleteFromChild());  // the root stays
  EXPECT_EQ(0, it->seekPresence(20));
}

TEST_F(MessageTest, ReusedNodesCarryNothingOver) {
  ASSERT_EQ(0, it->newChild("section"));
  ASSERT_EQ(0, it->setComplexType(292, 122));
  ASSERT_EQ(0, it->putValue("old", 0));
  // A non-zero id puts the value into a child of the current node, so the section has a subtree
  // when it is deleted and two nodes are given back.
  ASSERT_EQ(0, it->putValue("kid", 5));
  ASSERT_EQ(0, it->deleteFromChild());
  // Two nodes were given back, so three new ones are enough to take both up again if they are
  // reused. Each must start without the old value, stamp, name or child.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, it->newChild(7));
    EXPECT_EQ("", here(*it));
    EXPECT_EQ("", it->curType());
    EXPECT_EQ("_7", it->curName());
    EXPECT_EQ(-1, it->firstChild());
    ASSERT_EQ(0, it->seekUp());
  }
}

TEST_F(MessageTest, FreshMessageHasUsableAnonymousRoot) {
  EXPECT_EQ("", it->curName());
  EXPECT_EQ("", it->curType());
  EXPECT_EQ("", here(*it));
  EXPECT_EQ(-1, it->seekUp());
  EXPECT_EQ(-1, it->firstChild());
  EXPECT_EQ(msg.get(), it->getMessage());
  EXPECT_EQ(QRLMsgFactory::getFactory(), msg->getFactory());
  EXPECT_NE(nullptr, msg->getFactory());
}

TEST_F(MessageTest, CreateResetsTreeAndHeader) {
  child(10, "v");
  msg->setTime(5);
  msg->setID("m", false);
  // The cursor is dropped before create() and a new one is taken after it, because create()
  // replaces the tree that the cursor points into. The same order is kept for each reset below.
  it.reset();
  ASSERT_EQ(0, msg->create(nullptr));
  it.reset(static_cast<QRLBinaryIterator*>(msg->newIterator()));
  EXPECT_EQ(-1, it->seekPresence(10));
  // The out variables start with recognisable values, which shows that a failed read leaves them
  // untouched and does not write a default.
  std::int64_t t = 99;
  EXPECT_EQ(-1, msg->getTime(t));
  EXPECT_EQ(99, t);
  std::string id = "keep";
  EXPECT_EQ(-1, msg->getID(id));
  EXPECT_EQ("keep", id);

  it.reset();
  ASSERT_EQ(0, msg->create("data"));
  it.reset(static_cast<QRLBinaryIterator*>(msg->newIterator()));
  EXPECT_EQ("data", it->curName());
  it.reset();
  // The blank makes this an invalid element name. The check comes before the reset, so the root
  // named data from the call before is still there.
  EXPECT_EQ(-1, msg->create("bad name"));
  it.reset(static_cast<QRLBinaryIterator*>(msg->newIterator()));
  EXPECT_EQ("data", it->curName());  // a refused reset changes nothing
}

TEST_F(MessageTest, HeaderFields) {
  std::int64_t t = 7;
  EXPECT_EQ(-1, msg->getTime(t));
  EXPECT_EQ(7, t);
  // The value is negative and does not fit 32 bits, so a narrowed or unsigned time on the way in
  // or out would show.
  EXPECT_EQ(0, msg->setTime(-12345678901LL));
  EXPECT_EQ(0, msg->getTime(t));
  EXPECT_EQ(-12345678901LL, t);
  EXPECT_EQ(0, msg->clearTime());
  EXPECT_EQ(-1, msg->getTime(t));

  std::string s = "x";
  EXPECT_EQ(-1, msg->getID(s));
  EXPECT_EQ(0, msg->setID("", false));
  EXPECT_EQ(0, msg->getID(s));  // a set, empty id is an id
  EXPECT_EQ("", s);
  EXPECT_EQ(0, msg->setID("first", false));
  // With true the id is set only if there is none yet: the call succeeds but "first" stays. With
  // false, as in the line above, an existing id is replaced, here the empty one.
  EXPECT_EQ(0, msg->setID("second", true));
  EXPECT_EQ(0, msg->getID(s));
  EXPECT_EQ("first", s);

  s = "x";
  EXPECT_EQ(-1, msg->getOrigin(s));
  EXPECT_EQ(-1, it->getOrigin(s));
  EXPECT_EQ(-1, msg->getSession(s));
  EXPECT_EQ("x", s);
  msg->setOrigin("{origin}");
  msg->setSession("sess");
  // The cursor reads the origin from its message's header, not from the node it stands on.
  EXPECT_EQ(0, it->getOrigin(s));
  EXPECT_EQ("{origin}", s);
  EXPECT_EQ(0, msg->getSession(s));
  EXPECT_EQ("sess", s);

  EXPECT_EQ(0, msg->addTarget("b"));
  EXPECT_EQ(0, msg->addTarget("a"));
  // Adding a target twice succeeds but does not list it twice, and the list keeps the order of
  // first adding: b, a. Only the empty name is an error.
  EXPECT_EQ(0, msg->addTarget("b"));
  EXPECT_EQ(-1, msg->addTarget(""));
  EXPECT_EQ((std::vector<std::string>{"b", "a"}), msg->getTargets());
}

TEST_F(MessageTest, NamesAndPaths) {
  // root { data(1307) { system { configuration(1021) { log_level "3" } }, other "o" } }
  ASSERT_EQ(0, it->newChild("data"));
  ASSERT_EQ(0, it->newChild("system"));
  ASSERT_EQ(0, it->newChild(1021));
  ASSERT_EQ(0, it->newChild("log_level"));
  ASSERT_EQ(0, it->putValue(3, 0));
  ASSERT_EQ(0, it->seekRoot());
  ASSERT_EQ(0, it->seek(1307));  // made by name, found by id
  child(77, "o");
  ASSERT_EQ(0, it->seekRoot());

  struct Case {
    const char* path;
    bool found;
    const char* name;  // curName at the target
  };
  // A path is a list of steps, and an empty step makes it invalid, whether from a double or a
  // trailing slash. The lone "/" is the exception and means the root, while the empty string means
  // nothing. A _number step must be written without leading zeros, so _01307 does not find 1307.
  const Case cases[] = {
      {"data", true, "data"},
      {"_1307", true, "data"},
      {"/data/system/configuration/log_level", true, "log_level"},
      {"data/system/_1021", true, "configuration"},
      {"/", true, ""},
      {"", false, nullptr},
      {"data//system", false, nullptr},
      {"data/system/", false, nullptr},
      {"//data", false, nullptr},
      {"data/system/configuration/nosuch", false, nullptr},  // all or nothing
      {"data/..", false, nullptr},
      {"system", false, nullptr},  // only children of the current node
      {"_01307", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(0, it->seekRoot());
    // seekPresence runs first and must leave the cursor on the root, so that the seek after it
    // starts from the same place. Both have to agree on whether the path exists.
    EXPECT_EQ(c.found ? 0 : -1, it->seekPresence(c.path));
    EXPECT_EQ("", it->curName());
    EXPECT_EQ(c.found ? 0 : -1, it->seek(c.path));
    EXPECT_EQ(c.found ? c.name : "", it->curName());
  }
  // A leading "/" starts at the root from anywhere; a relative path does not.
  ASSERT_EQ(0, it->seek("/data/system/configuration/log_level"));
  EXPECT_EQ(0, it->seek(std::string("/data/system")));
  EXPECT_EQ("system", it->curName());
  // The cursor is on system here, and a path without a leading slash looks only below the current
  // node, so the root's child data is not found.
  EXPECT_EQ(-1, it->seek("data"));
  EXPECT_EQ(-1, it->seek(std::string("configuration\0x", 15)));  // no cut at NUL
  int v = 0;
  // A path given to getValue is followed for this read only; the cursor is still on system
  // afterwards. When the path leads nowhere, the call fails.
  EXPECT_EQ(0, it->getValue(v, "configuration/log_level"));
  EXPECT_EQ(3, v);
  EXPECT_EQ("system", it->curName());
  EXPECT_EQ(-1, it->getValue(v, "configuration/nosuch"));
  EXPECT_EQ(-1, it->getValue(v, static_cast<const char*>(nullptr)));

  // By-name child walks.
  ASSERT_EQ(0, it->seek("/data"));
  EXPECT_EQ(0, it->firstChild("system"));
  // There is just one child named system, so this fails and the cursor stays on it. The next call
  // depends on that, as it goes on from there to the sibling with id 77.
  EXPECT_EQ(-1, it->nextSibling("system"));
  EXPECT_EQ(0, it->nextSibling("_77"));
  EXPECT_EQ("o", here(*it));
  EXPECT_EQ(-1, it->firstChild(""));
  EXPECT_EQ(-1, it->firstChild(static_cast<const char*>(nullptr)));
}

TEST_F(MessageTest, NewChildByNameRules) {
  struct Case {
    const char* name;
    int rc;
    int id;  // the element id the node gets, 0 for a name-only node
  };
  // Known names and _number forms give a node with an id, while other valid names are kept as text
  // with id 0. An underscore followed by a letter is an ordinary name. 2147483648 is one more than
  // a 32-bit int can hold, so it is refused and not wrapped.
  const Case cases[] = {
      {"data", 0, 1307},
      {"configuration", 0, 1021},
      {"_1862", 0, 1862},
      {"log_level", 0, 0},
      {"a.b-c_9", 0, 0},
      {"_x", 0, 0},
      {"", -1, 0},
      {"a/b", -1, 0},
      {"a b", -1, 0},
      {"9lives", -1, 0},
      {"_0", -1, 0},
      {"_01", -1, 0},
      {"_2147483648", -1, 0},
      {"ns:name", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, it->seekRoot());
    ASSERT_EQ(c.rc, it->newChild(c.name));
    if (c.rc != 0) {
      EXPECT_EQ("", it->curName());  // no move
      continue;
    }
    EXPECT_EQ(c.id, it->node()->id);
    // A node with an id has no spelling of its own: its name is looked up from the id. A name-only
    // node gives back the text it was made with.
    EXPECT_EQ(c.id ? QRL::QRLDefaultMap::findElemID(c.id) : std::string(c.name), it->curName());
    ASSERT_EQ(0, it->seekUp());
    EXPECT_EQ(0, it->seekPresence(c.name));
  }
  EXPECT_EQ(-1, it->newChild(static_cast<const char*>(nullptr)));
  EXPECT_EQ(-1, it->newChild(0));
  EXPECT_EQ(-1, it->putChild(-1));
}

TEST_F(MessageTest, PutChildStaysAndNewChildMoves) {
  EXPECT_EQ(0, it->putChild(5));
  EXPECT_EQ("", it->curName());
  EXPECT_EQ(0, it->newChild(6));
  EXPECT_EQ("_6", it->curName());
  ASSERT_EQ(0, it->seekRoot());
  std::vector<int> ids;
  // Reads the ids in sibling order, which shows that new children are appended at the end
  // whichever of the two calls made them.
  for (int rc = it->firstChild(); rc == 0; rc = it->nextSibling()) ids.push_back(it->node()->id);
  EXPECT_EQ((std::vector<int>{5, 6}), ids);
}

TEST_F(MessageTest, SavedNamespacesNest) {
  EXPECT_EQ(0, it->saveNamespace(0));  // nothing saved: no effect
  // This node is made before any namespace is saved. It is looked at again near the end, to show
  // that later saves do not reach back to nodes that already exist.
  it->putChild(1);
  ASSERT_EQ(0, it->saveNamespace(292));
  ASSERT_EQ(0, it->newChild(2));
  EXPECT_EQ(292, elemNs(*it));
  // Saved namespaces form a stack whose top goes to each new node. After this call it holds 292
  // and 296; the unknown name below adds a level without a namespace, so node 4 gets 0.
  ASSERT_EQ(0, it->saveNamespace(std::string("log")));
  ASSERT_EQ(0, it->putValue("v", 3));  // value children too
  ASSERT_EQ(0, it->seek(3));
  EXPECT_EQ(296, elemNs(*it));
  ASSERT_EQ(0, it->seekUp());
  ASSERT_EQ(0, it->saveNamespace(std::string("no-such-namespace")));
  it->putChild(4);
  ASSERT_EQ(0, it->seek(4));
  EXPECT_EQ(0, elemNs(*it));
  it->seekUp();
  ASSERT_EQ(0, it->saveNamespace(0));  // ends the unknown one
  ASSERT_EQ(0, it->saveNamespace(0));  // ends "log"
  it->putChild(5);
  ASSERT_EQ(0, it->seek(5));
  EXPECT_EQ(292, elemNs(*it));
  it->seekUp();
  ASSERT_EQ(0, it->saveNamespace(0));
  it->putChild(6);
  ASSERT_EQ(0, it->seek(6));
  EXPECT_EQ(0, elemNs(*it));
  ASSERT_EQ(0, it->seekRoot());
  ASSERT_EQ(0, it->seek(1));
  EXPECT_EQ(0, elemNs(*it));
  // Zero ends a level, so a negative number is not a second way to do so: it is an error.
  EXPECT_EQ(-1, it->saveNamespace(-3));
}

TEST_F(MessageTest, SavedNamespacesNestDeeplyAndTravelWithCopies) {
  // Deeper than the few levels a cursor holds in itself.
  constexpr int kLevels = 20;
  for (int level = 1; level <= kLevels; ++level) {
    // Level n saves namespace 300 + n before making node n, so the number found on a node tells
    // which level was on top. After the loop the stack holds 301 to 320.
    ASSERT_EQ(0, it->saveNamespace(300 + level));
    ASSERT_EQ(0, it->newChild(level));
    ASSERT_EQ(300 + level, elemNs(*it)) << level;
  }
  // A copy, an assigned cursor and a cursor on a copied message carry
  // the whole stack: each ends the levels in the same order.
  std::unique_ptr<QRLBinaryIterator> copy(it->newIterator(false));
  std::unique_ptr<QRLBinaryIterator> other(static_cast<QRLBinaryIterator*>(msg->newIterator()));
  *other = *it;
  std::unique_ptr<QRLBinaryIterator> copied(it->newIterator(true));
  ASSERT_TRUE(copy && copied);
  // The copied message belongs to the test and has to be given back through destroy(). This guard
  // is declared after the cursor on it and so would be destroyed first, which is why the cursor is
  // reset by hand at the end of the test.
  std::unique_ptr<QRL::QRLMessage, void (*)(QRL::QRLMessage*)> copiedMsg(
      copied->getMessage(), [](QRL::QRLMessage* m) { m->destroy(); });
  for (QRLBinaryIterator* cursor : {it.get(), copy.get(), other.get(), copied.get()}) {
    // Counts down because the last saved level ends first: the first node gets 320, and after one
    // saveNamespace(0) the next gets 319. Going back up after each node keeps all of them at the
    // same depth.
    for (int level = kLevels; level >= 1; --level) {
      ASSERT_EQ(0, cursor->newChild(100 + level));
      EXPECT_EQ(300 + level, elemNs(*cursor)) << level;
      cursor->seekUp();
      ASSERT_EQ(0, cursor->saveNamespace(0));
    }
    // Twenty levels were saved and twenty ended, so the stack is empty and a new node has no
    // namespace. A cursor that shared its stack with another would have run out of levels earlier.
    ASSERT_EQ(0, cursor->newChild(99));
    EXPECT_EQ(0, elemNs(*cursor));
    cursor->seekUp();
  }
  copied.reset();
}

TEST_F(MessageTest, SetNamespaceAndOfLastChild) {
  EXPECT_EQ(-1, it->setNamespaceChild(292));  // no child yet
  it->putChild(1);
  it->putChild(2);
  // Applies to the last child only, and the cursor does not move. Node 2 gets 299 while node 1
  // keeps none, as the walk below confirms.
  EXPECT_EQ(0, it->setNamespaceChild(299));
  EXPECT_EQ(0, it->setNamespace(292));
  EXPECT_EQ(292, elemNs(*it));
  // On a node, 0 clears the namespace. Unlike saveNamespace, setNamespace works on the current
  // node itself and not on nodes made later.
  EXPECT_EQ(0, it->setNamespace(0));
  EXPECT_EQ(0, elemNs(*it));
  ASSERT_EQ(0, it->seek(1));
  EXPECT_EQ(0, elemNs(*it));
  ASSERT_EQ(0, it->nextSibling());
  EXPECT_EQ(299, elemNs(*it));
}

TEST_F(MessageTest, FirstStampWins) {
  ASSERT_EQ(0, it->newChild(1));
  EXPECT_EQ("", it->curType());
  EXPECT_EQ(0, it->setComplexType(292, 121));
  EXPECT_EQ(0, it->setComplexType(292, 120));  // the base part's stamp
  EXPECT_EQ("qrl:VEnvConfig", it->curType());
  // A later stamp is ignored but still reported as success, also when it is given by name. A
  // caller can't tell from the result whether its stamp was the one taken.
  EXPECT_EQ(0, it->setComplexType(std::string("pkg"), std::string("PackageRpm")));
  EXPECT_EQ("qrl:VEnvConfig", it->curType());
  EXPECT_EQ(-1, it->setComplexType(-1, 120));
}

TEST_F(MessageTest, StampsByName) {
  struct Case {
    const char* ns;
    const char* type;
    int rc;
    const char* key;
  };
  // An empty namespace is allowed and gives a key without a colon, but an empty type is refused.
  // When one half is unknown the pair is kept as text, and the key reads the same as it would with
  // ids.
  const Case cases[] = {
      {"qrl", "Env", 0, "qrl:Env"},  // known names: the same as by ids
      {"_292", "_122", 0, "qrl:Env"},
      {"", "Package", 0, "Package"},
      {"custom", "Thing", 0, "custom:Thing"},  // unknown names kept as text
      {"qrl", "Thing", 0, "qrl:Thing"},
      {"", "Thing", 0, "Thing"},
      {"qrl", "", -1, ""},
      {"a:b", "T", -1, ""},
      {"ns", "bad type", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ns) + "|" + c.type);
    ASSERT_EQ(0, it->seekRoot());
    ASSERT_EQ(0, it->newChild(1));
    EXPECT_EQ(c.rc, it->setComplexType(std::string(c.ns), std::string(c.type)));
    EXPECT_EQ(c.key, it->curType());
    // Stamps the node a second time to see what the first call left. An accepted stamp stays,
    // while a refused one must leave the node unstamped, so that qrl:Env is taken now.
    EXPECT_EQ(0, it->setComplexType(292, 122));
    EXPECT_EQ(c.rc == 0 ? c.key : "qrl:Env", it->curType());
  }
}

TEST_F(MessageTest, CopyToChildCopiesEverything) {
  MessagePtr other(QRLMsgFactory::createNew());
  std::unique_ptr<QRLMessageIterator> src(other->newIterator());
  // Saved before the item is made, so the item and the nodes below carry 296. The copy must bring
  // the namespace along, as the receiving cursor has none saved.
  ASSERT_EQ(0, src->saveNamespace(296));
  ASSERT_EQ(0, src->newChild("item"));
  ASSERT_EQ(0, src->setComplexType(292, 160));
  ASSERT_EQ(0, src->putValue("top", 0));
  ASSERT_EQ(0, src->newChild(3));
  ASSERT_EQ(0, src->setComplexType(std::string("my"), std::string("Kind")));
  // The explicit length keeps the zero byte and the b after it; a plain literal would end at the
  // zero. The value read from the copy is compared the same way.
  ASSERT_EQ(0, src->putValue(std::string("a\0b", 3), 4));
  ASSERT_EQ(0, src->seekUp());

  ASSERT_EQ(0, it->newChild(9));
  ASSERT_EQ(0, it->copyToChild(*src));
  EXPECT_EQ("item", src->curName());  // neither moves
  EXPECT_EQ("_9", it->curName());
  ASSERT_EQ(0, it->firstChild("item"));
  EXPECT_EQ("qrl:Event", it->curType());
  EXPECT_EQ(296, elemNs(*it));
  EXPECT_EQ("top", here(*it));
  ASSERT_EQ(0, it->seek(3));
  EXPECT_EQ("my:Kind", it->curType());
  std::string v;
  EXPECT_EQ(0, it->getValue(v, 4));
  EXPECT_EQ(std::string("a\0b", 3), v);

  // The copy is independent of its source.
  ASSERT_EQ(0, src->putValue("changed", 0));
  ASSERT_EQ(0, it->seekUp());
  EXPECT_EQ("top", here(*it));

  // A cursor without a message has no node to copy, so it is refused just like a null pointer.
  QRLBinaryIterator nowhere(nullptr);
  EXPECT_EQ(-1, it->copyToChild(nowhere));
  EXPECT_EQ(-1, it->copyToChild(static_cast<const QRLMessageIterator*>(nullptr)));
}

TEST_F(MessageTest, CopyToChildOfOwnAncestor) {
  // root { a(1) { b(2) } }, then a copy of the root under b, then a copy of b
  // under itself.
  ASSERT_EQ(0, it->newChild(1));
  ASSERT_EQ(0, it->newChild(2));
  std::unique_ptr<QRLBinaryIterator> root(it->newIterator(false));
  ASSERT_EQ(0, root->seekRoot());
  // The source contains the node that receives the copy. Were the copy linked while the source was
  // still being walked, the walk would run into its own output and not end.
  ASSERT_EQ(0, it->copyToChild(root.get()));
  ASSERT_EQ(0, it->copyToChild(*it));
  // b now holds: the root copy { a { b } } and a copy of b { root copy { ... } }.
  ASSERT_EQ(0, it->firstChild());
  EXPECT_EQ("", it->curName());
  ASSERT_EQ(0, it->seek(1));
  ASSERT_EQ(0, it->seek(2));
  EXPECT_EQ(-1, it->firstChild());  // the copy was made before it was linked
  // The first _2 is b, the second is the copy of b that now hangs under it. Its child, the root
  // copy, has no name to put in a path and is reached by firstChild.
  ASSERT_EQ(0, it->seek("/_1/_2/_2"));
  ASSERT_EQ(0, it->firstChild());
  ASSERT_EQ(0, it->seek("_1/_2"));
  // The b inside this inner root copy is empty, because the root was copied while b had no
  // children yet.
  EXPECT_EQ(-1, it->firstChild());
  ASSERT_EQ(0, it->seek("/_1/_2/_2"));
  EXPECT_EQ(-1, it->nextSibling());
}

TEST_F(MessageTest, NewIteratorSharedOrIndependent) {
  msg->setID("the-id", false);
  ASSERT_EQ(0, it->newChild(1));
  ASSERT_EQ(0, it->setComplexType(292, 122));
  child(2, "two");
  ASSERT_EQ(0, it->saveNamespace(292));

  std::unique_ptr<QRLBinaryIterator> same(it->newIterator(false));
  ASSERT_TRUE(same);
  EXPECT_EQ(msg.get(), same->getMessage());
  EXPECT_EQ(it->node(), same->node());
  // Both cursors work on one tree, so this node is added to the message that the first cursor sees
  // as well.
  ASSERT_EQ(0, same->newChild(3));
  EXPECT_EQ(292, elemNs(*same));  // the saved namespaces come along

  std::unique_ptr<QRLBinaryIterator> copy(it->newIterator(true));
  ASSERT_TRUE(copy);
  // The caller owns the message that an independent cursor brings with it. This owner is declared
  // after the cursor and would be destroyed before it, hence the explicit reset at the end.
  MessagePtr copied(copy->getMessage());
  ASSERT_NE(msg.get(), copied.get());
  EXPECT_EQ("_1", copy->curName());  // the copied node is the new root
  EXPECT_EQ("qrl:Env", copy->curType());
  EXPECT_EQ(-1, copy->seekUp());
  std::string id;
  EXPECT_EQ(0, copied->getID(id));
  EXPECT_EQ("the-id", id);
  ASSERT_EQ(0, copy->newChild(4));
  EXPECT_EQ(292, elemNs(*copy));
  ASSERT_EQ(0, copy->seekUp());
  ASSERT_EQ(0, copy->seek(2));
  ASSERT_EQ(0, copy->putValue("changed", 0));
  // Node 4 and the changed value were written to the copied message only. The original still has
  // no node 4, and its node 2 still reads "two".
  EXPECT_EQ(-1, it->seekPresence(4));
  std::string v;
  EXPECT_EQ(0, it->getValue(v, 2));
  EXPECT_EQ("two", v);
  copy.reset();  // the cursor before its message
}

TEST_F(MessageTest, IteratorCopiesCarryPositionAndNamespaces) {
  ASSERT_EQ(0, it->newChild(1));
  ASSERT_EQ(0, it->saveNamespace(285));
  QRLBinaryIterator copy(*it);
  EXPECT_EQ(it->node(), copy.node());
  ASSERT_EQ(0, copy.newChild(2));
  EXPECT_EQ(285, elemNs(copy));
  // Starts without a message, so the assignment has to bring over the message and the position,
  // not just the saved namespaces.
  QRLBinaryIterator assigned(nullptr);
  assigned = copy;
  EXPECT_EQ(copy.node(), assigned.node());
  ASSERT_EQ(0, assigned.seekUp());
  EXPECT_EQ(it->node(), assigned.node());
  EXPECT_NE(it->node(), copy.node());  // positions are each cursor's own
}

TEST(IteratorWithoutMessage, EveryOperationFails) {
  QRLBinaryIterator i(nullptr);
  // Both variables start with a value that a failed read must not change, which is checked at the
  // end.
  std::string s = "s";
  int v = 1;
  EXPECT_EQ(nullptr, i.getMessage());
  EXPECT_EQ(-1, i.seekRoot());
  EXPECT_EQ(-1, i.seekUp());
  EXPECT_EQ(-1, i.seek(1));
  // On a message this path succeeds from any node, as it names the root itself. Without a message
  // there is no root, so even this fails.
  EXPECT_EQ(-1, i.seek("/"));
  EXPECT_EQ(-1, i.firstChild());
  EXPECT_EQ(-1, i.newChild(1));
  EXPECT_EQ(-1, i.newChild("a"));
  EXPECT_EQ(-1, i.putValue("x", 0));
  EXPECT_EQ(-1, i.getValue(s, 0));
  EXPECT_EQ(-1, i.getValue(v, 0));
  EXPECT_EQ(-1, i.setComplexType(292, 122));
  EXPECT_EQ(-1, i.deleteFromChild());
  EXPECT_EQ(nullptr, i.newIterator(false));
  EXPECT_EQ(nullptr, i.newIterator(true));
  EXPECT_EQ("", i.curName());
  EXPECT_EQ("", i.curType());
  EXPECT_EQ("s", s);
  EXPECT_EQ(1, v);
}

TEST_F(MessageTest, DeepTreesNeedNoRecursion) {
  // Far deeper than the tree operations let a message grow, built on the
  // tree model itself, so that a walk that recursed would overflow the stack.
  constexpr int kDepth = 100000;
  // Works on the tree directly because newChild would stop at the depth limit. Nodes and value
  // bytes have to come from the tree's own pool, as the tree gives them back there when they are
  // deleted.
  QRL::detail::Tree& tree = dynamic_cast<QRL::QRLBinary&>(*msg).tree();
  QRL::detail::Node* n = tree.root;
  for (int i = 0; i < kDepth; ++i) {
    QRL::detail::Node* c = tree.pool.alloc();
    // The ids run 1, 2, 3, 1 and so on. The first node gets 1 + 0 % 3 = 1, which is what the
    // seek(1) from the root below relies on.
    c->id = 1 + i % 3;
    QRL::detail::appendChild(n, c);
    n = c;
  }
  n->value.assign(tree.pool.bytes(), "bottom");
  std::unique_ptr<QRLBinaryIterator> top(it->newIterator(false));
  ASSERT_EQ(0, top->seekRoot());
  ASSERT_EQ(0, top->seek(1));
  // Copies the chain from its top node, which becomes the root of the new message. An independent
  // copy is not held to the depth limit, unlike copyToChild further down.
  std::unique_ptr<QRLBinaryIterator> copy(top->newIterator(true));
  ASSERT_TRUE(copy);
  MessagePtr copied(copy->getMessage());
  // Starts at 1 because the copy's root is already the first of the 100,000 nodes. The walk then
  // makes 99,999 moves and ends on the node with the value.
  int depth = 1;
  while (copy->firstChild() == 0) ++depth;
  EXPECT_EQ(kDepth, depth);
  EXPECT_EQ("bottom", here(*copy));
  ASSERT_EQ(0, it->seekRoot());
  EXPECT_EQ(-1, it->copyToChild(*top));  // too deep to be a child
  // Deleting the chain is another walk over all its levels. Afterwards the root has no child left,
  // which the next line checks with the other cursor.
  ASSERT_EQ(0, top->deleteFromChild());
  EXPECT_EQ(-1, it->firstChild());
  copy.reset();
}

TEST_F(MessageTest, ReaderThreadsShareOneMessage) {
  for (int i = 1; i <= 50; ++i) {
    ASSERT_EQ(0, it->newChild(i));
    ASSERT_EQ(0, it->setComplexType(292, 122));
    ASSERT_EQ(0, it->putValue(i, 1));
    ASSERT_EQ(0, it->seekUp());
  }
  std::vector<std::thread> readers;
  // Sized before the threads start, so the vector does not move while they run. Each thread adds
  // to its own element, and therefore no lock is needed.
  std::vector<int> sums(4, 0);
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([this, r, &sums] {
      // Each reader has its own cursor, since moving one changes its position. The message itself
      // is only read while the threads run.
      QRLBinaryIterator mine(msg.get());
      for (int round = 0; round < 200; ++round) {
        for (int rc = mine.firstChild(); rc == 0; rc = mine.nextSibling()) {
          int v = 0;
          if (mine.getValue(v, 1) == 0 && mine.curType() == "qrl:Env" && !mine.curName().empty())
            sums[r] += v;
        }
        // The sibling walk ends on the last child, which has children of its own. Without going
        // back to the root the next round would walk those instead.
        mine.seekRoot();
      }
    });
  }
  for (std::thread& t : readers) t.join();
  // Each round adds 1 to 50, which is 1,275, so 200 rounds give 255,000. The sums are read after
  // the joins, when no thread writes to them any more, and a single failed read, wrong type or
  // empty name would make a sum too small.
  for (int s : sums) EXPECT_EQ(200 * 50 * 51 / 2, s);
}

}  // namespace
