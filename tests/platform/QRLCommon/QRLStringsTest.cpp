/*
 * Checks the small text and process helpers: comparison without case, numbers to text and back,
 * lower-casing, file removal and the starting values of two globals. Comparison is driven by a
 * table run through all the overloads; the others are checked directly at their limits, such as
 * the extreme integers, embedded NUL bytes and numbers too large to hold.
 */
#include <QRLCommon/QRLStrings.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

// Reduces a result to -1, 0 or 1, so the tests rely only on its sign and not on its size.
int sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
  const char* a;
  const char* b;
  // The number of characters to compare. -1 means the whole strings, and 0 compares nothing, so
  // "a" and "b" are equal.
  int n;
  int expectedSign;
};

// Going through PrintToString makes bytes that are not printable show up as escapes in the report.
void PrintTo(const CompareCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.a)) << " vs "
      << ::testing::PrintToString(std::string(c.b)) << " n=" << c.n;
}

class CompareNoCaseTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareNoCaseTest, AllOverloadsAgree) {
  const CompareCase& c = GetParam();
  const std::string a = c.a, b = c.b;
  EXPECT_EQ(sign(QRL::compareNoCase(a, b, c.n)), c.expectedSign);
  EXPECT_EQ(sign(QRL::compareNoCase(c.a, c.b, c.n)), c.expectedSign);
  EXPECT_EQ(sign(QRL::compareNoCase(a, c.b, c.n)), c.expectedSign);
  EXPECT_EQ(sign(QRL::compareNoCase(c.a, b, c.n)), c.expectedSign);
  // Swapping the arguments must flip the sign, as sorting needs.
  EXPECT_EQ(sign(QRL::compareNoCase(b, a, c.n)), -c.expectedSign);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareNoCaseTest,
    ::testing::Values(CompareCase{"dc=Example,dc=COM", "DC=example,DC=com", -1, 0},
                      CompareCase{"abc", "abd", -1, -1}, CompareCase{"ABD", "abc", -1, 1},
                      CompareCase{"ab", "ABC", -1, -1}, CompareCase{"", "", -1, 0},
                      CompareCase{"", "a", -1, -1},
                      // Folded to lower case: '[' (0x5b) sorts before 'a'.
                      CompareCase{"[", "A", -1, -1},
                      // Only ASCII folds; other bytes compare as unsigned.
                      CompareCase{"\xc4", "\xe4", -1, -1}, CompareCase{"\xe4", "z", -1, 1},
                      CompareCase{"abcX", "ABCy", 3, 0}, CompareCase{"ab", "abc", 2, 0},
                      CompareCase{"ab", "abc", 3, -1}, CompareCase{"a", "b", 0, 0}));

TEST(CompareNoCase, WholeStringsIncludingNulAndNullPointers) {
  // The strings differ only after the NUL, so std::string arguments must be compared by their
  // length and not as C strings.
  EXPECT_LT(QRL::compareNoCase(std::string("a\0b", 3), std::string("a\0c", 3), -1), 0);
  // A null pointer ranks as an empty string: equal to "" and before "a".
  EXPECT_EQ(QRL::compareNoCase(static_cast<const char*>(nullptr), "", -1), 0);
  EXPECT_LT(QRL::compareNoCase(nullptr, "a", -1), 0);
}

TEST(NumberText, DecimalWithoutLeadingZeros) {
  EXPECT_EQ(QRL::intToStr(0), "0");
  EXPECT_EQ(QRL::intToStr(-7), "-7");
  EXPECT_EQ(QRL::intToStr(INT_MAX), "2147483647");
  // The smallest int has no positive counterpart, so converting by negating first would overflow.
  EXPECT_EQ(QRL::intToStr(INT_MIN), "-2147483648");
  EXPECT_EQ(QRL::longlongToStr(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(QRL::longlongToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(QRL::longlongToStr(1000000000000LL), "1000000000000");
}

TEST(NumberText, StrToUlongReadsLikeStrtoul) {
  EXPECT_EQ(QRL::strToUlong("24"), 24ul);
  EXPECT_EQ(QRL::strToUlong(""), 0ul);
  EXPECT_EQ(QRL::strToUlong("abc"), 0ul);
  EXPECT_EQ(QRL::strToUlong("12abc"), 12ul);
  EXPECT_EQ(QRL::strToUlong(" 7"), 7ul);
  EXPECT_EQ(QRL::strToUlong("0x10"), 0ul) << "base 10 only";
  // This is 2 to the power of 32, so a result cut to 32 bits would read as 0.
  EXPECT_EQ(QRL::strToUlong("4294967296"), 4294967296ul);
  errno = 0;
  // Numbers that are too large stop at the maximum. strtoul itself reports this through errno, but
  // the caller's errno must stay as it was, hence the reset above.
  EXPECT_EQ(QRL::strToUlong("99999999999999999999999"), ULONG_MAX);
  EXPECT_EQ(errno, 0);
}

TEST(Text, ToLowerIsAsciiOnly) {
  EXPECT_EQ(QRL::toLower("AbC-Z_09\xc4"), "abc-z_09\xc4");
  // Lower-casing goes on past a NUL and keeps the full length.
  EXPECT_EQ(QRL::toLower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(Process, TitleYieldAndRemove) {
  EXPECT_STREQ(QRL::getproctitle(), "test_QRLCommon");
  QRL::schedYield();

  std::string path = ::testing::TempDir() + "qrl-remove-XXXXXX";
  const int fd = mkstemp(&path[0]);
  ASSERT_GE(fd, 0);
  // Only the file's existence matters, so the descriptor is closed at once.
  close(fd);
  EXPECT_EQ(QRL::removeFile(path), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // A file that is already gone counts as a failure, not as success.
  EXPECT_EQ(QRL::removeFile(path), -1);
}

// Reads the globals as they are now, so it holds only if tests run earlier in this process have
// put back the debug_level they changed.
TEST(Globals, Defaults) {
  EXPECT_EQ(QRL::sort_order_by_veid, 0);
  EXPECT_EQ(QRL::debug_level, 1);
}

}  // namespace
