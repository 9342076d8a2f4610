// The calendar of the scheduler triggers: local-time conversions, Gregorian
// dates, the n-th weekday, the next listed month and the run days of a
// month. Years are counted since 1900 and months from 0, as in std::tm.

#include <QRLFunctionalityCore/internal/QRLSchedulerCalendar.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <vector>

#include "QRLScheduleTestSupport.h"

namespace {

using QRL::calendar::QRLSchedulerMonthDuration;

const int kUntouchedInt = 4242;
const std::int64_t kLatest = 32535215999LL;  // 3000-12-31 23:59:59 UTC

std::vector<int> runDays(const QRLSchedulerMonthDuration& span) {
  std::vector<int> days;
  for (int d = 1; d <= 31; ++d) {
    if ((span.days >> d & 1u) != 0) days.push_back(d);
  }
  return days;
}

class SchedulerCalendarTest : public qrltest::TimeZoneTest {};

// Against the C library's UTC calendar, day by day over 1900..2100 and in
// steps over all of 1400..9999.
TEST_F(SchedulerCalendarTest, CivilDatesMatchTheCLibrary) {
  const std::int64_t first = QRL::calendar::daysFromCivil(1400, 1, 1);
  const std::int64_t last = QRL::calendar::daysFromCivil(9999, 12, 31);
  EXPECT_EQ(-208188, first);
  EXPECT_EQ(2932896, last);
  for (std::int64_t days = first; days <= last;) {
    const time_t t = static_cast<time_t>(days * 86400);
    std::tm utc;
    ASSERT_NE(nullptr, gmtime_r(&t, &utc));
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    QRL::calendar::civilFromDays(days, year, month, day);
    ASSERT_EQ(utc.tm_year + 1900, year) << days;
    ASSERT_EQ(utc.tm_mon + 1, month) << days;
    ASSERT_EQ(utc.tm_mday, day) << days;
    ASSERT_EQ(utc.tm_wday, QRL::calendar::weekdayOfDays(days)) << days;
    ASSERT_EQ(days, QRL::calendar::daysFromCivil(year, month, day));
    const bool dense = year >= 1900 && year <= 2100;
    days += dense ? 1 : 13;
  }
}

TEST_F(SchedulerCalendarTest, DaysInMonth) {
  struct Row {
    int month, year, days;
  } rows[] = {
      {1, 100, 29},  // February 2000
      {1, 124, 29},  // February 2024
      {1, 123, 28},  // February 2023
      {1, 0, 28},    // February 1900
      {3, 118, 30},  // April 2018
      {11, 118, 31},
  };
  for (const Row& r : rows) {
    int days = 0;
    EXPECT_EQ(0, QRL::calendar::daysInMonth(r.month, r.year, days));
    EXPECT_EQ(r.days, days) << r.month << " " << r.year;
    bool last = false;
    EXPECT_EQ(0, QRL::calendar::isLastDayOfMonth(r.month, r.year, r.days, last));
    EXPECT_TRUE(last);
    EXPECT_EQ(0, QRL::calendar::isLastDayOfMonth(r.month, r.year, r.days - 1, last));
    EXPECT_FALSE(last);
  }
  for (int month : {-1, 12}) {
    int days = kUntouchedInt;
    EXPECT_EQ(-1, QRL::calendar::daysInMonth(month, 118, days));
    EXPECT_EQ(kUntouchedInt, days);
  }
}

TEST_F(SchedulerCalendarTest, NthWeekday) {
  // Sunday in a month that begins on a Wednesday; Wednesday, second one;
  // Friday in a month that begins on a Monday.
  EXPECT_EQ(5, QRL::calendar::dayOfNthWeekday(0, 3, 1));
  EXPECT_EQ(8, QRL::calendar::dayOfNthWeekday(3, 3, 2));
  EXPECT_EQ(5, QRL::calendar::dayOfNthWeekday(5, 1, 1));

  struct Row {
    int month, year, weekday, n, rc, day;
  } rows[] = {
      {1, 118, 1, 4, 0, 26},   // February 2018: four Mondays
      {1, 118, 1, 5, 0, -1},   // no fifth
      {1, 118, 1, 6, 0, 26},   // the last is the fourth
      {3, 118, 1, 5, 0, 30},   // April 2018: five Mondays
      {3, 118, 1, 6, 0, 30},   // the last is the fifth
      {3, 118, 0, 1, 0, 1},    // its first day is a Sunday
      {1, 118, 1, 0, -1, 0},   // occurrence 0
      {1, 118, 1, 7, -1, 0},   // occurrence 7
      {1, 118, 7, 1, -1, 0},   // weekday 7
      {1, 118, -1, 1, -1, 0},  // weekday -1
      {12, 118, 1, 1, -1, 0},  // month 12
  };
  for (const Row& r : rows) {
    int day = kUntouchedInt;
    EXPECT_EQ(r.rc, QRL::calendar::nthWeekdayOfMonth(r.month, r.year, r.weekday, r.n, day))
        << r.month << " " << r.weekday << " " << r.n;
    EXPECT_EQ(r.rc == 0 ? r.day : kUntouchedInt, day) << r.month << " " << r.weekday << " " << r.n;
  }
}

TEST_F(SchedulerCalendarTest, NextListedMonth) {
  struct Row {
    int month, year;
    std::set<int> months;
    int rc, nextMonth, nextYear;
  } rows[] = {
      {12, 118, {1}, 0, 1, 119},   {12, 118, {12}, 0, 12, 119}, {5, 118, {3, 7}, 0, 7, 118},
      {7, 118, {3, 7}, 0, 3, 119}, {12, 118, {13}, -1, 0, 0},   {5, 118, {0, -3}, -1, 0, 0},
      {5, 118, {}, -1, 0, 0},      {0, 118, {1}, -1, 0, 0},     {13, 118, {1}, -1, 0, 0},
      {5, -1, {1}, -1, 0, 0},
  };
  for (const Row& r : rows) {
    int month = r.month;
    int year = r.year;
    EXPECT_EQ(r.rc, QRL::calendar::nextListedMonth(month, year, r.months)) << r.month;
    EXPECT_EQ(r.rc == 0 ? r.nextMonth : r.month, month);
    EXPECT_EQ(r.rc == 0 ? r.nextYear : r.year, year);
  }
}

TEST_F(SchedulerCalendarTest, RunDaysOfAMonth) {
  const int april = 3;  // 2018: 30 days, the 1st a Sunday
  struct Row {
    const char* what;
    QRLSchedulerMonthDuration span;
    std::vector<int> days;
  } rows[] = {
      {"day 31 in a 30-day month", QRLSchedulerMonthDuration(118, april, 1, {31}), {}},
      {"day 30 and the last day", QRLSchedulerMonthDuration(118, april, 1, {30, 32}), {30}},
      {"the last day", QRLSchedulerMonthDuration(118, april, 1, {32}), {30}},
      {"day 15 and the last day", QRLSchedulerMonthDuration(118, april, 1, {15, 32}), {15, 30}},
      {"from the 20th", QRLSchedulerMonthDuration(118, april, 20, {10, 25}), {25}},
      {"values outside 1..32", QRLSchedulerMonthDuration(118, april, 1, {-5, 0, 3, 33}), {3}},
      {"the last day of February 2024", QRLSchedulerMonthDuration(124, 1, 1, {32}), {29}},
      {"fifth and last Mondays", QRLSchedulerMonthDuration(118, april, 1, {1}, {5, 6}), {30}},
      {"first Sunday and Saturday", QRLSchedulerMonthDuration(118, april, 1, {0, 6}, {1}), {1, 7}},
      {"first Sunday, from the 2nd", QRLSchedulerMonthDuration(118, april, 2, {0}, {1}), {}},
      {"weekday 7", QRLSchedulerMonthDuration(118, april, 1, {1, 7}, {1}), {}},
      {"occurrence 0", QRLSchedulerMonthDuration(118, april, 1, {1}, {0, 1}), {}},
      {"month 12", QRLSchedulerMonthDuration(118, 12, 1, {1}), {}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.days, runDays(r.span)) << r.what;
    EXPECT_EQ(!r.days.empty(), r.span.valid) << r.what;
  }
}

TEST_F(SchedulerCalendarTest, NextStartAfter) {
  const QRLSchedulerMonthDuration march(118, 2, 1, {5, 20});
  const std::int64_t tenAm = 36000;
  const std::int64_t fifth = 1520244000;      // 5 March 2018 10:00 UTC
  const std::int64_t twentieth = 1521540000;  // 20 March 2018 10:00 UTC
  struct Row {
    std::int64_t t;
    int rc;
    std::int64_t start;
  } rows[] = {
      {0, 0, fifth},         {fifth - 1, 0, fifth},
      {fifth, 0, twentieth}, {twentieth - 1, 0, twentieth},
      {twentieth, 1, 0},     {twentieth + 86400 * 30, 1, 0},
  };
  for (const Row& r : rows) {
    std::int64_t start = qrltest::kUntouched;
    EXPECT_EQ(r.rc, march.nextStartAfter(r.t, tenAm, start)) << r.t;
    EXPECT_EQ(r.rc == 0 ? r.start : qrltest::kUntouched, start) << r.t;
  }
  std::int64_t start = qrltest::kUntouched;
  EXPECT_EQ(1, QRLSchedulerMonthDuration(118, 3, 1, {31}).nextStartAfter(0, tenAm, start));
  EXPECT_EQ(-1, QRLSchedulerMonthDuration(1101, 0, 1, {1}).nextStartAfter(0, tenAm, start));
  EXPECT_EQ(qrltest::kUntouched, start);
}

// Each day keeps the local time of day across a switch; a time the switch
// skips moves on by the gap.
TEST_F(SchedulerCalendarTest, RunDaysUnderDaylightSaving) {
  useZone("Europe/Berlin");
  const QRLSchedulerMonthDuration march(118, 2, 1, {24, 25, 26});
  std::int64_t start = 0;
  ASSERT_EQ(0, march.nextStartAfter(0, 10 * 3600, start));
  EXPECT_EQ(1521882000, start);  // 24 March 10:00 CET
  ASSERT_EQ(0, march.nextStartAfter(1521882000 + 86400, 10 * 3600, start));
  EXPECT_EQ(1522051200, start);  // 26 March 10:00 CEST
  ASSERT_EQ(0, march.nextStartAfter(1521882000, 2 * 3600 + 1800, start));
  EXPECT_EQ(1521941400, start);  // 25 March 02:30 does not exist: 03:30 CEST
}

// A local time that a switch skips moves on by the gap, whether the
// daylight-saving flag changes there (Berlin's spring hour) or not
// (Kathmandu's change from +05:30 to +05:45 at 00:00 of 1 January 1986);
// the times at either edge of a gap stay as they are.
TEST_F(SchedulerCalendarTest, LocalInstantMovesOnByAGap) {
  const struct {
    const char* zone;
    int year, month, day;
    std::int64_t seconds;
    std::int64_t t;
  } rows[] = {
      {"Asia/Kathmandu", 85, 11, 31, 86399, 504901799},  // 23:59:59 +05:30, the last before
      {"Asia/Kathmandu", 86, 0, 1, 0, 504901800},        // 00:00 is 00:15 +05:45
      {"Asia/Kathmandu", 86, 0, 1, 181, 504901981},      // 00:03:01 is 00:18:01 +05:45
      {"Asia/Kathmandu", 86, 0, 1, 899, 504902699},      // 00:14:59 is 00:29:59 +05:45
      {"Asia/Kathmandu", 86, 0, 1, 900, 504901800},      // 00:15 +05:45, the first after
      {"Europe/Berlin", 118, 2, 25, 7199, 1521939599},   // 01:59:59 CET
      {"Europe/Berlin", 118, 2, 25, 7200, 1521939600},   // 02:00 is 03:00 CEST
      {"Europe/Berlin", 118, 2, 25, 9000, 1521941400},   // 02:30 is 03:30 CEST
      {"Europe/Berlin", 118, 2, 25, 10800, 1521939600},  // 03:00 CEST
  };
  for (const auto& r : rows) {
    useZone(r.zone);
    std::int64_t t = qrltest::kUntouched;
    EXPECT_EQ(0, QRL::calendar::localInstant(r.year, r.month, r.day, r.seconds, t)) << r.zone;
    EXPECT_EQ(r.t, t) << r.zone << " " << r.seconds;
  }
}

TEST_F(SchedulerCalendarTest, LocalTimeKeepsTheRuntimeRange) {
  useZone("Asia/Kolkata");
  std::int64_t seconds = qrltest::kUntouched;
  EXPECT_EQ(0, QRL::calendar::secondsOfDay(0, seconds));
  EXPECT_EQ(5 * 3600 + 1800, seconds);  // 1970-01-01 05:30 IST
  std::tm local = std::tm();
  EXPECT_EQ(0, QRL::calendar::toLocalTime(kLatest, local));
  local.tm_year = kUntouchedInt;
  for (std::int64_t t : {std::int64_t(-1), kLatest + 1, INT64_MIN, INT64_MAX}) {
    EXPECT_EQ(-1, QRL::calendar::toLocalTime(t, local)) << t;
    EXPECT_EQ(-1, QRL::calendar::secondsOfDay(t, seconds)) << t;
  }
  EXPECT_EQ(kUntouchedInt, local.tm_year);
  EXPECT_EQ(5 * 3600 + 1800, seconds);
  std::int64_t t = qrltest::kUntouched;
  EXPECT_EQ(-1, QRL::calendar::localInstant(1101, 0, 2, 0, t));  // 2 January 3001
  EXPECT_EQ(-1, QRL::calendar::localInstant(69, 11, 31, 0, t));  // 1969 in India
  EXPECT_EQ(qrltest::kUntouched, t);
}

}  // namespace
