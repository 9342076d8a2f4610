// The change count of a message: every successful change of the tree raises
// it, reads and failed changes leave it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "QRLMessageTestSupport.h"

using QRL::QRLBinary;
using QRL::QRLBinaryIterator;
using QRL::QRLMessageIterator;
using qrlmsgtest::MessagePtr;
using qrlmsgtest::MessageTest;

namespace {

// root { 10 "a" { 1 "x" }, 20 "b" }, the cursor on 10.
class Generation : public MessageTest {
 protected:
  // The base class has to set up first, since the message and cursor come from it. child leaves
  // the cursor in place: 20 becomes a sibling of 10, and after the seek "x" lands below 10 with
  // the cursor still there.
  void SetUp() override {
    MessageTest::SetUp();
    child(10, "a");
    child(20, "b");
    ASSERT_EQ(0, it->seek(10));
    child(1, "x");
    std::string pattern = ::testing::TempDir() + "qrlgen-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and dir takes
    // the name only after success.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override {
    // rmdir removes just an empty directory, so the file has to go first.
    std::remove(file().c_str());
    rmdir(dir.c_str());
    MessageTest::TearDown();
  }
  std::string file() const { return dir + "/msg.txt"; }
  // The count is read through QRLBinary; a message of another class would make this reference cast
  // throw.
  std::uint64_t gen() const { return dynamic_cast<const QRLBinary&>(*msg).generation(); }

  std::string dir;
};

// One row of the table. run returns 0 when the step went as planned, so the rows for failed
// changes turn the expected -1 into 0; changes then picks the check on the count.
struct Change {
  const char* what;
  std::function<int(QRLBinaryIterator&, QRL::QRLMessage&, const std::string& file)> run;
  bool changes;  // a successful change of the tree
};

// The rows share one message and one cursor and run in order, so they depend on each other: the
// repeated stamp needs the setComplexType row before it. A new row should leave the cursor where
// the next one expects it.
TEST_F(Generation, EverySuccessfulChangeRaisesItAndNothingElseDoes) {
  MessagePtr other(QRL::QRLMsgFactory::createNew());
  ASSERT_EQ(0, other->fromText("<?qrl 40500?><message><_><data>7</data></_></message>", nullptr));
  char* bytes = nullptr;
  int size = 0;
  ASSERT_EQ(0, other->serialize(&bytes, &size, nullptr, QRL::QRL_MESSAGE_VERSION));
  // The length is passed because binary data may contain zero bytes; the string holds its own
  // copy, so the buffer can be freed at once.
  const std::string encoded(bytes, static_cast<std::size_t>(size));
  std::free(bytes);
  std::unique_ptr<QRLMessageIterator> source(other->newIterator());

  const Change cases[] = {
      // Changes.
      {"newChild(id)",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         // Returns the cursor to the parent, so the next row starts from the same node.
         return i.newChild(5) == 0 ? i.seekUp() : -1;
       },
       true},
      {"newChild(name)",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.newChild("value_type") == 0 ? i.seekUp() : -1;
       },
       true},
      {"putChild",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) { return i.putChild(6); },
       true},
      {"putValue on the node",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.putValue("new", 0);
       },
       true},
      {"putValue as a child",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) { return i.putValue(3, 7); },
       true},
      {"putValueBase64",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.putValueBase64("xy", 8);
       },
       true},
      {"setNamespace",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.setNamespace(292);
       },
       true},
      {"setNamespaceChild",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.setNamespaceChild(292);
       },
       true},
      {"setComplexType",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.setComplexType(292, 147);
       },
       true},
      {"stamp on a stamped node",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         // The call returns 0 although nothing is written, so the count has to follow the actual
         // change and not the return code.
         return i.setComplexType(292, 148);  // the first stamp stays
       },
       false},
      {"copyToChild",
       [&source](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.copyToChild(*source);
       },
       true},
      {"deserializeToChild",
       [&encoded](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.deserializeToChild(encoded.data(), static_cast<int>(encoded.size()));
       },
       true},
      {"fromTextToChild",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.fromTextToChild("<data>1</data>");
       },
       true},
      {"deleteFromChild",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         // Needs a child 1 under the cursor, which SetUp put there.
         return i.seek(1) == 0 ? i.deleteFromChild() : -1;
       },
       true},
      {"fromText",
       [](QRLBinaryIterator& i, QRL::QRLMessage& m, const std::string&) {
         const int rc =
             m.fromText("<?qrl 40500?><message><_><data>2</data></_></message>", nullptr);
         // Loading a whole message replaces the content the cursor stood in, so it goes back to
         // the root before the next row uses it. The result is kept first, so that the move cannot
         // hide a failure.
         i.seekRoot();
         return rc;
       },
       true},
      {"fromTextFile",
       [](QRLBinaryIterator& i, QRL::QRLMessage& m, const std::string& f) {
         // The message reads back its own text, so even a load of equal content must raise the
         // count.
         const int rc = m.toTextFile(f) == 0 ? m.fromTextFile(f) : -1;
         i.seekRoot();
         return rc;
       },
       true},
      {"init",
       [&encoded](QRLBinaryIterator& i, QRL::QRLMessage& m, const std::string&) {
         const int rc =
             dynamic_cast<QRLBinary&>(m).init(encoded.data(), static_cast<int>(encoded.size()));
         i.seekRoot();
         return rc;
       },
       true},
      {"create",
       [](QRLBinaryIterator& i, QRL::QRLMessage& m, const std::string&) {
         const int rc = m.create("root");
         i.seekRoot();
         return rc;
       },
       true},
      // Reads and moves.
      {"reads and moves",
       [](QRLBinaryIterator& i, QRL::QRLMessage& m, const std::string&) {
         std::string s;
         int v = 0;
         // These results are not checked: the row returns 0 whether or not a value is found, and
         // the count alone decides it.
         i.getValue(s, 0);
         i.getValue(v, "value_type");
         i.firstChild();
         i.seekRoot();
         // Unlike setNamespace above, saveNamespace must leave the count alone.
         i.saveNamespace(292);
         i.saveNamespace(0);
         std::unique_ptr<QRLMessageIterator> copy(i.newIterator(false));
         char* text = m.toText(nullptr, "", QRL::QRL_MESSAGE_VERSION);
         std::free(text);
         // The deep copy is a separate message that the caller releases with destroy(); making it
         // must not touch the count of the original.
         QRL::QRLMessage* deep = m.copy(true);
         deep->destroy();
         return 0;
       },
       false},
      {"toTextFile",
       [](QRLBinaryIterator&, QRL::QRLMessage& m, const std::string& f) { return m.toTextFile(f); },
       false},
      {"header setters",
       [](QRLBinaryIterator&, QRL::QRLMessage& m, const std::string&) {
         // The bitwise | runs all three setters without stopping early and gives 0 only if each
         // returned 0. ID, target and origin lie outside the counted tree.
         return m.setID("id", false) | m.addTarget("t") | m.setOrigin("o");
       },
       false},
      // Failed changes.
      {"failed newChild",
       [](QRLBinaryIterator& i, QRL::QRLMessage&, const std::string&) {
         return i.newChild(0) == -1 ? 0 : -1;
       },
       false},
      {"failed fromText",
       [](QRLBinaryIterator&, QRL::QRLMessage& m, const std::string&) {
         // The text ends with its tags still open, so the parse fails after it has begun, and the
         // count must still be as before.
         return m.fromText("<message><data>", nullptr) == -1 ? 0 : -1;
       },
       false},
      {"failed fromTextFile",
       [](QRLBinaryIterator&, QRL::QRLMessage& m, const std::string& f) {
         // No row creates a file of this name, so there is nothing to read.
         return m.fromTextFile(f + ".missing") == -1 ? 0 : -1;
       },
       false},
      {"failed init",
       [](QRLBinaryIterator&, QRL::QRLMessage& m, const std::string&) {
         return dynamic_cast<QRLBinary&>(m).init("junk", 4) == -1 ? 0 : -1;
       },
       false},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.what);
    // Read anew for each row, so a row is judged by its own effect and not by those before it.
    const std::uint64_t before = gen();
    ASSERT_EQ(0, c.run(*it, *msg, file()));
    if (c.changes) {
      // Asks for a larger count, not for exactly one more, as a single call may raise it by
      // several steps.
      EXPECT_GT(gen(), before);
    } else {
      EXPECT_EQ(gen(), before);
    }
  }
}

}  // namespace
