/*
 * Drives the row set, heading and cell writers and readers, and the sort condition's, against
 * in-memory message trees. Most tests write a value at the root, look at the element ids that came
 * out, then read the same tree into a second object and compare. Others build a tree by hand to
 * reach shapes the writer would refuse or not produce. The iterator is a shared cursor, so a
 * helper or loop that descends has to climb back before the next read or write.
 */
#include <QRLFunctionalityCore/QRLRowSet.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLRecordTestSupport.h"
#include "QRLTestMessage.h"

using QRL::QRLMessageIterator;
using QRL::QRLPagerSortCondition;
using QRL::QRLRowSet;
using qrltest::childIds;
using qrltest::countChildren;
using qrltest::FailingIterator;
using qrltest::TestMessage;

namespace {

// Both trees nest under 1082 and differ in their leaf: a heading's text can be read as it is at
// 1026, while a cell's is Base64 at 1018.
typedef QRL::QRLStringTree<1026, 0> Heading;
typedef QRL::QRLStringTree<1018, 1> Cell;

Heading heading(const std::string& text, const std::vector<Heading>& children = {}) {
  Heading h;
  h.value = text;
  h.children = children;
  return h;
}

Cell cell(const std::string& text) {
  Cell c;
  c.value = text;
  return c;
}

// The fallback is set again after a failed read, in case the call touched the string. A missing
// element thus differs from an empty one, which gives "".
std::string textAt(const QRLMessageIterator& it, int id) {
  std::string s = "<none>";
  if (it.getValue(s, id) != 0) s = "<none>";
  return s;
}

// A column whose text lies `levels` levels of 1082 below it.
void putNestedColumn(QRLMessageIterator& it, int levels) {
  // newChild moves the cursor into the new element, so each further call nests one deeper. With
  // `levels` 0 the text sits directly in the column. An ASSERT that fails here leaves this helper,
  // not the calling test.
  ASSERT_EQ(0, it.newChild(1082));
  for (int i = 0; i < levels; ++i) ASSERT_EQ(0, it.newChild(1082));
  ASSERT_EQ(0, it.putValue(std::string("deep"), 1026));
  // Without this a second call would nest its column inside the first instead of adding it beside
  // it.
  it.seekRoot();
}

// A tree whose leaf lies `levels` levels below its root.
template <class Tree>
Tree nestedTree(int levels) {
  Tree root;
  Tree* cur = &root;
  for (int i = 0; i < levels; ++i) {
    // Each node gets exactly one child, so no vector grows after `cur` points into it and the
    // pointer stays valid.
    cur->children.emplace_back();
    cur = &cur->children.back();
  }
  cur->value = "deep";
  return root;
}

// Follows the first child at each level, which is enough for the single chains that nestedTree
// builds.
template <class Tree>
const Tree& leafOf(const Tree& tree) {
  const Tree* cur = &tree;
  while (!cur->children.empty()) cur = &cur->children.front();
  return *cur;
}

template <class Tree>
int depthOf(const Tree& tree) {
  // Counts steps, not nodes: a lone leaf gives 0, and nestedTree(100) gives 100.
  int depth = 0;
  for (const Tree* cur = &tree; !cur->children.empty(); cur = &cur->children.front()) ++depth;
  return depth;
}

TEST(QRLRowSet, WorkedExampleElementByElement) {
  QRLRowSet rs;
  rs.columns.push_back(heading("N"));
  rs.rows.push_back({cell("A")});
  rs.rows.push_back({cell("B")});
  // number1040 keeps its "no number" value, which is why no 1040 element shows up in the ids
  // below.
  rs.number1259 = 10;
  EXPECT_EQ(QRLRowSet::kNoNumber, rs.number1040);

  TestMessage m;
  QRLMessageIterator& it = m.it();
  ASSERT_EQ(0, QRLRowSet::Writer()(it, rs));
  EXPECT_EQ(std::vector<int>({1082, 1739, 1739, 1259}), childIds(it));
  ASSERT_EQ(0, it.seek(1082));
  EXPECT_EQ(std::vector<int>({1026}), childIds(it));
  EXPECT_EQ("N", textAt(it, 1026));
  it.seekUp();
  const char* const cells[] = {"A", "B"};
  ASSERT_EQ(0, it.firstChild(1739));
  // For "A" the stored text is "QQ==", so the plain read must differ from the decoded one. The
  // result of nextSibling is not checked because it has to fail after the last row; the cursor
  // then still stands on that row, and the single seekUp after the loop reaches the root.
  for (const char* text : cells) {
    EXPECT_EQ(std::vector<int>({1082}), childIds(it));
    ASSERT_EQ(0, it.seek(1082));
    std::string bytes;
    ASSERT_EQ(0, it.getValueBase64(bytes, 1018));
    EXPECT_EQ(text, bytes);
    EXPECT_NE(text, textAt(it, 1018)) << "cells travel as Base64";
    it.seekUp();
    it.nextSibling(1739);
  }
  it.seekUp();
  int n = 0;
  ASSERT_EQ(0, it.getValue(n, 1259));
  EXPECT_EQ(10, n);

  QRLRowSet back;
  // Starts from a wrong number to show that an absent 1040 resets the field.
  back.number1040 = 5;
  ASSERT_EQ(0, QRLRowSet::Reader()(it, back));
  ASSERT_EQ(1u, back.columns.size());
  EXPECT_EQ("N", back.columns[0].value);
  ASSERT_EQ(2u, back.rows.size());
  EXPECT_EQ("A", back.rows[0][0].value);
  EXPECT_EQ("B", back.rows[1][0].value);
  EXPECT_EQ(10, back.number1259);
  EXPECT_EQ(QRLRowSet::kNoNumber, back.number1040);
}

TEST(QRLRowSet, HeadingShapes) {
  // A text makes a leaf: the sub-headings are not written.
  {
    TestMessage m;
    // The writer fills the node the cursor is on and adds no element of its own around it, so the
    // heading's parts appear directly under the root.
    ASSERT_EQ(0, Heading::Writer()(m.it(), heading("T", {heading("a"), heading("b")})));
    EXPECT_EQ(std::vector<int>({1026}), childIds(m.it()));
  }
  // An empty heading with two leaf sub-headings round-trips.
  {
    TestMessage m;
    ASSERT_EQ(0, Heading::Writer()(m.it(), heading("", {heading("a"), heading("b")})));
    EXPECT_EQ(std::vector<int>({1082, 1082}), childIds(m.it()));
    // The old text must go: a heading without 1026 reads back as empty, not as unchanged.
    Heading back = heading("old");
    ASSERT_EQ(0, Heading::Reader()(m.it(), back));
    EXPECT_EQ("", back.value);
    ASSERT_EQ(2u, back.children.size());
    EXPECT_EQ("a", back.children[0].value);
    EXPECT_EQ("b", back.children[1].value);
  }
  // An empty cell is an empty element and reads back empty.
  {
    QRLRowSet rs;
    rs.columns.push_back(heading("c"));
    // This row holds one empty cell, which is different from a row with no cells: the former is
    // kept on reading, the latter ends the rows.
    rs.rows.push_back({Cell()});
    TestMessage m;
    ASSERT_EQ(0, QRLRowSet::Writer()(m.it(), rs));
    ASSERT_EQ(0, m.it().seek(1739));
    ASSERT_EQ(0, m.it().seek(1082));
    EXPECT_TRUE(childIds(m.it()).empty());
    m.it().seekRoot();
    QRLRowSet back;
    ASSERT_EQ(0, QRLRowSet::Reader()(m.it(), back));
    ASSERT_EQ(1u, back.rows.size());
    ASSERT_EQ(1u, back.rows[0].size());
    EXPECT_EQ("", back.rows[0][0].value);
    EXPECT_TRUE(back.rows[0][0].children.empty());
  }
}

TEST(QRLRowSet, ReaderRulesForColumnsRowsAndNumbers) {
  // No columns: nothing at 1082 is written and the result cannot be read.
  {
    QRLRowSet rs;
    rs.rows.push_back({cell("A")});
    TestMessage m;
    ASSERT_EQ(0, QRLRowSet::Writer()(m.it(), rs));
    // The row's cell also uses 1082, but it lies below 1739 and is not a child of the root.
    EXPECT_EQ(0, countChildren(m.it(), 1082));
    QRLRowSet back;
    EXPECT_EQ(-1, QRLRowSet::Reader()(m.it(), back));
  }
  // An empty second row ends the rows: only the first comes back.
  {
    QRLRowSet rs;
    rs.columns.push_back(heading("c"));
    rs.rows = {{cell("1")}, {}, {cell("3")}};
    TestMessage m;
    ASSERT_EQ(0, QRLRowSet::Writer()(m.it(), rs));
    // The writer puts out all three rows, so the loss happens on reading: the cell "3" is in the
    // message and yet does not come back.
    EXPECT_EQ(3, countChildren(m.it(), 1739));
    QRLRowSet back;
    ASSERT_EQ(0, QRLRowSet::Reader()(m.it(), back));
    ASSERT_EQ(1u, back.rows.size());
    EXPECT_EQ("1", back.rows[0][0].value);
  }
  // Reading appends to what the row set holds; an unreadable number
  // becomes "no number".
  {
    QRLRowSet rs;
    rs.columns.push_back(heading("new"));
    rs.rows.push_back({cell("n")});
    TestMessage m;
    ASSERT_EQ(0, QRLRowSet::Writer()(m.it(), rs));
    // The writer left 1040 out, since the row set has no such number, so this text is the one
    // value found there.
    ASSERT_EQ(0, m.it().putValue(std::string("many"), 1040));
    QRLRowSet back;
    back.columns.push_back(heading("old"));
    back.rows.push_back({cell("o")});
    // Lists are appended to, numbers are replaced: 1259 is absent from the message, and the 3
    // still has to give way to kNoNumber.
    back.number1259 = 3;
    back.number1040 = 4;
    ASSERT_EQ(0, QRLRowSet::Reader()(m.it(), back));
    ASSERT_EQ(2u, back.columns.size());
    EXPECT_EQ("old", back.columns[0].value);
    EXPECT_EQ("new", back.columns[1].value);
    ASSERT_EQ(2u, back.rows.size());
    EXPECT_EQ("n", back.rows[1][0].value);
    EXPECT_EQ(QRLRowSet::kNoNumber, back.number1259);
    EXPECT_EQ(QRLRowSet::kNoNumber, back.number1040);
  }
}

TEST(QRLRowSet, NestingIsBoundedOnReading) {
  // Levels count from below the column's own 1082, so 100 is the last depth accepted and 101 the
  // first refused. A depth of 1000 shows that going far past the limit ends in the same plain
  // error.
  const struct {
    int levels;
    int result;
  } cases[] = {{100, 0}, {101, -1}, {1000, -1}};
  for (const auto& c : cases) {
    TestMessage m;
    putNestedColumn(m.it(), 0);
    putNestedColumn(m.it(), c.levels);
    QRLRowSet back;
    EXPECT_EQ(c.result, QRLRowSet::Reader()(m.it(), back)) << c.levels;
    if (c.result == 0) {
      ASSERT_EQ(2u, back.columns.size());
      EXPECT_EQ(100, depthOf(back.columns[1]));
    } else {
      // The column before stays; nothing of the deep one is kept.
      ASSERT_EQ(1u, back.columns.size()) << c.levels;
      EXPECT_EQ("deep", back.columns[0].value);
    }
  }
  // A cell nested too deep drops its row quietly.
  TestMessage m;
  putNestedColumn(m.it(), 0);
  ASSERT_EQ(0, m.it().newChild(1739));
  ASSERT_EQ(0, m.it().newChild(1082));
  // The same depth that makes a column fail the whole read is tolerated in a cell: the result is 0
  // and the row is missing.
  for (int i = 0; i < 101; ++i) ASSERT_EQ(0, m.it().newChild(1082));
  m.it().seekRoot();
  QRLRowSet back;
  EXPECT_EQ(0, QRLRowSet::Reader()(m.it(), back));
  EXPECT_TRUE(back.rows.empty());
}

TEST(QRLRowSet, NestingIsBoundedOnWriting) {
  // Uses the same limit as reading, so whatever the writer accepts here can be read back.
  const struct {
    int levels;
    int result;
  } cases[] = {{100, 0}, {101, -1}, {10000, -1}};
  for (const auto& c : cases) {
    QRLRowSet rs;
    rs.columns.push_back(heading("first"));
    rs.columns.push_back(nestedTree<Heading>(c.levels));
    TestMessage m;
    EXPECT_EQ(c.result, QRLRowSet::Writer()(m.it(), rs)) << c.levels;
    if (c.result == 0) {
      QRLRowSet back;
      ASSERT_EQ(0, QRLRowSet::Reader()(m.it(), back));
      ASSERT_EQ(2u, back.columns.size());
      EXPECT_EQ(100, depthOf(back.columns[1]));
      EXPECT_EQ("deep", leafOf(back.columns[1]).value);
    } else {
      // Refused, not cut short in silence; what was written before the
      // deep node stays.
      EXPECT_EQ(2, countChildren(m.it(), 1082)) << c.levels;
    }
    // A cell tree written on its own has the same bound, counted from the node the writer starts
    // on.
    Cell deepCell = nestedTree<Cell>(c.levels);
    TestMessage mc;
    EXPECT_EQ(c.result, Cell::Writer()(mc.it(), deepCell)) << c.levels;
  }
}

TEST(QRLRowSet, FailedPutIsReported) {
  QRLRowSet rs;
  rs.columns.push_back(heading("c"));
  rs.rows.push_back({cell("A")});
  rs.number1259 = 1;
  rs.number1040 = 2;
  // Each of these ids occurs in the output of this row set, so each pass breaks a different put,
  // from the column's element to the last number.
  const int failing[] = {1082, 1026, 1739, 1018, 1259, 1040};
  for (int id : failing) {
    TestMessage m;
    FailingIterator it(m.get(), id);
    EXPECT_EQ(-1, QRLRowSet::Writer()(it, rs)) << id;
    // The cursor is back on the row set's node, the root.
    EXPECT_NE(0, it.seekUp()) << id;
  }
}

// ---------------------------------------------------------------------------
// Sort condition

TEST(QRLPagerSortCondition, FlagTravelsAsAnEmptyElement) {
  for (bool flag : {false, true}) {
    QRLPagerSortCondition c;
    c.field = "name";
    c.flag1378 = flag;
    TestMessage m;
    ASSERT_EQ(0, QRLPagerSortCondition::Writer()(m.it(), c));
    EXPECT_EQ(flag ? std::vector<int>({1741, 1378}) : std::vector<int>({1741}), childIds(m.it()));
    // An absent 1378 leaves the flag as it was, so the false case comes back right because a new
    // condition starts with false.
    QRLPagerSortCondition back;
    ASSERT_EQ(0, QRLPagerSortCondition::Reader()(m.it(), back));
    EXPECT_EQ("name", back.field);
    EXPECT_EQ(flag, back.flag1378);
  }
}

TEST(QRLPagerSortCondition, ReaderTakesPresenceUnlessExplicitlyFalse) {
  // An absent element keeps the earlier flag. A present one sets it, even when empty or "yes",
  // unless its text is "0" or "false"; case and surrounding spaces do not matter, as " FALSE "
  // shows.
  const struct {
    const char* value;  // null: no 1378
    bool before;
    bool after;
  } cases[] = {
      {nullptr, true, true}, {nullptr, false, false}, {"", false, true},
      {"0", true, false},    {"false", true, false},  {" FALSE ", true, false},
      {"1", false, true},    {"true", false, true},   {"yes", false, true},
  };
  for (const auto& c : cases) {
    TestMessage m;
    ASSERT_EQ(0, m.it().putValue(std::string("f"), 1741));
    // A std::string must not be built from a null pointer, so the absent case skips the put.
    if (c.value) {
      ASSERT_EQ(0, m.it().putValue(std::string(c.value), 1378));
    }
    QRLPagerSortCondition back;
    back.flag1378 = c.before;
    ASSERT_EQ(0, QRLPagerSortCondition::Reader()(m.it(), back));
    EXPECT_EQ(c.after, back.flag1378) << (c.value ? c.value : "absent");
  }
  TestMessage m;
  // Only the flag is present. The field at 1741 is required, so the read fails and the old field
  // survives.
  ASSERT_EQ(0, m.it().newChild(1378));
  m.it().seekUp();
  QRLPagerSortCondition back;
  back.field = "kept";
  EXPECT_EQ(-1, QRLPagerSortCondition::Reader()(m.it(), back));
  EXPECT_EQ("kept", back.field);
}

}  // namespace
