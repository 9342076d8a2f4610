// Node values: how each kind is written, what each read accepts, and that a
// failed read never touches its output.

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "QRLMessageTestSupport.h"

using qrlmsgtest::MessageTest;

namespace {

// Both helpers work on the node the iterator stands on. The ASSERT in set() returns from set()
// alone, so after a failed write the calling test runs on with the old value.
class ValuesTest : public MessageTest {
 protected:
  // The current node's value set to text.
  void set(const std::string& text) { ASSERT_EQ(0, it->putValue(text, 0)); }
  std::string text() { return here(*it); }
};

// A non-zero id adds a child at each write, even when one with that id exists, while id 0 means
// the current node and overwrites its value.
TEST_F(ValuesTest, WritesByIdAppendAndIdZeroReplaces) {
  EXPECT_EQ(0, it->putValue("one", 5));
  EXPECT_EQ(0, it->putValue("two", 5));
  EXPECT_EQ(0, it->putValue("root", 0));
  EXPECT_EQ(0, it->putValue("root again", 0));
  EXPECT_EQ("root again", text());
  std::string s;
  EXPECT_EQ(0, it->getValue(s, 5));
  EXPECT_EQ("one", s);  // reads find the first
  ASSERT_EQ(0, it->seek(5));
  ASSERT_EQ(0, it->nextSibling(5));
  EXPECT_EQ("two", text());
  EXPECT_EQ(-1, it->putValue("x", -1));
}

TEST_F(ValuesTest, TextKeepsEveryByte) {
  // The explicit length keeps the bytes after the embedded zero; built from the literal alone, the
  // string would end after "a".
  const std::string bytes("a\0b\xff", 4);
  EXPECT_EQ(0, it->putValue(bytes.data(), 4, 1));
  EXPECT_EQ(0, it->putValue(bytes.data(), 0, 2));
  // A null pointer is accepted only together with length 0, where it stores an empty value. With
  // length 2, or through the overload that takes no length, it is refused.
  EXPECT_EQ(0, it->putValue(static_cast<const char*>(nullptr), 0, 3));
  EXPECT_EQ(-1, it->putValue(bytes.data(), -1, 4));
  EXPECT_EQ(-1, it->putValue(static_cast<const char*>(nullptr), 2, 4));
  EXPECT_EQ(-1, it->putValue(static_cast<const char*>(nullptr), 4));
  // The three refused writes all named id 4, so its absence shows that a failed write leaves no
  // empty child behind.
  EXPECT_EQ(-1, it->seekPresence(4));
  std::string s;
  EXPECT_EQ(0, it->getValue(s, 1));
  EXPECT_EQ(bytes, s);
  // The old content makes the empty result visible: a read that succeeded without assigning would
  // leave "x".
  s = "x";
  EXPECT_EQ(0, it->getValue(s, 2));
  EXPECT_EQ("", s);
  // An element written as presence only reads as empty text.
  EXPECT_EQ(0, it->putChild(6));
  s = "x";
  EXPECT_EQ(0, it->getValue(s, 6));
  EXPECT_EQ("", s);
}

TEST_F(ValuesTest, IntegersReadAcrossKindsAndModulo32Bits) {
  struct Case {
    const char* text;
    int rc;
    int value;
  };
  // Values from 2147483648 to 4294967295 are taken as unsigned and keep their bits, so 2147483648
  // - 4294967296 gives INT_MIN. Whitespace may surround the number and one sign may lead it, but
  // nothing may stand between sign and digits.
  const Case cases[] = {
      {"42", 0, 42},
      {" -7 ", 0, -7},
      {"\t+5\n", 0, 5},
      {"0007", 0, 7},
      {"4294967295", 0, -1},  // an unsigned id with all bits set
      {"2147483648", 0, INT_MIN},
      {"-2147483648", 0, INT_MIN},
      {"4294967296", -1, 0},
      {"-2147483649", -1, 0},
      {"99999999999999999999999", -1, 0},
      {"", -1, 0},
      {"-", -1, 0},
      {"- 5", -1, 0},
      {"1.5", -1, 0},
      {"12a", -1, 0},
      {"0x10", -1, 0},
      {"+-1", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    set(c.text);
    int v = 12345;
    EXPECT_EQ(c.rc, it->getValue(v, 0));
    EXPECT_EQ(c.rc == 0 ? c.value : 12345, v);
  }
  // Written as decimal text, which a text read sees as such.
  ASSERT_EQ(0, it->putValue(24, 0));
  EXPECT_EQ("24", text());
  ASSERT_EQ(0, it->putValue(static_cast<int>(4294967295u), 0));
  EXPECT_EQ("-1", text());
  ASSERT_EQ(0, it->putValue(INT_MIN, 0));
  int v = 0;
  EXPECT_EQ(0, it->getValue(v, 0));
  EXPECT_EQ(INT_MIN, v);
}

TEST_F(ValuesTest, FlagsReadAsBool) {
  struct Case {
    const char* text;
    int rc;
    bool value;
  };
  // Any whole number other than zero is true, even one too long for 64 bits, so the digits cannot
  // simply go through an integer parse. Empty text counts as true, but a lone sign or a fraction
  // is an error.
  const Case cases[] = {
      {"1", 0, true},
      {"0", 0, false},
      {"7", 0, true},
      {"-3", 0, true},
      {"000", 0, false},
      {"true", 0, true},
      {"FALSE", 0, false},
      {"True", 0, true},
      {"", 0, true},
      {" 0 ", 0, false},
      {"123456789012345678901234", 0, true},
      {"yes", -1, false},
      {"1.0", -1, false},
      {"t", -1, false},
      {"-", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    set(c.text);
    // Starting from both values is needed because a failed read that wrote false would go
    // unnoticed if the flag had been false already.
    for (bool start : {false, true}) {
      bool b = start;
      EXPECT_EQ(c.rc, it->getValue(b, 0));
      EXPECT_EQ(c.rc == 0 ? c.value : start, b);
    }
  }
  // A flag written as an empty element reads back true.
  ASSERT_EQ(0, it->putChild(9));
  bool b = false;
  EXPECT_EQ(0, it->getValue(b, 9));
  EXPECT_TRUE(b);
  // A bool argument is written through the int overload.
  ASSERT_EQ(0, it->putValue(true, 0));
  EXPECT_EQ("1", text());
}

TEST_F(ValuesTest, LongLongs) {
  // 4294967296 is the first value past 32 bits; cut down to an int anywhere on the way, it would
  // come back as 0.
  const std::int64_t values[] = {0, -1, INT64_MAX, INT64_MIN, 4294967296LL};
  for (std::int64_t v : values) {
    ASSERT_EQ(0, it->putValueLongLong(v, 0));
    EXPECT_EQ(std::to_string(v), text());
    std::int64_t r = 1;
    EXPECT_EQ(0, it->getValueLongLong(r, 0));
    EXPECT_EQ(v, r);
  }
  // The first two are one past either end of the range. Exponents are refused even where the
  // result would be whole, as in 1e3.
  for (const char* bad :
       {"9223372036854775808", "-9223372036854775809", "", "1e3", "+-2", "12 3"}) {
    SCOPED_TRACE(bad);
    set(bad);
    std::int64_t r = 77;
    EXPECT_EQ(-1, it->getValueLongLong(r, 0));
    EXPECT_EQ(77, r);
  }
  set(" +12 ");
  std::int64_t r = 0;
  EXPECT_EQ(0, it->getValueLongLong(r, 0));
  EXPECT_EQ(12, r);
}

TEST_F(ValuesTest, DoublesRoundTripInShortestText) {
  struct Case {
    double value;
    const char* text;
  };
  // The text is the shortest that reads back as the same double, hence 0.1 and not
  // 0.10000000000000001. The comparison below is exact for that reason; 5e-324 covers the smallest
  // positive double.
  const Case cases[] = {
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {42.0, "42"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(0, it->putValueDouble(c.value, 0));
    EXPECT_EQ(c.text, text());
    double r = 0;
    EXPECT_EQ(0, it->getValueDouble(r, 0));
    EXPECT_EQ(c.value, r);
  }
  // NaN has its own check because it compares unequal to itself, so the EXPECT_EQ in the loop
  // would fail on a correct read.
  ASSERT_EQ(0, it->putValueDouble(std::nan(""), 0));
  EXPECT_EQ("nan", text());
  double r = 0;
  EXPECT_EQ(0, it->getValueDouble(r, 0));
  EXPECT_TRUE(std::isnan(r));

  struct Read {
    const char* text;
    int rc;
    double value;
  };
  // Reads take more than writes produce: a leading plus, surrounding whitespace and upper-case
  // infinity. Hexadecimal floats are refused, although strtod would accept them.
  const Read reads[] = {
      {"17", 0, 17.0}, {" 1.5e3 ", 0, 1500.0}, {"+0.25", 0, 0.25}, {"-INF", 0, -HUGE_VAL},
      {"", -1, 0},     {"1.5x", -1, 0},        {"0x1p3", -1, 0},   {"abc", -1, 0},
      {"+-1", -1, 0},
  };
  for (const Read& c : reads) {
    SCOPED_TRACE(c.text);
    set(c.text);
    double v = 3.0;
    EXPECT_EQ(c.rc, it->getValueDouble(v, 0));
    EXPECT_EQ(c.rc == 0 ? c.value : 3.0, v);
  }
}

TEST_F(ValuesTest, TimesInCivilOrDecimalForm) {
  struct Case {
    std::int64_t t;
    const char* text;
  };
  // Times before 1970 must round down to the day: -1 is second 86399 of the previous day,
  // 23:59:59. Beyond years 1 to 9999 the text is decimal seconds, and the read accepts both forms.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1234567890, "2009-02-13T23:31:30Z"},
      {-62135596800LL, "0001-01-01T00:00:00Z"},
      {253402300799LL, "9999-12-31T23:59:59Z"},
      {-62135596801LL, "-62135596801"},
      {253402300800LL, "253402300800"},
      {INT64_MIN, "-9223372036854775808"},
      {INT64_MAX, "9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(0, it->putValueTime(c.t, 0));
    EXPECT_EQ(c.text, text());
    std::int64_t r = 5;
    EXPECT_EQ(0, it->getValueTime(r, 0));
    EXPECT_EQ(c.t, r);
  }
  // Days are checked against the month and the leap year rule: 1900 divides by 100 but not by 400,
  // so it has no 29 February. This read also insists on the closing Z and refuses a numeric
  // offset.
  const char* bad[] = {
      "1970-02-30T00:00:00Z",
      "2001-02-29T00:00:00Z",
      "1900-02-29T00:00:00Z",
      "1970-13-01T00:00:00Z",
      "1970-01-01T24:00:00Z",
      "1970-01-01T00:60:00Z",
      "0000-01-01T00:00:00Z",
      "1970-01-01 00:00:00Z",
      "1970-01-01T00:00:00",
      "1970-01-01T00:00:00+0100",
      "yesterday",
      "",
  };
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    set(b);
    std::int64_t r = 5;
    EXPECT_EQ(-1, it->getValueTime(r, 0));
    EXPECT_EQ(5, r);
  }
}

TEST_F(ValuesTest, TimesWithZoneKeepBothValues) {
  struct Case {
    std::int64_t t;
    int zone;
    const char* text;
  };
  // The clock time is that of t itself, not moved by the zone: 4600 seconds is 01:16:40 beside
  // +0100 and -0045 alike. The zone is padded to at least four digits and longer ones are written
  // whole. INT_MIN needs care, since its magnitude does not fit an int.
  const Case cases[] = {
      {4600, 100, "1970-01-01T01:16:40+0100"},    {4600, -45, "1970-01-01T01:16:40-0045"},
      {4600, 199, "1970-01-01T01:16:40+0199"},  // minutes are not checked
      {0, 0, "1970-01-01T00:00:00+0000"},         {0, -500, "1970-01-01T00:00:00-0500"},
      {0, 123456, "1970-01-01T00:00:00+123456"},  {0, INT_MIN, "1970-01-01T00:00:00-2147483648"},
      {-62135596801LL, 130, "-62135596801+0130"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(0, it->putValueTimeZone(c.t, c.zone, 0));
    EXPECT_EQ(c.text, text());
    std::int64_t t = 1;
    int zone = 1;
    EXPECT_EQ(0, it->getValueTimeZone(t, zone, 0));
    EXPECT_EQ(c.t, t);
    EXPECT_EQ(c.zone, zone);
  }
  // Times without an offset read with zone 0.
  for (const char* noZone : {"1970-01-01T01:16:40", "1970-01-01T01:16:40Z", "4600"}) {
    SCOPED_TRACE(noZone);
    set(noZone);
    std::int64_t t = 1;
    int zone = 1;
    EXPECT_EQ(0, it->getValueTimeZone(t, zone, 0));
    EXPECT_EQ(4600, t);
    EXPECT_EQ(0, zone);
  }
  // The offset needs a sign and at least four digits, without a colon or a space before it.
  // 2147483648 is one past INT_MAX, so it fails with a plus though it is valid with a minus.
  // Several of these have a good time part, and t must still stay untouched.
  for (const char* bad :
       {"1970-01-01T01:16:40+01", "1970-01-01T01:16:40+01:00", "1970-01-01T01:16:40 +0100",
        "1970-01-01T01:16:40+2147483648", "x+0100", "", "1970-01-01T01:16:40Z+0100"}) {
    SCOPED_TRACE(bad);
    set(bad);
    std::int64_t t = 1;
    int zone = 2;
    EXPECT_EQ(-1, it->getValueTimeZone(t, zone, 0));
    EXPECT_EQ(1, t);
    EXPECT_EQ(2, zone);
  }
}

TEST_F(ValuesTest, Base64) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // The sizes cover each remainder modulo 3: one byte left over ends in two padding signs, two
  // bytes in one, and none in no padding. The last case has zero and high bytes, which a signed
  // char or a zero-terminated copy would spoil.
  const Case cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x80\x00", 4), "AP+AAA=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(0, it->putValueBase64(c.bytes, 0));
    EXPECT_EQ(c.text, text());
    ASSERT_EQ(0, it->putValueBase64(c.bytes.data(), static_cast<int>(c.bytes.size()), 0));
    EXPECT_EQ(c.text, text());
    std::string r = "unchanged";
    EXPECT_EQ(0, it->getValueBase64(r, 0));
    EXPECT_EQ(c.bytes, r);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  ASSERT_EQ(0, it->putValueBase64(all, 7));
  std::string r;
  EXPECT_EQ(0, it->getValueBase64(r, 7));
  EXPECT_EQ(all, r);
  EXPECT_EQ(-1, it->putValueBase64(all.data(), -1, 8));
  EXPECT_EQ(-1, it->putValueBase64(static_cast<const char*>(nullptr), 3, 8));

  // Lenient in what may surround the digits.
  for (const char* loose : {"Zm9vYg", "Zm9v\r\nYg==", " Zm9vYg = = ", "Zm9\tvYg=="}) {
    SCOPED_TRACE(loose);
    set(loose);
    std::string out;
    EXPECT_EQ(0, it->getValueBase64(out, 0));
    EXPECT_EQ("foob", out);
  }
  // Padding may be left out but not given wrongly: too little, too much, or followed by more
  // digits fails. A single leftover digit, as in "Z" or the ninth of "Zm9vYmFyZ", carries only 6
  // bits and cannot make a byte. The URL alphabet with - and _ is refused.
  for (const char* bad :
       {"Z", "Zg=", "Zg===", "Zm9v!", "Zg==Zg==", "Zm9=v", "=", "Zm-_", "Zm9vYmFyZ"}) {
    SCOPED_TRACE(bad);
    set(bad);
    std::string out = "unchanged";
    EXPECT_EQ(-1, it->getValueBase64(out, 0));
    EXPECT_EQ("unchanged", out);
  }
}

TEST_F(ValuesTest, FailedReadsNeverChangeTheirOutput) {
  // An absent child, a negative id, and a value of the wrong kind.
  set("garbage!");
  for (int id : {0, 99, -1}) {
    SCOPED_TRACE(id);
    int i = 11;
    bool b = true;
    std::int64_t ll = 12;
    double d = 13.5;
    std::int64_t t = 14;
    int zone = 15;
    std::string b64 = "sixteen";
    EXPECT_EQ(-1, it->getValue(i, id));
    EXPECT_EQ(-1, it->getValue(b, id));
    EXPECT_EQ(-1, it->getValueLongLong(ll, id));
    EXPECT_EQ(-1, it->getValueDouble(d, id));
    EXPECT_EQ(-1, it->getValueTime(t, id));
    EXPECT_EQ(-1, it->getValueTimeZone(t, zone, id));
    EXPECT_EQ(-1, it->getValueBase64(b64, id));
    EXPECT_EQ(11, i);
    EXPECT_TRUE(b);
    EXPECT_EQ(12, ll);
    EXPECT_EQ(13.5, d);
    EXPECT_EQ(14, t);
    EXPECT_EQ(15, zone);
    EXPECT_EQ("sixteen", b64);
    // Id 0 is left out here because a text read accepts any bytes, so "garbage!" would be read
    // successfully.
    if (id != 0) {
      std::string s = "text";
      EXPECT_EQ(-1, it->getValue(s, id));
      EXPECT_EQ("text", s);
    }
  }
}

TEST_F(ValuesTest, ValueChildrenTakeNoMove) {
  ASSERT_EQ(0, it->newChild(1));
  ASSERT_EQ(0, it->putValueLongLong(5, 2));
  ASSERT_EQ(0, it->putValueDouble(0.5, 3));
  ASSERT_EQ(0, it->putValueTime(0, 4));
  ASSERT_EQ(0, it->putValueTimeZone(0, 100, 5));
  ASSERT_EQ(0, it->putValueBase64("x", 6));
  // The iterator still stands on child 1 after five writes, so the values became its children and
  // not a chain of nested nodes.
  EXPECT_EQ("_1", it->curName());
  std::string s;
  for (int id = 2; id <= 6; ++id) EXPECT_EQ(0, it->getValue(s, id)) << id;
  // The loop leaves the value of id 6 in s: the byte 0x78 splits into 30 and 0, which are the
  // digits e and A, followed by two padding signs.
  EXPECT_EQ("eA==", s);
}

}  // namespace
