/*
 * Checks how the getObject and putObject templates, the id functors and the simple functors move
 * values between C++ objects and a message tree. The tests drive a cursor whose position, calls
 * log and failure switches show what the templates did. With getObject and putObject, a nonzero id
 * works on a child and returns to the parent, while id 0 works on the current node itself. Many
 * tests therefore compare node() before and after, because a cursor left one level too deep would
 * send the next write into the wrong record.
 */
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MessageTestSupport.h"

namespace qrltest {
namespace {

using QRL::QRLReaderIDT;
using QRL::QRLWriterIDT;

// A writer stamping what its template arguments say; NAMES picks the name
// pair: 0 empty names, 1 "ns"/"tp", 2 null namespace name, 3 null type name.
template <int NS, int TYPE, int NAMES = 0>
struct StampWriter : Point::Writer {
  static int getNSID() { return NS; }
  static int getTypeID() { return TYPE; }
  static const char* getNSName() {
    // NAMES indexes this array and the one in getTypeName, so it must stay within 0 to 3. Rows 2
    // and 3 make one name null and leave the other empty, so that each null check can be reached
    // by itself.
    static const char* const names[] = {"", "ns", nullptr, ""};
    return names[NAMES];
  }
  static const char* getTypeName() {
    static const char* const names[] = {"", "tp", "", nullptr};
    return names[NAMES];
  }
};

// The size test has to come first: for a string shorter than the suffix, the unsigned subtraction
// would wrap round.
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The text comes back as a heap block owned by the caller, so it is copied before being released
// with free. A null result reads as an empty string.
std::string nodeText(const QRL::QRLMessageIterator& it) {
  char* text = it.toTextFromChild();
  const std::string result = text != nullptr ? text : "";
  std::free(text);
  return result;
}

// Puts a Point's fields under a new child with this id, leaving out y when
// asked.
void putRawPoint(QRL::QRLMessageIterator& it, int id, int x, int y, bool withY = true) {
  // A failed ASSERT returns from this helper alone, and the calling test runs on. The return still
  // keeps 11 and 12 from being written onto the parent.
  ASSERT_EQ(0, it.newChild(id));
  it.putValue(x, 11);
  if (withY) it.putValue(y, 12);
  it.seekUp();
}

// Each row reads child 5 of node 3 and checks the result, the Point and the cursor. The Point
// starts as {7, 8}, values that no row writes, so a field the reader did not touch can be told
// from one it stored. In the last row x is read as 1, y is missing, and {1, 8} remains.
TEST_F(MessageTest, ReadingAChildByIdPassesResultsAndReturnsToTheParent) {
  enum Child { Absent, Complete, WithoutY };
  struct Case {
    const char* name;
    Child child;
    bool required;
    int expected;
    Point after;
  };
  const Case cases[] = {
      {"absent, required", Absent, true, -1, {7, 8}},
      {"absent, optional", Absent, false, 0, {7, 8}},
      {"present", Complete, true, 0, {1, 2}},
      {"present, optional", Complete, false, 0, {1, 2}},
      // The template does not undo what the reader stored before failing.
      {"reader fails half-way", WithoutY, true, -1, {1, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    ASSERT_EQ(0, m.it.newChild(3));  // work one level down, so seekUp is visible
    if (c.child != Absent) putRawPoint(m.it, 5, 1, 2, c.child == Complete);
    const auto* before = m.it.node();
    Point p{7, 8};
    EXPECT_EQ(c.expected,
              (QRLReaderIDT<int, Point::Reader>(Point::Reader(), 5, c.required)(m.it, p)));
    EXPECT_EQ(c.after, p);
    EXPECT_EQ(before, m.it.node());
    // getObject with an id treats an absent child as an error, like the functor with required set,
    // so the optional rows have no counterpart here.
    if (c.required) {
      Point q{7, 8};
      EXPECT_EQ(c.expected, m.it.getObject(q, 5));
      EXPECT_EQ(c.after, q);
      EXPECT_EQ(before, m.it.node());
    }
  }
}

TEST_F(MessageTest, GetObjectWithIdZeroReadsTheCurrentNode) {
  it_.putValue(1, 11);
  it_.putValue(2, 12);
  Point p;
  EXPECT_EQ(0, it_.getObject(p, 0));
  EXPECT_EQ((Point{1, 2}), p);
  // rfind with position 0 looks at the start of the string alone and gives 0 when the call begins
  // with "seek". Any logged seek therefore fails the test.
  for (const std::string& call : it_.calls) EXPECT_NE(0u, call.rfind("seek", 0)) << call;
}

TEST_F(MessageTest, PutObjectReplacesOnlyTheFirstChildWithItsId) {
  EXPECT_EQ(0, it_.putObject(Point{1, 2}, 5));
  EXPECT_EQ(0, it_.putObject(Point{3, 4}, 5));
  EXPECT_EQ(1, countChildren(it_, 5));
  Point p;
  EXPECT_EQ(0, it_.getObject(p, 5));
  EXPECT_EQ((Point{3, 4}), p);

  Msg m;
  // putValue adds a child even when the id is already taken, which gives two children 6 to start
  // from. putObject then removes the one holding 100 and adds its own after the one holding 200.
  m.it.putValue(100, 6);
  m.it.putValue(200, 6);
  EXPECT_EQ(0, m.it.putObject(Point{3, 4}, 6));
  ASSERT_EQ(2, countChildren(m.it, 6));
  EXPECT_EQ(200, childValue(m.it, 6, 0));  // the second old child stays, now first
  // Steps to the second child 6, the new record, so that getObject with id 0 can read it in place.
  // Reading by id 6 would find the child holding 200.
  ASSERT_EQ(0, m.it.firstChild(6));
  ASSERT_EQ(0, m.it.nextSibling(6));
  Point q;
  EXPECT_EQ(0, m.it.getObject(q, 0));
  EXPECT_EQ((Point{3, 4}), q);
}

TEST_F(MessageTest, PutObjectWithIdZeroWritesAndStampsTheCurrentNode) {
  ASSERT_EQ(0, it_.newChild(5));
  const auto* node = it_.node();
  // Id 0 makes no child: fields 11 and 12 and the type 292/120 all land on node 5, where the
  // cursor already stands.
  EXPECT_EQ(0, it_.putObject(Point{1, 2}, StampWriter<292, 120>(), 0));
  EXPECT_EQ(node, it_.node());
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 120), it_.curType());
  EXPECT_EQ(1, childValue(it_, 11));
  EXPECT_EQ(2, childValue(it_, 12));
}

TEST_F(MessageTest, AWriterFailingHalfWayReturnsToTheParentAndLeavesItsChild) {
  ASSERT_EQ(0, it_.newChild(3));
  const auto* parent = it_.node();
  // With x at -1 the writer fails after storing 11 and before storing 12. The half-written child 5
  // is not removed, so a caller that gets -1 must expect it in the message.
  EXPECT_EQ(-1, it_.putObject(Point{-1, 2}, 5));
  EXPECT_EQ(parent, it_.node());
  ASSERT_EQ(0, it_.seek(5));
  EXPECT_EQ(-1, childValue(it_, 11));
  EXPECT_EQ(0, countChildren(it_, 12));
}

TEST_F(MessageTest, StampingFollowsTheWritersNamespaceAndType) {
  struct Case {
    const char* name;
    std::function<int(QRL::QRLMessageIterator&)> write;
    // The exact log expected from the cursor. Writing with id 0 keeps seek and newChild out of it,
    // and field writes are not logged, so what remains is the stamping.
    std::vector<std::string> calls;
  };
  const Point p{1, 2};
  // By ids, a type is stamped from 101 upwards: 100 gives no setComplexType, 101 does. A namespace
  // is saved before the fields and set back to 0 afterwards, even when no type is stamped. With
  // type 50 and both names given, the names are stamped instead, but the ids 292 and 120 take
  // precedence over them.
  const Case cases[] = {
      {"defaults stamp nothing",
       [&](QRL::QRLMessageIterator& it) { return it.putObject(p, Point::Writer(), 0); },
       {}},
      {"type 100 is a simple type",
       [&](QRL::QRLMessageIterator& it) { return it.putObject(p, StampWriter<0, 100>(), 0); },
       {}},
      {"type 101 is stamped",
       [&](QRL::QRLMessageIterator& it) { return it.putObject(p, StampWriter<0, 101>(), 0); },
       {"setComplexType 0 101"}},
      {"namespace saved around the fields",
       [&](QRL::QRLMessageIterator& it) { return it.putObject(p, StampWriter<292, 120>(), 0); },
       {"saveNamespace 292", "setComplexType 292 120", "saveNamespace 0"}},
      {"namespace without a type",
       [&](QRL::QRLMessageIterator& it) { return it.putObject(p, StampWriter<292, 100>(), 0); },
       {"saveNamespace 292", "saveNamespace 0"}},
      {"by names",
       [&](QRL::QRLMessageIterator& it) { return it.putObject(p, StampWriter<0, 50, 1>(), 0); },
       {"saveNamespace 'ns'", "setComplexType 'ns' 'tp'", "saveNamespace 0"}},
      {"ids win over names",
       [&](QRL::QRLMessageIterator& it) { return it.putObject(p, StampWriter<292, 120, 1>(), 0); },
       {"saveNamespace 292", "setComplexType 292 120", "saveNamespace 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    EXPECT_EQ(0, c.write(m.it));
    EXPECT_EQ(c.calls, m.it.calls);
    EXPECT_EQ(1, childValue(m.it, 11));
  }
}

TEST_F(MessageTest, ASiblingWrittenAfterAStampedRecordIsOutsideItsNamespace) {
  EXPECT_EQ(0, it_.putObject(Point{1, 2}, StampWriter<292, 120>(), 5));
  EXPECT_EQ(0, it_.putObject(Point{3, 4}, 6));
  // Each putObject first seeks an old child to replace and, finding none, makes a new one. The
  // "saveNamespace 0" must come before "seek 6", otherwise record 6 would be written inside
  // namespace 292.
  const std::vector<std::string> expected = {
      "seek 5",          "newChild 5", "saveNamespace 292", "setComplexType 292 120",
      "saveNamespace 0", "seek 6",     "newChild 6"};
  EXPECT_EQ(expected, it_.calls);
  ASSERT_EQ(0, it_.seek(5));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 120), it_.curType());
  EXPECT_NE(std::string::npos, nodeText(it_).find("ns="));  // its fields are in its namespace
  it_.seekUp();
  ASSERT_EQ(0, it_.seek(6));
  EXPECT_EQ("", it_.curType());
  EXPECT_EQ(std::string::npos, nodeText(it_).find("ns=")) << nodeText(it_);
}

TEST_F(MessageTest, AssertionsReportThroughAbortAndLeaveTheMessageAlone) {
  struct Case {
    const char* name;
    std::function<int(QRL::QRLMessageIterator&)> run;
    // Compared exactly with the recorded line, whereas function has to occur only somewhere within
    // the recorded name.
    int line;
    const char* function;
  };
  const Case cases[] = {
      {"reader with id 0",
       [](QRL::QRLMessageIterator& it) {
         Point p;
         return QRLReaderIDT<int, Point::Reader>(Point::Reader(), 0, true)(it, p);
       },
       752, "QRLReaderIDT"},
      {"writer with id 0",
       [](QRL::QRLMessageIterator& it) {
         return QRLWriterIDT<int, Point::Writer>(Point::Writer(), 0)(it, Point{1, 2});
       },
       671, "QRLWriterIDT"},
      {"null namespace name",
       [](QRL::QRLMessageIterator& it) {
         return it.putObject(Point{1, 2}, StampWriter<0, 50, 2>(), 0);
       },
       853, "putObjectInternal"},
      {"null type name",
       [](QRL::QRLMessageIterator& it) {
         return it.putObject(Point{1, 2}, StampWriter<0, 50, 3>(), 0);
       },
       854, "putObjectInternal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The returning handler lets the templates carry on after the abort, which is how their -1 can
    // be observed. The scope is opened anew for every row, and exactly one recorded abort is
    // expected each time.
    QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
    Msg m;
    const auto* root = m.it.node();
    EXPECT_EQ(-1, c.run(m.it));
    EXPECT_TRUE(m.it.calls.empty());
    EXPECT_EQ(root, m.it.node());
    // firstChild must fail here: the root is still without children, so the assertion came before
    // any field was written.
    EXPECT_NE(0, m.it.firstChild());
    const std::vector<QRL::AbortCall> aborts = QRL::recordedAborts();
    ASSERT_EQ(1u, aborts.size());
    EXPECT_EQ("QRLFunctionalityCore", aborts[0].module);
    EXPECT_EQ(c.line, aborts[0].line);
    EXPECT_TRUE(endsWith(aborts[0].file, "QRLMessage/QRLMessageIterator.h")) << aborts[0].file;
    EXPECT_NE(std::string::npos, aborts[0].function.find(c.function)) << aborts[0].function;
    // The qualified name alone: no return type, parameters or template
    // argument list of the compiler's text.
    EXPECT_EQ(0u, aborts[0].function.rfind("QRL::", 0)) << aborts[0].function;
    EXPECT_EQ(std::string::npos, aborts[0].function.find(" [")) << aborts[0].function;
    EXPECT_EQ(std::string::npos, aborts[0].function.find("QRLMessageIterator&"))
        << aborts[0].function;
    EXPECT_EQ(aborts[0].function, aborts[0].message);
  }
}

// A cursor that cannot make or remove a child must not make the templates
// write onto the wrong node.
TEST_F(MessageTest, PutObjectStopsWhenTheChildCannotBeMadeOrReplaced) {
  ASSERT_EQ(0, it_.newChild(3));
  const auto* parent = it_.node();
  it_.failNewChild = true;
  EXPECT_EQ(-1, it_.putObject(Point{1, 2}, 5));
  EXPECT_EQ(parent, it_.node());
  // Had putObject gone on after the failed newChild, x would now be a child 11 of node 3.
  EXPECT_EQ(0, countChildren(it_, 11));

  it_.failNewChild = false;
  ASSERT_EQ(0, it_.putObject(Point{1, 2}, 5));
  // With deletion failing, the old child 5 stays. putObject must then give up: a second child 5 or
  // fields added to the old one would leave the message ambiguous.
  it_.failDelete = true;
  EXPECT_EQ(-1, it_.putObject(Point{3, 4}, 5));
  EXPECT_EQ(parent, it_.node());
  ASSERT_EQ(1, countChildren(it_, 5));
  ASSERT_EQ(0, it_.seek(5));
  EXPECT_EQ(0, countChildren(it_, 5));  // nothing nested inside the old child
  Point p;
  EXPECT_EQ(0, it_.getObject(p, 0));
  EXPECT_EQ((Point{1, 2}), p);
}

TEST_F(MessageTest, SimpleFunctorsMapOneNodeValue) {
  using It = QRL::QRLMessageIterator;
  const std::string text = "a\tb<c>";
  // The length is passed explicitly because the first byte is a zero, at which the constructor
  // taking a plain C string would stop and give an empty string.
  const std::string bytes("\0\1\2\xff", 4);
  // The smallest 64-bit value is built by subtraction, since its magnitude, 9223372036854775808,
  // does not fit a signed 64-bit literal.
  const std::int64_t big = INT64_C(-9223372036854775807) - 1;
  ASSERT_EQ(0, it_.putObject(text, QRL::QRLWriterSimple<const std::string&, &It::putValue>(), 1));
  ASSERT_EQ(
      0, it_.putObject(bytes, QRL::QRLWriterSimple<const std::string&, &It::putValueBase64>(), 2));
  ASSERT_EQ(0, it_.putObject(-42, QRL::QRLWriterSimple<int, &It::putValue>(), 3));
  ASSERT_EQ(0, it_.putObject(big, QRL::QRLWriterSimple<std::int64_t, &It::putValueLongLong>(), 4));
  // 0.25 is a power of two and has an exact binary form, so the exact comparison after the round
  // trip is fair.
  ASSERT_EQ(0, it_.putObject(0.25, QRL::QRLWriterSimple<double, &It::putValueDouble>(), 5));

  std::string s, b;
  int i = 0;
  std::int64_t l = 0;
  double d = 0;
  EXPECT_EQ(0, it_.getObject(s, QRL::QRLReaderSimple<std::string, &It::getValue>(), 1));
  EXPECT_EQ(0, it_.getObject(b, QRL::QRLReaderSimple<std::string, &It::getValueBase64>(), 2));
  EXPECT_EQ(0, it_.getObject(i, QRL::QRLReaderSimple<int, &It::getValue>(), 3));
  EXPECT_EQ(0, it_.getObject(l, QRL::QRLReaderSimple<std::int64_t, &It::getValueLongLong>(), 4));
  EXPECT_EQ(0, it_.getObject(d, QRL::QRLReaderSimple<double, &It::getValueDouble>(), 5));
  EXPECT_EQ(text, s);
  EXPECT_EQ(bytes, b);
  EXPECT_EQ(-42, i);
  EXPECT_EQ(big, l);
  EXPECT_EQ(0.25, d);
  // A value written as text is not a number.
  EXPECT_NE(0, it_.getObject(i, QRL::QRLReaderSimple<int, &It::getValue>(), 1));
  // A failed read leaves the target as it was, here the -42 read earlier from child 3.
  EXPECT_EQ(-42, i);
}

}  // namespace
}  // namespace qrltest
