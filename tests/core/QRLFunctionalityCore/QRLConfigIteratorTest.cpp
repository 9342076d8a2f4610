/*
 * Runs a QRLConfigurationIterator over small trees built in memory and checks result codes,
 * current names, levels and the text of the resulting message. The trees come from put and
 * buildConfig, and iteratorOver turns them into an iterator that works on its own copy, so edits
 * have to be read back through that iterator. The node "data", called 1307 in the comments, is
 * level 0, and the node "configuration", called 1021, sits between a section and its keys without
 * counting as a level. levelOf finds the level by walking up to "data", so it moves the iterator,
 * and name checks have to come before it. The last tests replace the abort handler to see the
 * reports made when a position cannot be saved or restored.
 */
#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLConfiguration;
using QRL::QRLConfigurationIterator;
using qrltest::TestMessage;

namespace {

// getIterator returns a bare pointer that the caller has to delete, hence the owning pointer.
typedef std::unique_ptr<QRLConfigurationIterator> IteratorPtr;

// Goes down a "/"-path of names from the root of m, creating what is
// missing, and stores text there unless it is null.
void put(TestMessage& m, const std::string& path, const char* text = nullptr) {
  // This is the message's own cursor, so position carries over between calls. Going to the root
  // first and last makes the paths independent of each other.
  QRL::QRLMessageIterator& it = m.it();
  it.seekRoot();
  std::string::size_type start = 0;
  // For "data/bare" the first round finds the slash at 4, takes "data" and sets start to 5. The
  // second finds no slash, takes "bare" and breaks.
  while (start <= path.size()) {
    const std::string::size_type slash = path.find('/', start);
    // Without a further slash the length is far too large, and substr cuts it to the rest of the
    // path.
    const std::string name = path.substr(start, slash - start);
    // Existing nodes are reused, so several paths can share a prefix. After newChild the next
    // round continues from the new node, which therefore has to be the current one.
    if (it.seek(name.c_str()) != 0) {
      // A fatal assertion leaves only this function, which has to return void for that. The
      // calling test goes on with the failure recorded.
      ASSERT_EQ(0, it.newChild(name.c_str())) << name;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (text != nullptr) {
    ASSERT_EQ(0, it.putValue(text, 0));
  }
  it.seekRoot();
}

// Sections "system" and "net" with keys (one with children two deep), a
// section without 1021 and one whose 1021 holds no key.
void buildConfig(TestMessage& m) {
  // The order of the sections matters to the sibling tests: system, net, bare, empty. The later
  // log_level paths add children to the node that already holds "3".
  put(m, "data/system/configuration/log_level", "3");
  put(m, "data/system/configuration/log_level/detail/depth", "deep");
  put(m, "data/system/configuration/log_level/other", "o");
  put(m, "data/system/configuration/format", "long");
  put(m, "data/net/configuration/port", "80");
  put(m, "data/bare");
  put(m, "data/empty/configuration");
}

// The QRLConfiguration is a temporary that ends with the statement, so the iterator must not
// depend on it. EXPECT is used because a fatal assertion cannot leave a function that returns a
// value.
IteratorPtr iteratorOver(const TestMessage& m) {
  IteratorPtr it(QRLConfiguration(m.get()).getIterator());
  EXPECT_NE(nullptr, it);
  return it;
}

// Comparing this text before and after a call shows whether anything in the tree changed. The
// buffer belongs to the caller, and a null result becomes an empty string, for which free does
// nothing.
std::string textOf(QRL::QRLMessage* message) {
  char* text = message->toText(nullptr, "", QRL::QRL_MESSAGE_VERSION);
  const std::string s = text != nullptr ? text : "";
  std::free(text);
  return s;
}

// The level, counted by going up until that fails; every step must land on
// a named level, never on a 1021, and the walk must end on 1307.
int levelOf(QRLConfigurationIterator& it) {
  // From system/log_level/detail the steps land on log_level, system and data, which gives 3.
  // Afterwards the iterator is at level 0, and several tests go on from there with relative paths.
  int level = 0;
  while (it.seekUp() == 0) {
    EXPECT_NE("configuration", it.curName());
    ++level;
  }
  EXPECT_EQ("data", it.curName());
  return level;
}

// ---------------------------------------------------------------------------
// Moving by paths

enum class Op { Seek, Presence, Up };

// One row is a start position, a single operation and the state expected after it. For a failed
// operation, level and name therefore repeat the start position. Rows with Op::Up leave path
// unused.
struct MoveCase {
  const char* start;  // seek from level 0 first ("" stays there)
  Op op;
  const char* path;
  int result;
  int level;  // afterwards
  const char* name;
};

// GoogleTest finds this overload through the namespace of MoveCase and prints it for a failing row
// in place of raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << "from \"" << c.start << "\" "
      << (c.op == Op::Seek ? "seek"
          : c.op == Op::Up ? "seekUp"
                           : "seekPresence")
      << " \"" << c.path << '"';
}

// The fixture is empty because the tests build a fresh tree for each row, so no row sees the
// position or edits of another.
class IteratorMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(IteratorMoves, ResultLevelAndName) {
  const MoveCase& c = GetParam();
  TestMessage m;
  buildConfig(m);
  IteratorPtr it = iteratorOver(m);
  // Seeking an empty path is itself a failure, as one row of the table checks, so an empty start
  // skips the seek.
  ASSERT_EQ(0, std::string(c.start).empty() ? 0 : it->seek(c.start));
  const int result = c.op == Op::Seek ? it->seek(c.path)
                     : c.op == Op::Up ? it->seekUp()
                                      : it->seekPresence(c.path);
  EXPECT_EQ(c.result, result);
  // The name has to be compared before levelOf walks the iterator away.
  EXPECT_EQ(c.name, it->curName());
  EXPECT_EQ(c.level, levelOf(*it));
}

// The key log_level is expected at level 2 although it lies three nodes below "data", because 1021
// is not counted. The row seeking "detail/missing" from log_level fails only at its second
// component and still expects log_level at level 2, not detail at level 3. An empty component, as
// in "system//log_level" or "log_level/", makes the whole path fail.
INSTANTIATE_TEST_SUITE_P(
    Table, IteratorMoves,
    ::testing::Values(
        // Absolute paths start at 1307 from anywhere.
        MoveCase{"", Op::Seek, "/", 0, 0, "data"},
        MoveCase{"system/log_level/detail", Op::Seek, "/", 0, 0, "data"},
        MoveCase{"net/port", Op::Seek, "/system/format", 0, 2, "format"},
        // Sections and keys: 1021 is stepped through, never named.
        MoveCase{"", Op::Seek, "system", 0, 1, "system"},
        MoveCase{"", Op::Seek, "system/log_level", 0, 2, "log_level"},
        MoveCase{"system", Op::Seek, "log_level", 0, 2, "log_level"},
        MoveCase{"", Op::Seek, "system/configuration", -1, 0, "data"},
        // Below a key, components name direct children.
        MoveCase{"system/log_level", Op::Seek, "detail", 0, 3, "detail"},
        MoveCase{"system/log_level", Op::Seek, "detail/depth", 0, 4, "depth"},
        MoveCase{"system/log_level/detail", Op::Seek, "depth", 0, 4, "depth"},
        // Failures stay where they started.
        MoveCase{"", Op::Seek, "system/missing", -1, 0, "data"},
        MoveCase{"system", Op::Seek, "missing/log_level", -1, 1, "system"},
        MoveCase{"system/log_level", Op::Seek, "detail/missing", -1, 2, "log_level"},
        MoveCase{"", Op::Seek, "bare/key", -1, 0, "data"},
        MoveCase{"", Op::Seek, "system//log_level", -1, 0, "data"},
        MoveCase{"system", Op::Seek, "log_level/", -1, 1, "system"},
        MoveCase{"", Op::Seek, "", -1, 0, "data"},
        MoveCase{"system", Op::Seek, "//", -1, 1, "system"},
        // seekPresence answers without moving.
        MoveCase{"", Op::Presence, "system/log_level/detail/depth", 0, 0, "data"},
        MoveCase{"system", Op::Presence, "log_level", 0, 1, "system"},
        MoveCase{"system/log_level", Op::Presence, "/net/port", 0, 2, "log_level"},
        MoveCase{"system", Op::Presence, "missing", -1, 1, "system"},
        MoveCase{"", Op::Presence, "/", 0, 0, "data"},
        // One level up per call; from a key out of 1021 as well.
        MoveCase{"system/log_level/detail/depth", Op::Up, "", 0, 3, "detail"},
        MoveCase{"system/log_level/detail", Op::Up, "", 0, 2, "log_level"},
        MoveCase{"system/log_level", Op::Up, "", 0, 1, "system"},
        MoveCase{"system", Op::Up, "", 0, 0, "data"}, MoveCase{"", Op::Up, "", -1, 0, "data"}));

TEST(ConfigurationIterator, ComesFromANonEmptyConfigurationOnly) {
  // A configuration without a message gives null instead of an iterator with nothing to walk.
  EXPECT_EQ(nullptr, QRLConfiguration().getIterator());
  TestMessage m;
  buildConfig(m);
  IteratorPtr it = iteratorOver(m);
  EXPECT_EQ("data", it->curName());
  // Different message pointers show that the iterator has its own copy. The same holds between an
  // iterator and one obtained from it.
  EXPECT_NE(m.get(), it->getMessage());
  IteratorPtr second(it->getIterator());
  ASSERT_NE(nullptr, second);
  EXPECT_NE(it->getMessage(), second->getMessage());
  ASSERT_EQ(0, it->seek("system"));
  // Only the second iterator is asked here. It was created before the seek, so this also shows
  // that the two do not share a position.
  EXPECT_EQ("data", second->curName()) << "a new iterator starts at level 0";
}

// ---------------------------------------------------------------------------
// Values

TEST(ConfigurationIterator, ValuesGoThroughTheSectionsNode) {
  // The pairs of functions bring three value types to one string form, so a single loop can check
  // them alike. The lambdas capture nothing, which is what lets them convert to plain function
  // pointers.
  struct Kind {
    const char* name;
    int (*put)(QRLConfigurationIterator&, const std::string& path);
    int (*get)(QRLConfigurationIterator&, const std::string& path, std::string& got);
    const char* expected;
  };
  const Kind kinds[] = {
      {"text",
       [](QRLConfigurationIterator& it, const std::string& p) {
         return it.putValue(std::string("long"), p);
       },
       [](QRLConfigurationIterator& it, const std::string& p, std::string& got) {
         return it.getValue(got, p);
       },
       "long"},
      {"int", [](QRLConfigurationIterator& it, const std::string& p) { return it.putValue(7, p); },
       [](QRLConfigurationIterator& it, const std::string& p, std::string& got) {
         // The number is turned into text even after a failed read, so the caller has to look at
         // the result code before it looks at got.
         int v = 0;
         const int r = it.getValue(v, p);
         got = std::to_string(v);
         return r;
       },
       "7"},
      {"base64",
       [](QRLConfigurationIterator& it, const std::string& p) {
         // The length is given explicitly and the bytes are not printable text. Neither byte is
         // zero, so the expected value can still be compared as a C string.
         return it.putValueBase64(std::string("\x01\xff", 2), p);
       },
       [](QRLConfigurationIterator& it, const std::string& p, std::string& got) {
         return it.getValueBase64(got, p);
       },
       "\x01\xff"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    TestMessage m;
    // Only "data" exists at first, so the write has to create the section, its 1021 and the key.
    put(m, "data");
    IteratorPtr it = iteratorOver(m);
    ASSERT_EQ(0, k.put(*it, "system/log_level"));
    // The write goes two levels down, but the iterator must be back where it was.
    EXPECT_EQ("data", it->curName());
    std::string got;
    ASSERT_EQ(0, k.get(*it, "system/log_level", got));
    EXPECT_EQ(k.expected, got);
    // Stored at section/1021/key, and read the same from inside the section.
    const std::unique_ptr<QRL::QRLMessageIterator> raw(it->getMessage()->newIterator());
    // The raw iterator follows the real node names, so 1021 has to be spelled out here, whereas
    // the configuration iterator refuses it as a path component.
    EXPECT_EQ(0, raw->seek("/data/system/configuration/log_level"));
    ASSERT_EQ(0, it->seek("system"));
    // Without clearing, the second read could pass on the text left by the first.
    got.clear();
    ASSERT_EQ(0, k.get(*it, "log_level", got));
    EXPECT_EQ(k.expected, got);
    EXPECT_EQ(1, levelOf(*it));
  }
}

TEST(ConfigurationIterator, WritesBelowAKeyAndReplacesValues) {
  TestMessage m;
  buildConfig(m);
  IteratorPtr it = iteratorOver(m);
  ASSERT_EQ(0, it->seek("system/log_level"));
  // This path exists in the tree and the next one does not, so the two writes cover replacing a
  // value and creating nodes below a key.
  ASSERT_EQ(0, it->putValue(std::string("new"), "detail/depth"));
  ASSERT_EQ(0, it->putValue(std::string("x"), "made/here"));
  EXPECT_EQ("log_level", it->curName());
  std::string got;
  // The leading slash starts again at level 0, although the iterator still stands on log_level.
  ASSERT_EQ(0, it->getValue(got, "/system/log_level/detail/depth"));
  EXPECT_EQ("new", got);
  ASSERT_EQ(0, it->getValue(got, "/system/log_level/made/here"));
  EXPECT_EQ("x", got);
  // Replaced in place, and no 1021 below a key.
  const std::unique_ptr<QRL::QRLMessageIterator> raw(it->getMessage()->newIterator());
  ASSERT_EQ(0, raw->seek("/data/system/configuration/log_level/detail"));
  ASSERT_EQ(0, raw->firstChild("depth"));
  // firstChild found one "depth", and no second one may follow. A write that added a node instead
  // of replacing the value would be caught here.
  EXPECT_EQ(-1, raw->nextSibling("depth"));
  EXPECT_EQ(-1, raw->seekPresence("configuration"));
  EXPECT_EQ(0, raw->seek("/data/system/configuration/log_level/made/here"));
  // Both writes and both reads have left the iterator on log_level, still counted as level 2.
  EXPECT_EQ(2, levelOf(*it));
}

TEST(ConfigurationIterator, FailedReadsLeaveTheOutputAndThePosition) {
  TestMessage m;
  buildConfig(m);
  IteratorPtr it = iteratorOver(m);
  ASSERT_EQ(0, it->seek("system"));
  // Neither "kept" nor 42 occurs in the tree, so an output that was touched by a failed read would
  // show.
  std::string text = "kept";
  int value = 42;
  EXPECT_EQ(-1, it->getValue(text, "missing"));
  EXPECT_EQ(-1, it->getValue(value, "missing/deeper"));
  // Here the key is found and the conversion fails, unlike the reads before it, where the path is
  // missing.
  EXPECT_EQ(-1, it->getValue(value, "format")) << "\"long\" is no integer";
  EXPECT_EQ(-1, it->getValueBase64(text, "log_level//detail"));
  EXPECT_EQ("kept", text);
  EXPECT_EQ(42, value);
  EXPECT_EQ("system", it->curName());
  EXPECT_EQ(1, levelOf(*it));
}

TEST(ConfigurationIterator, FailedWriteKeepsWhatItCreatedAndThePosition) {
  TestMessage m;
  put(m, "data");
  IteratorPtr it = iteratorOver(m);
  // The section and its 1021 are created before the empty component stops the write, so "key"
  // never comes into being.
  EXPECT_EQ(-1, it->putValue(1, "fresh//key"));
  // This write gets one node further: the key is created, and the empty component after the last
  // slash makes it fail.
  EXPECT_EQ(-1, it->putValue(1, "other/key/"));
  EXPECT_EQ("data", it->curName());
  // The raw iterator is deleted by hand below. The checks in between are EXPECTs, which do not
  // leave the test before that point.
  QRL::QRLMessageIterator* raw = it->getMessage()->newIterator();
  EXPECT_EQ(0, raw->seek("/data/fresh/configuration"));
  // Finding no child shows that nothing was created beyond the component that failed.
  EXPECT_EQ(-1, raw->firstChild());
  EXPECT_EQ(0, raw->seek("/data/other/configuration/key"));
  EXPECT_EQ(-1, raw->firstChild());
  delete raw;
  EXPECT_EQ(0, levelOf(*it));
}

TEST(ConfigurationIterator, WithoutConfigurationDataNothingIsReadOrCreated) {
  // Keys directly under the root must not pass for a configuration.
  TestMessage m;
  // The names match those of a real configuration, but "data" is missing above them. An iterator
  // that took the root for level 0 would find log_level.
  put(m, "system/configuration/log_level", "3");
  put(m, "other");
  const std::string before = textOf(m.get());
  IteratorPtr it = iteratorOver(m);
  std::string text = "kept";
  EXPECT_EQ(-1, it->seek("system"));
  // Even the path to level 0 fails, since there is no such node to stand on.
  EXPECT_EQ(-1, it->seek("/"));
  EXPECT_EQ(-1, it->seekPresence("system/log_level"));
  EXPECT_EQ(-1, it->getValue(text, "system/log_level"));
  EXPECT_EQ(-1, it->putValue(1, "system/log_level"));
  // Writes create missing sections and keys but not "data" itself, for a relative path and for an
  // absolute one.
  EXPECT_EQ(-1, it->putValue(1, "/fresh/key"));
  EXPECT_EQ(-1, it->newChild("made"));
  EXPECT_EQ(-1, it->firstChild());
  EXPECT_EQ(-1, it->firstChild("system"));
  EXPECT_EQ(-1, it->nextSibling());
  EXPECT_EQ(-1, it->deleteFromChild());
  EXPECT_EQ(-1, it->seekUp());
  EXPECT_EQ("kept", text);
  // The iterator's copy still gives the same text as the source did, so none of the refused calls
  // left a node behind.
  EXPECT_EQ(before, textOf(it->getMessage()));
}

TEST(ConfigurationIterator, EditsStayInTheIteratorUntilTakenOut) {
  TestMessage m;
  buildConfig(m);
  // The source is const and is asked for an iterator twice. The second one must still see the
  // value from buildConfig.
  const QRLConfiguration source(m.get());
  std::unique_ptr<QRLConfiguration> edited;
  {
    IteratorPtr it(source.getIterator());
    ASSERT_NE(nullptr, it);
    ASSERT_EQ(0, it->putValue(9, "system/log_level"));
    // getConfig hands over a new object that the caller owns. It is a snapshot, so the write of 10
    // that follows must reach neither it nor the source.
    edited.reset(it->getConfig());
    ASSERT_EQ(0, it->putValue(10, "system/log_level")) << "after getConfig: not in the copy";
  }
  // The iterator and its message are gone; the copy lives on.
  IteratorPtr fromSource(source.getIterator());
  IteratorPtr fromEdited(edited->getIterator());
  ASSERT_NE(nullptr, fromEdited);
  int level = 0;
  ASSERT_EQ(0, fromSource->getValue(level, "system/log_level"));
  EXPECT_EQ(3, level);
  ASSERT_EQ(0, fromEdited->getValue(level, "system/log_level"));
  // The three values tell the owners apart: 3 is in the source, 9 in the snapshot, and 10 was only
  // in the iterator that is gone.
  EXPECT_EQ(9, level);
}

// ---------------------------------------------------------------------------
// Child steps and deletes

TEST(ConfigurationIterator, ChildStepsGoThroughTheSectionsNode) {
  TestMessage m;
  buildConfig(m);
  IteratorPtr it = iteratorOver(m);
  // At level 0 the children are the sections themselves. From "net" the same call has to pass
  // through 1021 to reach "port".
  ASSERT_EQ(0, it->firstChild());
  EXPECT_EQ("system", it->curName());
  ASSERT_EQ(0, it->nextSibling());
  EXPECT_EQ("net", it->curName());
  ASSERT_EQ(0, it->firstChild());
  EXPECT_EQ("port", it->curName());
  // "port" is the only key of its section, and the failed step leaves the iterator on it.
  EXPECT_EQ(-1, it->nextSibling());
  EXPECT_EQ(2, levelOf(*it));

  // levelOf has brought the iterator back to level 0, so "net" is looked for among the sections.
  ASSERT_EQ(0, it->firstChild("net"));
  // A key created from a section goes below its 1021 and becomes the current node, hence level 2.
  ASSERT_EQ(0, it->newChild("timeout"));
  EXPECT_EQ(2, levelOf(*it));
  EXPECT_EQ(0, it->seekPresence("net/timeout"));
  EXPECT_EQ(0, it->seekPresence("net/port"));

  // At level 0 the new child is a section, so it is at level 1.
  ASSERT_EQ(0, it->newChild("extra"));
  EXPECT_EQ("extra", it->curName());
  EXPECT_EQ(1, levelOf(*it));
  ASSERT_EQ(0, it->seek("system"));
  // The named step passes over "net" and "bare" to reach "empty".
  ASSERT_EQ(0, it->nextSibling("empty"));
  EXPECT_EQ("empty", it->curName());
  // The search goes forward only. "system" exists but comes before "empty", so it is not found and
  // the position stays.
  EXPECT_EQ(-1, it->nextSibling("system"));
  EXPECT_EQ("empty", it->curName());
  EXPECT_EQ(1, levelOf(*it));
  EXPECT_EQ(-1, it->nextSibling()) << "level 0 has no siblings";
}

TEST(ConfigurationIterator, FailedChildStepsStayOnTheSection) {
  TestMessage m;
  buildConfig(m);
  IteratorPtr it = iteratorOver(m);
  const std::string before = textOf(it->getMessage());

  // No 1021: nothing is created, not even 1021.
  ASSERT_EQ(0, it->seek("bare"));
  // putValue would create the missing 1021, but newChild must not.
  EXPECT_EQ(-1, it->newChild("key"));
  EXPECT_EQ(-1, it->firstChild());
  EXPECT_EQ(-1, it->firstChild("key"));
  EXPECT_EQ("bare", it->curName());
  EXPECT_EQ(before, textOf(it->getMessage()));
  // This also returns the iterator to level 0, which the relative seek to "empty" below needs.
  EXPECT_EQ(1, levelOf(*it));

  // An empty 1021: on the section, level 1, and a key path still works.
  ASSERT_EQ(0, it->seek("empty"));
  EXPECT_EQ(-1, it->firstChild());
  EXPECT_EQ("empty", it->curName());
  // The iterator is still on "empty", so the path has to be absolute.
  ASSERT_EQ(0, it->seek("/system"));
  EXPECT_EQ(-1, it->firstChild("missing"));
  EXPECT_EQ("system", it->curName());
  // A key can be reached from here only if the failed firstChild went back to the section. Had it
  // stayed on 1021, position and level would no longer agree.
  ASSERT_EQ(0, it->seek("log_level"));
  EXPECT_EQ(2, levelOf(*it));

  // Deeper: a child without children, and a name no node can carry.
  ASSERT_EQ(0, it->seek("system/format"));
  EXPECT_EQ(-1, it->firstChild());
  // An empty name is refused, and so is one with a slash, which could not be reached again because
  // the slash separates path components.
  EXPECT_EQ(-1, it->newChild(""));
  EXPECT_EQ(-1, it->newChild("no/slash"));
  EXPECT_EQ("format", it->curName());
  EXPECT_EQ(2, levelOf(*it));
  EXPECT_EQ(before, textOf(it->getMessage()));
}

// The relative seek is the stronger check. It works only if both the cursor and the level the
// iterator keeps were moved to the parent.
struct DeleteCase {
  const char* start;
  int result;
  const char* nameAfter;
  int levelAfter;
  const char* seekAfter;  // relative, from where the delete left the iterator
  const char* nameAtSeek;
  int levelAtSeek;
  const char* gone;  // absolute path that must no longer exist, or null
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << "delete at \"" << c.start << '"'; }

class IteratorDeletes : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(IteratorDeletes, LevelFollowsTheCursor) {
  const DeleteCase& c = GetParam();
  TestMessage m;
  buildConfig(m);
  IteratorPtr it = iteratorOver(m);
  ASSERT_EQ(0, std::string(c.start).empty() ? 0 : it->seek(c.start));
  EXPECT_EQ(c.result, it->deleteFromChild());
  EXPECT_EQ(c.nameAfter, it->curName());
  if (c.gone != nullptr) {
    // The path is absolute and seekPresence does not move, so the check leaves the position for
    // the relative seek below as it is.
    EXPECT_EQ(-1, it->seekPresence(c.gone));
  }
  ASSERT_EQ(0, it->seek(c.seekAfter));
  EXPECT_EQ(c.nameAtSeek, it->curName());
  EXPECT_EQ(c.levelAtSeek, levelOf(*it));
}

// Checked again without the relative seek, on a fresh iterator.
TEST_P(IteratorDeletes, LevelAfterTheDelete) {
  const DeleteCase& c = GetParam();
  TestMessage m;
  buildConfig(m);
  IteratorPtr it = iteratorOver(m);
  ASSERT_EQ(0, std::string(c.start).empty() ? 0 : it->seek(c.start));
  it->deleteFromChild();
  // levelOf walks to level 0, which would spoil the relative seek of the other test, so the level
  // right after the delete is checked separately.
  EXPECT_EQ(c.levelAfter, levelOf(*it));
}

// Deleting log_level has to land on "system" and not on the 1021 that was its parent node. From
// there "format" is reached at level 2. At level 0 the delete is refused, so "data" cannot be
// removed this way.
INSTANTIATE_TEST_SUITE_P(
    Table, IteratorDeletes,
    ::testing::Values(DeleteCase{"system/log_level/detail", 0, "log_level", 2, "other", "other", 3,
                                 "/system/log_level/detail"},
                      DeleteCase{"system/log_level", 0, "system", 1, "format", "format", 2,
                                 "/system/log_level"},
                      DeleteCase{"net", 0, "data", 0, "system", "system", 1, "/net"},
                      DeleteCase{"", -1, "data", 0, "system/log_level", "log_level", 2, nullptr}));

// ---------------------------------------------------------------------------
// Broken invariants

class ExposedIterator : public QRLConfigurationIterator {
 public:
  // The tests pass a message that they do not delete themselves, either a copy or a newly created
  // one.
  explicit ExposedIterator(QRL::QRLMessage* message) : QRLConfigurationIterator(message) {}
  using QRLConfigurationIterator::restorePath;
  using QRLConfigurationIterator::savePath;
};

// A message that hands out no cursor.
class CursorlessMessage : public QRL::QRLBinary {
 public:
  // The content can still be read as text, which lets the test compare it although no iterator
  // over it exists.
  QRL::QRLMessageIterator* newIterator() override { return nullptr; }
};

// Checks that exactly one report came in since the last call. The clearing at the end lets a test
// call this after one operation after another.
void expectOneReport(const char* function) {
  const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
  ASSERT_EQ(1u, calls.size()) << function;
  EXPECT_EQ("QRLFunctionalityCore", calls[0].module);
  // Only part of the file name is compared, because the path in front of it depends on the build.
  EXPECT_NE(std::string::npos, calls[0].file.find("QRLConfig")) << calls[0].file;
  EXPECT_EQ(function, calls[0].function);
  EXPECT_EQ(function, calls[0].message);
  QRL::clearRecordedAborts();
}

TEST(ConfigurationIterator, RestoreWithoutASavedPositionIsReported) {
  // With a handler that returns, the reporting function goes on and gives its error code, so the
  // test can check both.
  const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  TestMessage m;
  buildConfig(m);
  ExposedIterator it(m.get()->copy(false));
  ASSERT_EQ(0, it.seek("system"));
  // A successful seek leaves the position from before it saved, and restoring goes back there,
  // from "system" to "data".
  ASSERT_EQ(0, it.restorePath()) << "the seek's saved position";
  EXPECT_EQ("data", it.curName());
  // Restoring has used up the saved position, so a second call has nothing to go back to and
  // reports that.
  EXPECT_EQ(-1, it.restorePath());
  expectOneReport("QRL::QRLConfigurationIterator::restorePath");
  EXPECT_EQ("data", it.curName());
  ASSERT_EQ(0, it.seek("system/log_level"));
  // The reported error must not disturb later seeks or the counting of levels.
  EXPECT_EQ(2, levelOf(it));
}

TEST(ConfigurationIterator, SaveWithoutACursorIsReported) {
  const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  CursorlessMessage* message = new CursorlessMessage;
  TestMessage m;
  buildConfig(m);
  // The content is copied over as text from a normal message, so the paths used below do exist and
  // the failures come from the missing cursor alone.
  ASSERT_EQ(0, message->fromText(textOf(m.get()).c_str(), nullptr));
  const std::string before = textOf(message);
  ExposedIterator it(message);
  EXPECT_EQ(-1, it.savePath());
  expectOneReport("QRL::QRLConfigurationIterator::savePath");
  std::string text = "kept";
  // Seeks, reads, writes and newChild save the position before they do anything else, so their
  // report names savePath.
  EXPECT_EQ(-1, it.seek("system"));
  expectOneReport("QRL::QRLConfigurationIterator::savePath");
  EXPECT_EQ(-1, it.getValue(text, "system/log_level"));
  expectOneReport("QRL::QRLConfigurationIterator::savePath");
  EXPECT_EQ(-1, it.putValue(1, "system/log_level"));
  expectOneReport("QRL::QRLConfigurationIterator::savePath");
  EXPECT_EQ(-1, it.newChild("key"));
  expectOneReport("QRL::QRLConfigurationIterator::savePath");
  EXPECT_EQ(-1, it.seekUp());
  EXPECT_EQ(-1, it.deleteFromChild());
  // Without a cursor there is no current node, and its name is empty.
  EXPECT_EQ("", it.curName());
  EXPECT_EQ("kept", text);
  // The message pointer is still used here, so the iterator that was given the message has to be
  // alive until the end of the test.
  EXPECT_EQ(before, textOf(message));
}

}  // namespace
