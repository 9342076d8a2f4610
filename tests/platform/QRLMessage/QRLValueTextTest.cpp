// Number and time texts on their own: the edges of each range, both time
// forms, and outputs untouched by a failed parse.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "QRLValueText.h"

namespace {

using namespace QRL::detail;

TEST(ValueText, IntegersAtTheEdgesOfTheirRanges) {
  struct IntCase {
    const char* text;
    bool ok;
    int value;
  };
  // The accepted range runs from -2147483648 up to 4294967295, and the half above 2147483647
  // wraps: 4294967295 - 4294967296 = -1. One step past either end fails.
  const IntCase ints[] = {
      {"0", true, 0},
      {" -2147483648\n", true, std::numeric_limits<int>::min()},
      {"4294967295", true, -1},  // unsigned bits kept
      {"+7", true, 7},
      {"4294967296", false, 0},
      {"-2147483649", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1 2", false, 0},
      {"0x10", false, 0},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    // No row expects 12345, so a failed parse that stored anything, even 0, would show.
    int v = 12345;
    EXPECT_EQ(c.ok, parseInt(c.text, v));
    EXPECT_EQ(c.ok ? c.value : 12345, v);
  }
  std::int64_t l = 9;
  EXPECT_TRUE(parseInt64("-9223372036854775808", l));
  EXPECT_EQ(std::numeric_limits<std::int64_t>::min(), l);
  // One past the 64-bit maximum fails, as this parse has no unsigned upper half to wrap.
  EXPECT_FALSE(parseInt64("9223372036854775808", l));
  EXPECT_FALSE(parseInt64("+-1", l));
  // The minimum stored by the first call is still there after both failures.
  EXPECT_EQ(std::numeric_limits<std::int64_t>::min(), l);
}

TEST(ValueText, TimesInBothFormsAndTheirZones) {
  struct TimeCase {
    std::int64_t t;
    const char* text;
  };
  // Years 1 to 9999 take the calendar form; one second outside either end gives plain decimal
  // seconds.
  const TimeCase times[] = {
      {0, "1970-01-01T00:00:00Z"},      {-62135596800LL, "0001-01-01T00:00:00Z"},
      {-62135596801LL, "-62135596801"}, {253402300799LL, "9999-12-31T23:59:59Z"},
      {253402300800LL, "253402300800"}, {951782400, "2000-02-29T00:00:00Z"},
  };
  for (const TimeCase& c : times) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, formatTime(c.t));
    std::int64_t back = 1;
    ASSERT_TRUE(parseTime(c.text, back));
    EXPECT_EQ(c.t, back);
  }
  // The zone is a signed number read as hours and minutes, so -130 becomes -0130, and it does not
  // shift the clock time.
  EXPECT_EQ("1970-01-01T00:00:00-0130", formatTimeZone(0, -130));
  std::int64_t t = 5;
  int zone = 6;
  EXPECT_TRUE(parseTimeZone("1970-01-01T00:00:01+0200", t, zone));
  EXPECT_EQ(1, t);
  EXPECT_EQ(200, zone);
  for (const char* bad : {"1970-02-30T00:00:00Z", "1970-01-01T24:00:00Z", "1970-01-01T00:00:00+02",
                          "1970-01-01 00:00:00Z", "12x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseTimeZone(bad, t, zone));
    // Both outputs still hold the results of the last good parse, 1 and 200.
    EXPECT_EQ(1, t);
    EXPECT_EQ(200, zone);
  }
}

}  // namespace
