#include <QRLCore/QRLContainers.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MessageTestSupport.h"

namespace qrltest {
namespace {

typedef QRL::limited_length_string<16, char> Str16;
typedef QRL::limited_length_string<256, char> Str256;

std::vector<unsigned char> bytesOf(const Str16& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&s);
  return std::vector<unsigned char>(p, p + sizeof s);
}

TEST(LimitedLengthString, StatesAndTheirBytes) {
  const Str16 unset(static_cast<const char*>(nullptr));
  EXPECT_FALSE(unset.isSet());
  EXPECT_STREQ("", unset.c_str());
  EXPECT_EQ(std::vector<unsigned char>(16, 0), bytesOf(unset));
  EXPECT_EQ(bytesOf(unset), bytesOf(Str16()));

  const Str16 empty("");
  EXPECT_TRUE(empty.isSet());
  EXPECT_STREQ("", empty.c_str());
  EXPECT_EQ(0, bytesOf(empty)[0]);
  EXPECT_EQ(1, bytesOf(empty)[1]);

  const Str16 generic(std::string("generic"));
  EXPECT_TRUE(generic.isSet());
  EXPECT_STREQ("generic", generic.c_str());
  EXPECT_TRUE(Str16("a").isSet());  // the second byte is the terminator here
}

TEST(LimitedLengthString, LongTextsAreCutToNMinusOne) {
  struct Case {
    std::string text;
    std::string kept;
  };
  const Case cases[] = {
      {std::string(15, 'x'), std::string(15, 'x')},
      {std::string(16, 'y'), std::string(15, 'y')},
      {"abcdefghijklmnopqrst", "abcdefghijklmno"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Str16 fromPointer("old");
    fromPointer = c.text.c_str();
    Str16 fromString;
    fromString = c.text;
    EXPECT_EQ(c.kept, fromPointer.c_str());
    EXPECT_EQ(c.kept, fromString.c_str());
    EXPECT_EQ(c.kept, Str16(c.text).c_str());
    EXPECT_EQ(0, bytesOf(fromPointer)[15]);
    EXPECT_TRUE(fromPointer.isSet());
  }
  const std::string big(300, 'v');
  EXPECT_EQ(std::string(255, 'v'), Str256(big).c_str());
}

TEST(LimitedLengthString, ReassignmentLeavesNoTraceOfTheOldText) {
  Str16 s("a long old text");
  s = "ab";
  EXPECT_STREQ("ab", s.c_str());
  s = "";
  EXPECT_STREQ("", s.c_str());
  EXPECT_TRUE(s.isSet());
  s = "z";
  EXPECT_STREQ("z", s.c_str());
  EXPECT_TRUE(s == Str16("z"));
  s = static_cast<const char*>(nullptr);
  EXPECT_FALSE(s.isSet());
  EXPECT_EQ(std::vector<unsigned char>(16, 0), bytesOf(s));
  // Its own text, or a tail of it, as the source.
  s = "selfish";
  s = s.c_str();
  EXPECT_STREQ("selfish", s.c_str());
  s = s.c_str() + 4;
  EXPECT_STREQ("ish", s.c_str());
}

// An image taken from bytes nobody checked: only a 0 in the last byte keeps
// c_str and compare inside the N bytes.
template <class S>
void expectTerminationSeen() {
  S s(std::string(sizeof(S) * 2, 'x'));  // cut: the last byte is 0
  EXPECT_TRUE(s.isTerminated());
  EXPECT_TRUE(S().isTerminated());
  std::vector<unsigned char> image(sizeof(S), 'x');
  S damaged;
  std::memcpy(static_cast<void*>(&damaged), image.data(), image.size());
  EXPECT_FALSE(damaged.isTerminated());
  image.back() = 0;
  std::memcpy(static_cast<void*>(&damaged), image.data(), image.size());
  EXPECT_TRUE(damaged.isTerminated());
}

TEST(LimitedLengthString, IsTerminatedLooksAtTheLastByte) {
  expectTerminationSeen<Str16>();
  expectTerminationSeen<Str256>();
}

TEST(LimitedLengthString, Ordering) {
  const Str16 values[] = {Str16(static_cast<const char*>(nullptr)), Str16(""), Str16("a"),
                          Str16("b")};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      SCOPED_TRACE(testing::Message() << i << " vs " << j);
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(expected, Str16::compare(values[i], values[j]));
      EXPECT_EQ(i < j, values[i] < values[j]);
      EXPECT_EQ(i == j, values[i] == values[j]);
    }
  }
  // Bytes compare as unsigned, a prefix sorts first.
  EXPECT_TRUE(Str16("ab") < Str16("abc"));
  EXPECT_TRUE(Str16("z") < Str16("\xe9"));
  EXPECT_TRUE(Str16("") == Str16(std::string()));
}

TEST_F(MessageTest, LimitedLengthStringFunctors) {
  const Str16 set("generic");
  const Str16 empty("");
  const Str16 unset;
  EXPECT_EQ(0, it_.putObject(set, QRL::QRLWriterLimitedLengthString(), 1));
  EXPECT_EQ(0, it_.putObject(empty, QRL::QRLWriterLimitedLengthString(), 2));
  ASSERT_EQ(0, it_.newChild(9));
  it_.putValue("keep", 0);
  EXPECT_EQ(0, it_.putObject(unset, QRL::QRLWriterLimitedLengthString(), 0));
  std::string kept;
  EXPECT_EQ(0, it_.getValue(kept, 0));
  EXPECT_EQ("keep", kept);
  it_.seekUp();

  Str16 a, b;
  EXPECT_EQ(0, it_.getObject(a, QRL::QRLReaderLimitedLengthString(), 1));
  EXPECT_EQ(0, it_.getObject(b, QRL::QRLReaderLimitedLengthString(), 2));
  EXPECT_TRUE(a == set);
  EXPECT_TRUE(b.isSet());
  EXPECT_STREQ("", b.c_str());

  // A long text from a message is cut, not refused; a missing one fails and
  // leaves the value alone.
  it_.putValue(std::string(40, 'q'), 3);
  EXPECT_EQ(0, it_.getObject(a, QRL::QRLReaderLimitedLengthString(), 3));
  EXPECT_EQ(std::string(15, 'q'), a.c_str());
  EXPECT_EQ(-1, it_.getObject(a, QRL::QRLReaderLimitedLengthString(), 4));
  EXPECT_EQ(std::string(15, 'q'), a.c_str());
}

}  // namespace
}  // namespace qrltest
