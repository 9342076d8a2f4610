/*
 * Checks QRLInfo from four sides: expansion of %name% placeholders, the parameter multimap, lookup
 * by path, and the message and string forms. Small builders make nested infos in one expression,
 * and a recursive comparison reports where two of them differ. The expansion and parameter tests
 * work on plain objects. The message tests share a fixture that owns one message and a cursor into
 * it, so each of them has to bring the cursor back to the right node before it reads. Several
 * cases start from an object that already holds data, to show what a read, an assignment or a
 * failure leaves in place.
 */
#include <QRLFunctionalityCore/QRLInfo.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLInfo;
using QRL::QRLMessageIterator;

QRLInfo info(const std::string& text, const std::string& name = "", bool translate = true) {
  return QRLInfo(text, name, translate);
}

// The info is taken by value, so the caller's object stays unchanged. Parameters are added and
// never replaced, so two with the same name both stay, in the order of the list.
QRLInfo with(QRLInfo i, const std::vector<QRLInfo>& parameters) {
  for (const QRLInfo& p : parameters) i.addParameter(p);
  return i;
}

// All four fields, parameters in multimap order, recursively.
::testing::AssertionResult same(const QRLInfo& a, const QRLInfo& b) {
  // The sizes are compared first because the loop below tests only the end of a's parameters; with
  // fewer parameters in b, the second iterator would run past its end.
  if (a.name != b.name || a.message != b.message || a.translate != b.translate ||
      a.parameters.size() != b.parameters.size()) {
    return ::testing::AssertionFailure() << "'" << a.name << "'/'" << a.message << "' vs '"
                                         << b.name << "'/'" << b.message << "'";
  }
  QRLInfo::Parameters::const_iterator i = a.parameters.begin();
  QRLInfo::Parameters::const_iterator j = b.parameters.begin();
  for (; i != a.parameters.end(); ++i, ++j) {
    if (i->first != j->first) return ::testing::AssertionFailure() << "key " << i->first;
    ::testing::AssertionResult r = same(i->second, j->second);
    // The nested result is passed up as it is, so the failure names the innermost pair that
    // differs.
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Expansion

struct ExpandCase {
  const char* text;
  std::vector<QRLInfo> parameters;
  const char* expected;
};

TEST(InfoToString, Placeholders) {
  // A name is whatever stands between two percent signs, spaces included. In "from 5% to 7%" the
  // name is " to 7", which no parameter has, so only "from 5" is left. A closing sign does not
  // open the next placeholder: "a%b%c%d" gives B for %b%, then a plain c, and the last sign has no
  // partner and stays, hence "aBc%d".
  const ExpandCase cases[] = {
      {"Disk %d% full", {info("X", "d"), info("Y", "d")}, "Disk X,Y full"},
      {"Disk %d% full", {}, "Disk  full"},
      {"Load 100%", {}, "Load 100%"},
      {"%x", {info("1", "x")}, "%x"},
      {"a%b%c%d", {info("B", "b"), info("D", "c")}, "aBc%d"},
      {"from 5% to 7%", {}, "from 5"},
      {"%%", {}, ""},
      {"%%", {info("E", "")}, "E"},
      {"%A%", {info("lower", "a")}, ""},
      {"%a%%b%", {info("1", "a"), info("2", "b")}, "12"},
      // A nested parameter expands its own placeholders with its own
      // parameters ...
      {"Disk %d% full", {with(info("<%e%>", "d"), {info("E", "e")})}, "Disk <E> full"},
      // ... and its text is not scanned again by the outer one.
      {"%p%q%", {info("a%", "p"), info("Q", "q")}, "a%q%"},
      {"", {info("1", "x")}, ""},
  };
  for (const ExpandCase& c : cases) {
    EXPECT_EQ(c.expected, with(info(c.text), c.parameters).toString()) << c.text;
  }
}

// A chain of levels whose text repeats the next level's placeholder: the
// full expansion would be repeats^levels times the leaf.
QRLInfo amplifier(int levels, int repeats, const std::string& leaf, const std::string& suffix) {
  // Built from the leaf outwards. Each level carries the name "a" as well, so the same %a% in the
  // text above finds it. With 3 levels, 4 repeats and the leaf "y", the outermost text expands to
  // 4 * 4 * 4 = 64 characters.
  QRLInfo current = info(leaf, "a");
  std::string text;
  for (int r = 0; r < repeats; ++r) text += "%a%";
  for (int l = 0; l < levels; ++l) {
    QRLInfo next = info(text + suffix, "a");
    next.addParameter(current);
    // The finished level becomes the content of the next one; the swap hands it over without
    // another copy of the nested parameters.
    current.swap(next);
  }
  return current;
}

TEST(InfoToString, OutputStopsGrowingPastTheLimit) {
  // 1 KiB leaf, 1024 repeats, three levels: 1 GiB if nothing stopped it.
  const QRLInfo big = amplifier(3, 1024, std::string(1024, 'x'), " tail %a%");
  const std::string out = big.toString();
  // The limit is a point where growth stops, not an exact length: the output may go past it, but
  // has to stay below three times its value.
  EXPECT_GT(out.size(), QRLInfo::MAX_TEXT_SIZE);
  EXPECT_LT(out.size(), 3 * QRLInfo::MAX_TEXT_SIZE);
  // The rest of the text stays as it is.
  const std::string tail = " tail %a%";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(tail, out.substr(out.size() - tail.size()));
  // The first character other than x belongs to a suffix. Finding it no earlier than the limit
  // shows that leaves were still expanded up to there.
  EXPECT_GE(out.find_first_not_of('x'), QRLInfo::MAX_TEXT_SIZE);

  // Under the limit nothing changes: 4 * 4 * 4 leaves.
  EXPECT_EQ(std::string(64, 'y'), amplifier(3, 4, "y", "").toString());
}

TEST(InfoToString, RepeatedPlaceholdersDoNotMultiplyTheWork) {
  // Empty leaves never reach the size limit; 1000^3 expansions of them
  // would not finish.
  EXPECT_EQ("", amplifier(3, 1000, "", "").toString());
}

// ---------------------------------------------------------------------------
// Parameters

TEST(InfoParameters, SetAddGetAndAssign) {
  // Equal names keep the order in which they were added. toString joins their texts with a comma,
  // while getParameter gives the first one only.
  QRLInfo i = with(info("%a%"), {info("1", "a"), info("2", "a"), info("b", "b")});
  EXPECT_EQ("1,2", i.toString());
  ASSERT_NE(nullptr, i.getParameter("a"));
  EXPECT_EQ("1", i.getParameter("a")->message);
  // Names are compared with regard to case, as in the %A% expansion above.
  EXPECT_EQ(nullptr, i.getParameter("A"));

  // Setting replaces every parameter of that name: the two "a" entries become one, and "b" is not
  // touched.
  i.setParameter(info("3", "a"));
  EXPECT_EQ(1u, i.parameters.count("a"));
  EXPECT_EQ("3", i.toString());
  // The parameter given may be one of those it replaces.
  i.setParameter(*i.getParameter("a"));
  EXPECT_EQ("3", i.toString());
  // The argument refers to an element of the multimap that is about to grow. Inserting into a
  // multimap leaves its existing elements where they are.
  i.addParameter(*i.getParameter("a"));
  EXPECT_EQ("3,3", i.toString());

  i.setName("n");
  // Assigning a string replaces the message and drops the parameters but keeps the name, so %a%
  // has nothing to expand to afterwards.
  i = std::string("new %a%");
  EXPECT_TRUE(i.parameters.empty());
  EXPECT_EQ("n", i.getName());
  EXPECT_EQ("new ", i.toString());
  i.addToMessage("+");
  EXPECT_EQ("new %a%+", i.message);

  EXPECT_TRUE(QRLInfo().empty());
  EXPECT_TRUE(QRLInfo().translate);
  EXPECT_TRUE(info("", "named").empty());
  EXPECT_TRUE(info("z", "a") < info("a", "b"));  // names only
}

TEST(InfoParameters, Swap) {
  QRLInfo a = with(info("A", "a", false), {info("p", "p")});
  QRLInfo b = info("B", "b");
  a.swap(b);
  EXPECT_TRUE(same(info("B", "b"), a));
  EXPECT_TRUE(same(with(info("A", "a", false), {info("p", "p")}), b));
  // Swapping an object with itself must not lose its content.
  a.swap(a);
  EXPECT_TRUE(same(info("B", "b"), a));
}

TEST(InfoParameters, ByPath) {
  const QRLInfo i = with(info("T"), {with(info("A1", "a"), {info("B1", "b"), info("B2", "b")}),
                                     info("A2", "a"), info("C", "c")});
  struct Case {
    const char* path;
    const char* expected;
  };
  // Without a slash at the end, the texts of all matches are joined; with one, only the first
  // match is given, so "a" is "A1,A2" and "a/" is "A1". Empty steps are skipped, which makes "///"
  // the info itself and "//a//b" the same as "a/b". A step without a match gives an empty text,
  // wherever it stands in the path.
  const Case cases[] = {
      {"", "T"},           {"///", "T"},     {"a", "A1,A2"}, {"a/", "A1"},
      {"//a//b", "B1,B2"}, {"a/b", "B1,B2"}, {"a/b/", "B1"}, {"x", ""},
      {"a/x", ""},         {"c", "C"},       {"c/", "C"},    {"x/a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, i.getParameterByPath(c.path)) << c.path;
}

// ---------------------------------------------------------------------------
// Message form

class InfoMessage : public ::testing::Test {
 protected:
  // The whole message as text, for deserializeFromString.
  std::string text() const {
    // The caller owns the returned buffer, so it is copied into a string and then released with
    // free.
    char* t = m_.get()->toText(nullptr, std::string(), QRL::QRL_MESSAGE_VERSION);
    if (t == nullptr) return std::string();
    const std::string s(t);
    std::free(t);
    return s;
  }

  // This member has to be declared before the iterator pointer, which is initialised from it;
  // members are initialised in the order of their declaration.
  qrltest::TestMessage m_;
  QRLMessageIterator* const it_ = &m_.it();
};

// Covers what a round trip could lose: two parameters of one name with different translate flags,
// a nested parameter, a line break, and a byte that is not valid UTF-8.
const QRLInfo& sample() {
  static const QRLInfo s = with(
      info("Disk %d% of %env% full\n\xff", "alert"),
      {info("X", "d", false), info("Y", "d"), with(info("%title%", "env"), {info("T", "title")})});
  return s;
}

TEST_F(InfoMessage, WriterAndReaderRoundTrip) {
  ASSERT_EQ(0, it_->putObject(sample(), 1134));
  ASSERT_EQ(0, it_->seek(1134));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 161), it_->curType());
  ASSERT_EQ(0, it_->firstChild(1017));
  EXPECT_EQ("", it_->curType());          // parameters are plain items
  EXPECT_NE(0, it_->seekPresence(1912));  // the first "d" is not translated
  // One step up leaves the parameter and the second leaves 1134, because getObject below looks for
  // 1134 among the children of the current node.
  it_->seekUp();
  it_->seekUp();

  // Reading replaces the parameters held before.
  QRLInfo back = with(info("old"), {info("stale", "stale")});
  ASSERT_EQ(0, it_->getObject(back, 1134));
  EXPECT_TRUE(same(sample(), back));
  EXPECT_EQ("Disk X,Y of T full\n\xff", back.toString());
}

TEST_F(InfoMessage, ReaderFailures) {
  struct Case {
    const char* what;
    bool text;
    bool name;
    bool parameterName;
  };
  const Case cases[] = {
      {"no text", false, true, true},
      {"no name", true, false, true},
      {"parameter without name", true, true, false},
  };
  for (const Case& c : cases) {
    it_->seekRoot();
    // The node left by the case before is removed first, so that the read below meets only the
    // node built in this round.
    if (it_->seek(5) == 0) it_->deleteFromChild();
    it_->newChild(5);
    if (c.text) it_->putValueBase64("t", 1224);
    if (c.name) it_->putValue("n", 1026);
    it_->newChild(1017);  // a good parameter first
    it_->putValueBase64("p", 1224);
    it_->putValue("p", 1026);
    it_->seekUp();
    it_->newChild(1017);
    it_->putValueBase64("q", 1224);
    if (c.parameterName) it_->putValue("q", 1026);
    it_->seekUp();
    // The step before closed the second parameter; this one leaves node 5, so that getObject can
    // find it by its id.
    it_->seekUp();

    QRLInfo read;
    EXPECT_EQ(-1, it_->getObject(read, 5)) << c.what;
    if (!c.parameterName) {
      // The parameters read before the broken one stay.
      EXPECT_EQ(1u, read.parameters.size());
      EXPECT_EQ(1u, read.parameters.count("p"));
    }
  }
}

// A chain of parameters "p", each the only parameter of the one above,
// written node by node so that the test itself needs no recursion.
void writeChain(QRLMessageIterator& it, int id, int parameterLevels) {
  // Level 0 is the info itself, so parameterLevels = 2 writes three nodes, one inside the other.
  it.newChild(id);
  for (int level = 0;; ++level) {
    it.putValueBase64("%p%", 1224);
    it.putValue("p", 1026);
    // The loop ends after the text and the name are written, so the deepest node is complete and
    // has no empty parameter below it.
    if (level == parameterLevels) break;
    it.newChild(1017);
  }
  it.seekRoot();
}

TEST_F(InfoMessage, NestingDepthIsLimited) {
  struct Case {
    int levels;
    int result;
  };
  // The limit itself still reads and one level more fails. The very long chain shows that the
  // reader gives up at the limit and does not descend to the end.
  const Case cases[] = {
      {QRLInfo::MAX_PARAMETER_DEPTH, 0},
      {QRLInfo::MAX_PARAMETER_DEPTH + 1, -1},
      {100000, -1},
  };
  // Each chain gets its own id, since all of them stay in the same message.
  int id = 1;
  for (const Case& c : cases) {
    writeChain(*it_, id, c.levels);
    QRLInfo read;
    EXPECT_EQ(c.result, it_->getObject(read, id)) << c.levels;
    ++id;
  }
}

TEST_F(InfoMessage, StringFormRoundTrip) {
  std::string s;
  ASSERT_EQ(0, sample().serializeToString(s));
  QRLInfo back;
  ASSERT_EQ(0, back.deserializeFromString(s.c_str()));
  EXPECT_TRUE(same(sample(), back));
}

TEST_F(InfoMessage, StringFormFailuresLeaveTheInfoAsItWas) {
  // A message without 1134, and one whose 1134 has no name.
  it_->putValue("x", 1133);
  const std::string without = text();
  it_->newChild(1134);
  it_->putValueBase64("t", 1224);
  it_->seekRoot();
  // The first text was taken with 1133 alone. Removing it now leaves a message whose only record
  // is the 1134 without a name.
  if (it_->seek(1133) == 0) it_->deleteFromChild();
  const std::string unreadable = text();

  struct Case {
    const char* what;
    const char* text;
    int result;
  };
  const Case cases[] = {
      {"null", nullptr, -6},
      {"garbage", "\x01 this is no message", -5},
      {"no 1134", without.c_str(), -5},
      {"1134 without name", unreadable.c_str(), -5},
  };
  for (const Case& c : cases) {
    // Starting from a filled info makes a partly applied read visible, such as a changed message
    // or lost parameters.
    QRLInfo i = sample();
    EXPECT_EQ(c.result, i.deserializeFromString(c.text)) << c.what;
    EXPECT_TRUE(same(sample(), i)) << c.what;
  }
}

}  // namespace
