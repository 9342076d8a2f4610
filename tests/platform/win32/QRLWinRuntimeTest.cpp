/*
 * Checks the win_ time and descriptor functions against fixed expectations, using the POSIX calls
 * underneath for setup. The zone-dependent tests share the process-wide TZ setting, so their
 * fixture saves it, and a test switches zones through use(), which also makes the C library read
 * the change. Local-time and make-time results are checked against tables and against each other.
 * The descriptor tests work on one temporary file per test, and their failure cases check both the
 * -1 result and errno.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/QRLWinRuntime.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

namespace {

// A POSIX rule that carries its own change dates, so no zone database is needed. The sign counts
// westwards: CET-1 is one hour ahead of UTC. Summer time runs from the last Sunday of March
// (M3.5.0) at 02:00, the default hour, to the last Sunday of October at 03:00.
constexpr const char* kCET = "CET-1CEST,M3.5.0,M10.5.0/3";

// Takes the month as 1 to 12, unlike broken(), which takes 0 to 11. timegm ignores TZ, so the
// expected values stay the same whatever zone a test has set.
std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&tm));
}

// Fills the record without normalising it, so day 32, month 12 or second -1 reach the function
// under test as given. tm_wday and tm_yday stay 0, and a right answer there has to come from the
// call.
struct tm broken(int year, int month0, int day, int hour, int minute, int second, int isdst) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month0;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = isdst;
  return tm;
}

// Runs each test in a fixed time zone and puts the caller's back afterwards.
class TimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadTZ_ = old != nullptr;
    // The text is copied before use() runs, because setenv may invalidate the pointer that getenv
    // returned.
    if (hadTZ_) oldTZ_ = old;
    use("UTC0");
  }
  // An unset TZ and an empty one mean different things to the C library, so a variable that was
  // absent is removed again, not set to "". The tzset at the end makes the library drop the test's
  // zone.
  void TearDown() override {
    if (hadTZ_)
      setenv("TZ", oldTZ_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void use(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  bool hadTZ_ = false;
  std::string oldTZ_;
};

TEST(Time64, GivesTheCurrentTimeAndStoresIt) {
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  // Starts at a value the clock will not give, so a call that fails to store the time is noticed.
  std::int64_t stored = -7;
  const std::int64_t now = win_time64(&stored);
  EXPECT_EQ(stored, now);
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
  EXPECT_GE(win_time64(nullptr), now);
}

TEST_F(TimeZone, LocalTimeFieldsAndRange) {
  // The expected fields use the struct tm scales: years from 1900, months from 0, Sunday as 0,
  // days of the year from 0. Noon UTC on 1 July 2024 in CET is hour 14 with the daylight flag set,
  // and yday 182, since 31+29+31+30+31+30 days precede it.
  const struct {
    const char* tz;
    std::int64_t t;
    int year, mon, mday, hour, min, sec, wday, yday, isdst;
  } cases[] = {
      {"UTC0", 0, 70, 0, 1, 0, 0, 0, 4, 0, 0},
      {"UTC0", WIN_MAX_TIME64, 1100, 11, 31, 23, 59, 59, 3, 364, 0},
      {"UTC0", utc(2024, 2, 29, 12, 30, 5), 124, 1, 29, 12, 30, 5, 4, 59, 0},
      {kCET, 0, 70, 0, 1, 1, 0, 0, 4, 0, 0},
      {kCET, utc(2024, 1, 15, 12), 124, 0, 15, 13, 0, 0, 1, 14, 0},
      {kCET, utc(2024, 7, 1, 12), 124, 6, 1, 14, 0, 0, 1, 182, 1},
      // Around the spring change (31 March 2024, 02:00 CET becomes 03:00).
      {kCET, utc(2024, 3, 31, 0, 59, 59), 124, 2, 31, 1, 59, 59, 0, 90, 0},
      {kCET, utc(2024, 3, 31, 1), 124, 2, 31, 3, 0, 0, 0, 90, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tz << " t=" << c.t);
    use(c.tz);
    const struct tm* tm = win_localtime64(&c.t);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->tm_year, c.year);
    EXPECT_EQ(tm->tm_mon, c.mon);
    EXPECT_EQ(tm->tm_mday, c.mday);
    EXPECT_EQ(tm->tm_hour, c.hour);
    EXPECT_EQ(tm->tm_min, c.min);
    EXPECT_EQ(tm->tm_sec, c.sec);
    EXPECT_EQ(tm->tm_wday, c.wday);
    EXPECT_EQ(tm->tm_yday, c.yday);
    EXPECT_EQ(tm->tm_isdst, c.isdst);
  }

  // Before 1970 and after 3000 the runtime gives no record.
  for (const char* tz : {"UTC0", kCET}) {
    use(tz);
    // The limits apply to the UTC count, not to the local date: -1 in CET would be 00:59:59 on 1
    // January 1970, yet it is refused.
    for (std::int64_t t : {std::int64_t{-1}, WIN_MAX_TIME64 + 1, INT64_MIN, INT64_MAX}) {
      // Cleared first so that an EINVAL left by an earlier call cannot satisfy the check.
      errno = 0;
      EXPECT_EQ(win_localtime64(&t), nullptr) << tz << " t=" << t;
      EXPECT_EQ(errno, EINVAL);
    }
  }
  EXPECT_EQ(win_localtime64(nullptr), nullptr);
}

// The caller's record gets what the thread's buffer gets; a time out of
// range leaves every field -1.
TEST_F(TimeZone, LocalTimeIntoTheCallersRecord) {
  for (const char* tz : {"UTC0", kCET}) {
    use(tz);
    for (std::int64_t t :
         {std::int64_t{0}, utc(2024, 3, 31, 1), utc(2024, 7, 1, 12), WIN_MAX_TIME64}) {
      SCOPED_TRACE(::testing::Message() << tz << " t=" << t);
      struct tm mine = {};
      ASSERT_EQ(0, win_localtime64_s(&mine, &t));
      const struct tm* theirs = win_localtime64(&t);
      ASSERT_NE(theirs, nullptr);
      // Compares the nine standard int fields, up to and including tm_isdst. Some C libraries add
      // members after it, such as a zone name pointer, and those are left out.
      EXPECT_EQ(0, std::memcmp(&mine, theirs, offsetof(struct tm, tm_isdst) + sizeof(int)));
    }
    for (std::int64_t t : {std::int64_t{-1}, WIN_MAX_TIME64 + 1, INT64_MIN}) {
      // No field starts at -1, so each -1 found below must have been written by the failing call.
      struct tm out = broken(2000, 1, 2, 3, 4, 5, 0);
      EXPECT_EQ(EINVAL, win_localtime64_s(&out, &t)) << t;
      for (int field : {out.tm_sec, out.tm_min, out.tm_hour, out.tm_mday, out.tm_mon, out.tm_year,
                        out.tm_wday, out.tm_yday, out.tm_isdst}) {
        EXPECT_EQ(-1, field) << t;
      }
    }
  }
  struct tm out = {};
  EXPECT_EQ(EINVAL, win_localtime64_s(&out, nullptr));
  const std::int64_t t = 0;
  EXPECT_EQ(EINVAL, win_localtime64_s(nullptr, &t));
}

// It converts in the zone as last read: a change of TZ counts once the
// zone is read again.
TEST_F(TimeZone, LocalTimeIntoTheCallersRecordReadsTheZoneOnlyWhenAsked) {
  use("UTC0");
  const std::int64_t noon = utc(2024, 1, 15, 12);
  // Calls setenv directly instead of use(), because use() would run tzset and hide the difference
  // this test is about. Noon UTC stays hour 12 until win_tzset makes it 13.
  setenv("TZ", kCET, 1);
  struct tm out = {};
  ASSERT_EQ(0, win_localtime64_s(&out, &noon));
  EXPECT_EQ(12, out.tm_hour) << "TZ not read yet";
  win_tzset();
  ASSERT_EQ(0, win_localtime64_s(&out, &noon));
  EXPECT_EQ(13, out.tm_hour);
  setenv("TZ", "UTC0", 1);
  // Called for its side effect: it picks up the new TZ, after which win_localtime64_s gives hour
  // 12 again without a win_tzset.
  ASSERT_NE(nullptr, win_localtime64(&noon));  // reads TZ itself
  ASSERT_EQ(0, win_localtime64_s(&out, &noon));
  EXPECT_EQ(12, out.tm_hour);
}

TEST_F(TimeZone, LocalTimeBufferBelongsToTheThread) {
  const std::int64_t mine = utc(2001, 2, 3, 4, 5, 6);
  const struct tm* p = win_localtime64(&mine);
  ASSERT_NE(p, nullptr);
  // A returned record therefore lasts only until the next call in the same thread; a caller that
  // needs two at once must copy the first.
  EXPECT_EQ(win_localtime64(&mine), p);  // the same buffer within a thread

  // Only the address is compared after the join. The record itself must not be read then, as the
  // other thread's buffer may have ended with it.
  const struct tm* other = nullptr;
  std::thread([&] {
    const std::int64_t theirs = utc(2030, 10, 20);
    other = win_localtime64(&theirs);
  }).join();
  EXPECT_NE(other, p);
  // The first record still shows 3 February 2001 at 04h, so the other thread's conversion of a
  // 2030 date did not overwrite it.
  EXPECT_EQ(p->tm_year, 101);
  EXPECT_EQ(p->tm_mday, 3);
  EXPECT_EQ(p->tm_hour, 4);
}

TEST_F(TimeZone, MakeTimeNormalisesAndFillsDays) {
  // Each row gives the record as passed in, the UTC count expected from it and the fields expected
  // afterwards. In CET, 13:00 on 15 January 2024 is 12:00 UTC, a Monday (1) and day 14 of the
  // year.
  const struct {
    const char* tz;
    struct tm in;
    std::int64_t t;
    int year, mon, mday, hour, wday, yday;
  } cases[] = {
      // Day 32 and month 12 roll over.
      {"UTC0", broken(2024, 0, 32, 0, 0, 0, 0), utc(2024, 2, 1), 124, 1, 1, 0, 4, 31},
      {"UTC0", broken(2023, 12, 1, 0, 0, 0, 0), utc(2024, 1, 1), 124, 0, 1, 0, 1, 0},
      {"UTC0", broken(2023, 1, 29, 0, 0, 0, 0), utc(2023, 3, 1), 123, 2, 1, 0, 3, 59},
      {"UTC0", broken(2024, 1, 29, 0, 0, 0, 0), utc(2024, 2, 29), 124, 1, 29, 0, 4, 59},
      {"UTC0", broken(2024, 0, 1, 0, 0, -1, 0), utc(2023, 12, 31, 23, 59, 59), 123, 11, 31, 23, 0,
       364},
      {kCET, broken(2023, 11, 32, 0, 0, 0, 0), utc(2023, 12, 31, 23), 124, 0, 1, 0, 1, 0},
      {kCET, broken(2024, 0, 15, 13, 0, 0, 0), utc(2024, 1, 15, 12), 124, 0, 15, 13, 1, 14},
      // Flag 0 in summer means standard time: midnight of 1 July is read
      // as 01:00 daylight time, an hour after the local midnight.
      {kCET, broken(2024, 6, 1, 0, 0, 0, 0), utc(2024, 6, 30, 23), 124, 6, 1, 1, 1, 182},
      {kCET, broken(2024, 6, 1, 0, 0, 0, 1), utc(2024, 6, 30, 22), 124, 6, 1, 0, 1, 182},
      {kCET, broken(2024, 6, 1, 0, 0, 0, -1), utc(2024, 6, 30, 22), 124, 6, 1, 0, 1, 182},
      // The range limits, in UTC and in local time.
      {"UTC0", broken(1970, 0, 1, 0, 0, 0, 0), 0, 70, 0, 1, 0, 4, 0},
      {"UTC0", broken(3000, 11, 31, 23, 59, 59, 0), WIN_MAX_TIME64, 1100, 11, 31, 23, 3, 364},
      {kCET, broken(1970, 0, 1, 1, 0, 0, 0), 0, 70, 0, 1, 1, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tz << " expecting " << c.t);
    use(c.tz);
    // The call rewrites its argument, so it works on a copy and the table row stays as written.
    struct tm tm = c.in;
    EXPECT_EQ(win_mktime64(&tm), c.t);
    EXPECT_EQ(tm.tm_year, c.year);
    EXPECT_EQ(tm.tm_mon, c.mon);
    EXPECT_EQ(tm.tm_mday, c.mday);
    EXPECT_EQ(tm.tm_hour, c.hour);
    EXPECT_EQ(tm.tm_wday, c.wday);
    EXPECT_EQ(tm.tm_yday, c.yday);
    // Back through the local-time function to the same fields.
    const std::int64_t t = c.t;
    // Shows that the two functions are inverses on the normalised fields. The summer row with flag
    // 0 comes back as hour 1, not as the hour 0 that went in.
    const struct tm* back = win_localtime64(&t);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tm_mday, c.mday);
    EXPECT_EQ(back->tm_hour, c.hour);
  }
}

TEST_F(TimeZone, MakeTimeFailsOutsideTheRangeAndKeepsTheRecord) {
  // In CET, 00:30 on 1 January 1970 is -1800 in UTC and so out of range. The last row keeps 1000
  // below INT_MAX, so taking 1900 off and adding it back in the message both fit in an int.
  const struct {
    const char* tz;
    struct tm in;
  } cases[] = {
      {"UTC0", broken(1969, 11, 31, 23, 59, 59, 0)},
      {"UTC0", broken(3001, 0, 1, 0, 0, 0, 0)},
      {"UTC0", broken(3000, 11, 32, 0, 0, 0, 0)},
      {"UTC0", broken(1900, 0, 1, 0, 0, 0, 0)},
      // Local midnight of 1 January 1970 in CET lies before 1970 in UTC.
      {kCET, broken(1970, 0, 1, 0, 30, 0, 0)},
      {"UTC0", broken(INT_MAX - 1000, 0, 1, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    use(c.tz);
    struct tm tm = c.in;
    EXPECT_EQ(win_mktime64(&tm), -1) << c.tz << " year " << c.in.tm_year + 1900;
    // The result alone cannot settle the first row, because 23:59:59 on 31 December 1969 really is
    // -1 second. The unchanged record does: a conversion that went through would have set the
    // weekday to 3 and the day of the year to 364.
    EXPECT_EQ(std::memcmp(&tm, &c.in, sizeof tm), 0);
  }
  EXPECT_EQ(win_mktime64(nullptr), -1);
}

TEST(DiffTime64, IsAMinusB) {
  // The last two rows differ by more than an int64 can hold: INT64_MAX minus -1 is 2^63, so the
  // subtraction cannot be done in 64-bit integers. The final difference is not exactly
  // representable as a double either and rounds to -2^63.
  const struct {
    std::int64_t a, b;
    double d;
  } cases[] = {{10, 3, 7.0},
               {3, 10, -7.0},
               {0, 0, 0.0},
               {WIN_MAX_TIME64, 0, 32535215999.0},
               {INT64_MAX, -1, 9223372036854775808.0},  // wider than 64 bits
               {INT64_MIN, 1, -9223372036854775809.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(win_difftime64(c.a, c.b), c.d) << c.a << " - " << c.b;
}

class FileFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-winrt-XXXXXX";
    fd_ = mkstemp(tmpl.data());
    ASSERT_GE(fd_, 0);
    // Taken after mkstemp, which replaces the six X characters in place; before the call the
    // string does not name the file.
    path_ = tmpl;
  }
  void TearDown() override {
    // A test that closes the descriptor itself sets fd_ to -1, so it is not closed a second time
    // here.
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  int fd_ = -1;
  std::string path_;
};

TEST_F(FileFunctions, ReadWriteSeekStatBeyond4GiB) {
  EXPECT_EQ(win_write(fd_, "hello world", 11), 11);
  EXPECT_EQ(win_lseeki64(fd_, 0, 0), 0);
  char buf[16] = {};
  EXPECT_EQ(win_read(fd_, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // The last argument is the origin: 0 the start, 1 the current position, 2 the end. Five bytes
  // have been read, so moving on by one skips the space and lands on 6, the "w".
  EXPECT_EQ(win_lseeki64(fd_, 1, 1), 6);
  // Asks for 16 bytes with five left: a short count is a normal result, and only the following 0
  // means end of file.
  EXPECT_EQ(win_read(fd_, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(win_read(fd_, buf, sizeof buf), 0);  // end of file
  EXPECT_EQ(win_lseeki64(fd_, -5, 2), 6);

  // Offsets and sizes are 64-bit (the file stays sparse).
  const std::int64_t far = 5000000000LL;
  EXPECT_EQ(win_lseeki64(fd_, far, 0), far);
  EXPECT_EQ(win_write(fd_, "!", 1), 1);
  struct win_stat64 st = {};
  ASSERT_EQ(win_fstat64(fd_, &st), 0);
  EXPECT_EQ(st.st_size, far + 1);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_GT(st.st_mtime64, 0);

  EXPECT_EQ(win_close(fd_), 0);
  errno = 0;
  EXPECT_EQ(win_close(fd_), -1);
  EXPECT_EQ(errno, EBADF);
  // Stops TearDown from closing the number again, which could by then belong to another
  // descriptor.
  fd_ = -1;
}

TEST_F(FileFunctions, FailuresKeepErrno) {
  // Only four bytes, although two rows pass a count of 0x80000000, one more than INT_MAX. Those
  // calls must be refused before the buffer is touched.
  char buf[4];
  struct win_stat64 st = {};
  const int fd = fd_;
  const struct {
    const char* what;
    // The wrapped calls return different integer widths; widening them all to 64 bits lets one
    // loop compare each with -1.
    std::function<std::int64_t()> call;
    int error;
  } cases[] = {
      {"read of a bad descriptor", [&] { return win_read(-1, buf, 4); }, EBADF},
      {"write of a bad descriptor", [] { return win_write(-1, "x", 1); }, EBADF},
      {"seek of a bad descriptor", [] { return win_lseeki64(-1, 0, 0); }, EBADF},
      {"seek before the start", [fd] { return win_lseeki64(fd, -1, 0); }, EINVAL},
      {"seek with a bad origin", [fd] { return win_lseeki64(fd, 0, 7); }, EINVAL},
      {"stat of a bad descriptor", [&] { return win_fstat64(-1, &st); }, EBADF},
      {"stat into null", [fd] { return win_fstat64(fd, nullptr); }, EINVAL},
      {"read of more than INT_MAX", [&] { return win_read(fd, buf, 0x80000000u); }, EINVAL},
      {"write of more than INT_MAX", [&] { return win_write(fd, buf, 0x80000000u); }, EINVAL},
      {"close of a bad descriptor", [] { return win_close(-1); }, EBADF},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
  }
}

}  // namespace
