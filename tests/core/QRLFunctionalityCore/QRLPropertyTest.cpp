#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLNamedOpStrListProperty;
using QRL::QRLOptionalProperty;
using Strings = std::vector<std::string>;

QRLOptionalProperty<std::string> unsetHolding(const std::string& v) {
  QRLOptionalProperty<std::string> o;
  o.value() = v;
  return o;
}

// ---------------------------------------------------------------------------
// Optional values

struct OptionalEqualCase {
  const char* what;
  QRLOptionalProperty<std::string> a;
  QRLOptionalProperty<std::string> b;
  bool equal;
};

TEST(OptionalProperty, EqualityLooksAtTheValueOnlyWhenSet) {
  const OptionalEqualCase cases[] = {
      {"unset, different values", unsetHolding("x"), unsetHolding("y"), true},
      {"set empty vs unset", QRLOptionalProperty<std::string>(""),
       QRLOptionalProperty<std::string>(), false},
      {"set vs unset, same value", QRLOptionalProperty<std::string>("x"), unsetHolding("x"), false},
      {"set, same value", QRLOptionalProperty<std::string>("x"),
       QRLOptionalProperty<std::string>("x"), true},
      {"set, different values", QRLOptionalProperty<std::string>("x"),
       QRLOptionalProperty<std::string>("y"), false},
  };
  for (const OptionalEqualCase& c : cases) {
    EXPECT_EQ(c.equal, c.a == c.b) << c.what;
    EXPECT_EQ(c.equal, c.b == c.a) << c.what;
    EXPECT_EQ(!c.equal, c.a != c.b) << c.what;
  }
}

TEST(OptionalProperty, DefaultsSettersAndFlag) {
  const QRLOptionalProperty<int> i;
  const QRLOptionalProperty<bool> b;
  const QRLOptionalProperty<std::int64_t> l;
  const QRLOptionalProperty<Strings> list;
  EXPECT_FALSE(i.isSet());
  EXPECT_EQ(0, i.get());
  EXPECT_FALSE(b.get());
  EXPECT_EQ(0, l.get());
  EXPECT_TRUE(list.get().empty());

  QRLOptionalProperty<int> o;
  (o = 7).value() += 1;  // the assignment returns the holder itself
  EXPECT_TRUE(o.isSet());
  EXPECT_EQ(8, o.get());
  o.setIsSet(false);  // the value stays behind the flag
  EXPECT_FALSE(o.isSet());
  EXPECT_EQ(8, o.get());
  o.set(0);
  EXPECT_TRUE(o.isSet());

  const QRLOptionalProperty<int> copy(o);
  EXPECT_TRUE(copy.isSet());
  EXPECT_EQ(0, copy.get());
}

TEST(OptionalProperty, LessThanIgnoresTheFlag) {
  QRLOptionalProperty<int> unset;
  unset.value() = 1;
  EXPECT_TRUE(unset < 2);
  EXPECT_FALSE(unset < 1);
  EXPECT_FALSE(QRLOptionalProperty<int>(3) < 2);
}

// ---------------------------------------------------------------------------
// Property ordering

struct OrderCase {
  Strings a;
  Strings b;
  bool less;
  bool greater;
};

TEST(Property, ListsCompareLexicographically) {
  const OrderCase cases[] = {
      {{"a"}, {"a", "b"}, true, false},  // a proper prefix sorts first
      {{"a"}, {""}, false, true},       {{"a", "b"}, {"a", "b"}, false, false},
      {{}, {"a"}, true, false},         {{"b"}, {"a", "z"}, false, true},
  };
  for (const OrderCase& c : cases) {
    const QRL::QRLProperty<Strings> p(c.a);
    EXPECT_EQ(c.less, p < c.b) << ::testing::PrintToString(c.a);
    EXPECT_EQ(c.greater, p > c.b) << ::testing::PrintToString(c.a);
  }
}

TEST(Property, FamilyDefaultsAndCopies) {
  QRLNamedOpStrListProperty p("Mail");
  EXPECT_EQ("Mail", p.name);
  EXPECT_EQ(-1, p.operation);
  EXPECT_TRUE(p.get().empty());

  const QRLNamedOpStrListProperty fromValues(Strings{"x", "y"});
  EXPECT_EQ("", fromValues.name);
  EXPECT_EQ(-1, fromValues.operation);
  EXPECT_EQ(2u, fromValues->size());

  p.operation = 4;
  p = fromValues;  // values, operation and name together
  EXPECT_EQ("", p.name);
  EXPECT_EQ(-1, p.operation);
  EXPECT_EQ((Strings{"x", "y"}), static_cast<const Strings&>(p));
}

// ---------------------------------------------------------------------------
// Message form of the named string list

class NamedListMessage : public ::testing::Test {
 protected:
  // A property node 5 under the root, built by hand.
  QRL::QRLMessageIterator& node() {
    it_->newChild(5);
    return *it_;
  }

  int read(QRLNamedOpStrListProperty& p) const {
    it_->seekRoot();
    return it_->getObject(p, 5);
  }

  qrltest::TestMessage m_;
  QRL::QRLMessageIterator* const it_ = &m_.it();
};

TEST_F(NamedListMessage, OperationIsWrittenUnlessMinusOne) {
  struct Case {
    int operation;
    bool written;
  };
  const Case cases[] = {{-1, false}, {-5, true}, {0, true}, {7, true}};
  for (const Case& c : cases) {
    QRLNamedOpStrListProperty p("cn");
    p.operation = c.operation;
    ASSERT_EQ(0, it_->putObject(p, 5));
    ASSERT_EQ(0, it_->seek(5));
    EXPECT_EQ(c.written, it_->seekPresence(1638) == 0) << c.operation;
    int op = 1234;
    if (c.written) {
      EXPECT_EQ(0, it_->getValue(op, 1638));
      EXPECT_EQ(c.operation, op);
    }
    EXPECT_EQ("", it_->curType());  // the property stamps nothing
    it_->seekUp();
  }
}

TEST_F(NamedListMessage, ValuesRoundTripAsBase64Items) {
  QRLNamedOpStrListProperty p("blob");
  p.operation = 2;
  const std::string binary("a\0b\xff\x80\n", 6);
  p.get() = {binary, "", "plain", "plain"};
  ASSERT_EQ(0, it_->putObject(p, 5));

  // Each value is one item 1018, its text the Base64 form of the bytes.
  ASSERT_EQ(0, it_->seek(5));
  ASSERT_EQ(0, it_->firstChild(1018));
  std::string raw;
  EXPECT_EQ(0, it_->getValue(raw, 0));
  EXPECT_NE(binary, raw);
  int items = 1;
  while (it_->nextSibling(1018) == 0) ++items;
  EXPECT_EQ(4, items);

  QRLNamedOpStrListProperty back;
  ASSERT_EQ(0, read(back));
  EXPECT_EQ("blob", back.name);
  EXPECT_EQ(2, back.operation);
  EXPECT_EQ(p.get(), back.get());
}

TEST_F(NamedListMessage, ReaderKeepsOperationAndAppends) {
  QRL::QRLMessageIterator& n = node();
  n.putValue("cn", 1026);
  n.putValueBase64("new", 1018);

  QRLNamedOpStrListProperty p;
  p.operation = 3;
  p.get() = {"old"};
  ASSERT_EQ(0, read(p));
  EXPECT_EQ(3, p.operation);  // no 1638 in the node
  EXPECT_EQ("cn", p.name);
  EXPECT_EQ((Strings{"old", "new"}), p.get());
}

TEST_F(NamedListMessage, ReaderFailures) {
  {
    // No name: -1 before any value is taken.
    QRL::QRLMessageIterator& n = node();
    n.putValue(9, 1638);
    n.putValueBase64("v", 1018);
    QRLNamedOpStrListProperty p;
    EXPECT_EQ(-1, read(p));
    EXPECT_TRUE(p.get().empty());
  }
  {
    // No items at all is fine.
    it_->seekRoot();
    it_->seek(5);
    it_->deleteFromChild();
    node().putValue("empty", 1026);
    QRLNamedOpStrListProperty p;
    EXPECT_EQ(0, read(p));
    EXPECT_EQ("empty", p.name);
    EXPECT_TRUE(p.get().empty());
  }
  {
    // An item that is no Base64 fails; the ones before it stay.
    it_->seekRoot();
    it_->seek(5);
    it_->deleteFromChild();
    QRL::QRLMessageIterator& n = node();
    n.putValue("cn", 1026);
    n.putValueBase64("good", 1018);
    n.putValue("%%not base64%%", 1018);
    n.putValueBase64("after", 1018);
    QRLNamedOpStrListProperty p;
    EXPECT_EQ(-1, read(p));
    EXPECT_EQ((Strings{"good"}), p.get());
  }
}

// ---------------------------------------------------------------------------
// Ordering of shared pointers

typedef boost::shared_ptr<QRLNamedOpStrListProperty> PropertyPtr;

PropertyPtr named(const std::string& name) {
  return boost::make_shared<QRLNamedOpStrListProperty>(name);
}

TEST(LessNamedOpStrListPropertyPtr, NamesIgnoreCase) {
  std::set<PropertyPtr, QRL::QRLLessNamedOpStrListPropertyPtr> set;
  const PropertyPtr first = named("Mail");
  EXPECT_TRUE(set.insert(first).second);
  EXPECT_FALSE(set.insert(named("mail")).second);
  ASSERT_EQ(1u, set.size());
  EXPECT_EQ(first, *set.begin());

  // Case-insensitive, not byte order ('B' < 'a').
  const QRL::QRLLessNamedOpStrListPropertyPtr less;
  EXPECT_TRUE(less(named("alpha"), named("Beta")));
  EXPECT_FALSE(less(named("Beta"), named("alpha")));
}

TEST(LessNamedOpStrListPropertyPtr, NullIsReportedAndNeverDereferenced) {
  const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  const QRL::QRLLessNamedOpStrListPropertyPtr less;
  const PropertyPtr some = named("a");
  EXPECT_TRUE(less(PropertyPtr(), some));
  EXPECT_FALSE(less(some, PropertyPtr()));
  EXPECT_FALSE(less(PropertyPtr(), PropertyPtr()));

  const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ("QRLFunctionalityCore", calls[0].module);
  EXPECT_EQ(30, calls[0].line);
  EXPECT_NE(std::string::npos, calls[0].file.find("core/src/QRLFunctionalityCore/QRLProperty"));
  EXPECT_EQ("QRL::QRLLessNamedOpStrListPropertyPtr::operator ()", calls[0].function);
  EXPECT_EQ(calls[0].function, calls[0].message);
}

}  // namespace
