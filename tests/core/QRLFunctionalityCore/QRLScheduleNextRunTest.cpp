// Fixed cases of the next run time of every trigger kind. Times are UTC
// epoch seconds; the comment beside a constant gives its date.

#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QRLScheduleTestSupport.h"

namespace {

using qrltest::allMonths;
using qrltest::byWeekdayTrigger;
using qrltest::dailyTrigger;
using qrltest::kNoEnd;
using qrltest::kNoInterval;
using qrltest::kUntouched;
using qrltest::monthlyTrigger;
using qrltest::onceTrigger;
using qrltest::TriggerPtr;
using qrltest::weeklyTrigger;

// A return code. kNone has the same number but is a value of next, and it comes with return code
// 0.
const int kFail = -1;
const std::int64_t kNone = -1;  // rc 0, no further run

// 2018, UTC unless a zone is named.
const std::int64_t kMon1Jan10 = 1514800800;   // Monday 1 January 2018 10:00
const std::int64_t kTue2Jan09 = 1514883600;   // Tuesday 09:00
const std::int64_t kTue2Jan11 = 1514890800;   // Tuesday 11:00
const std::int64_t kWed3Jan09 = 1514970000;   // Wednesday 09:00
const std::int64_t kWed3Jan10 = 1514973600;   // Wednesday 10:00
const std::int64_t kFri5Jan11 = 1515150000;   // Friday 11:00
const std::int64_t kSat6Jan10 = 1515232800;   // Saturday 10:00
const std::int64_t kSat6Jan11 = 1515236400;   // Saturday 11:00
const std::int64_t kSun7Jan10 = 1515319200;   // Sunday 10:00
const std::int64_t kMon8Jan10 = 1515405600;   // Monday 8 January 10:00
const std::int64_t kMon15Jan10 = 1516010400;  // Monday 15 January 10:00
const std::int64_t kLatest = 32535215999LL;   // 3000-12-31 23:59:59, the runtime's last time

// One row of a table. Rows that expect kFail carry 0 in next, which check ignores.
struct Case {
  const char* what;
  const char* zone;
  TriggerPtr trigger;
  std::int64_t now;
  int rc;
  std::int64_t next;  // for rc -1: next stays kUntouched
};

class ScheduleNextRunTest : public qrltest::TimeZoneTest {
 protected:
  // Each row names its own zone, which is set before the computation, so rows do not depend on the
  // order they stand in.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + c.zone);
      useZone(c.zone);
      // Reset for every row, so a value left by the row before cannot pass for an answer.
      std::int64_t next = kUntouched;
      EXPECT_EQ(c.rc, c.trigger->getNextRunTime(c.now, next));
      // On failure the output must be untouched, not merely unspecified; callers may rely on their
      // old value.
      EXPECT_EQ(c.rc == kFail ? kUntouched : c.next, next);
    }
  }
};

// The boundary is strict: one second before the start the start is the answer, and at the start
// itself there is none left. A start beyond the end gives rc 0 with kNone, while a now before 1970
// is a failure.
TEST_F(ScheduleNextRunTest, Once) {
  const std::int64_t start = 1700000000;  // 2023-11-14 22:13:20
  check({
      {"one second before the start gives the start", "UTC", onceTrigger(start), start - 1, 0,
       start},
      {"at the start it has fired", "UTC", onceTrigger(start), start, 0, kNone},
      {"long after the start", "UTC", onceTrigger(start), start + 86400, 0, kNone},
      {"an end after the start changes nothing", "UTC", onceTrigger(start, start + 1), 0, 0, start},
      {"an end before the start: the run would lie after it", "UTC",
       onceTrigger(start, start - 100), start - 1, 0, kNone},
      {"now before 1970", "UTC", onceTrigger(start), -1, kFail, 0},
  });
}

// A non-zero interval steps from the start in multiples of 86400 seconds and ignores weekdays;
// without one, a daily candidate moves on until its weekday fits. Before the start neither rule
// applies, so a start on Sunday is returned even with workdays set. The end is still checked, and
// a start beyond it gives kNone.
TEST_F(ScheduleNextRunTest, Daily) {
  // In the Tokyo row the candidate, Friday 5 January 20:00 UTC, is Saturday 05:00 local time. Two
  // steps lead to Sunday 20:00 UTC, which is Monday 05:00 in Tokyo, so the local weekday decides.
  // The 30,000 days are 2,592,000,000 seconds, more than a signed 32-bit value holds, so the
  // product has to be computed in 64 bits.
  check({
      {"interval 2 from Monday 10:00, now at the start", "UTC",
       dailyTrigger(kMon1Jan10, kNoEnd, 2, false), kMon1Jan10, 0, kWed3Jan10},
      {"interval 2, now Tuesday 09:00", "UTC", dailyTrigger(kMon1Jan10, kNoEnd, 2, false),
       kTue2Jan09, 0, kWed3Jan10},
      {"interval 1 with the candidate after the end", "UTC",
       dailyTrigger(kMon1Jan10, kWed3Jan09, 1, false), kTue2Jan11, 0, kNone},
      {"now after the end", "UTC", dailyTrigger(kMon1Jan10, kWed3Jan09, 1, false), kWed3Jan10, 0,
       kNone},
      {"workdays: a Saturday candidate moves to Monday", "UTC",
       dailyTrigger(kMon1Jan10, kNoEnd, kNoInterval, true), kFri5Jan11, 0, kMon8Jan10},
      {"workdays: a Sunday candidate moves to Monday", "UTC",
       dailyTrigger(kMon1Jan10, kNoEnd, kNoInterval, true), kSat6Jan11, 0, kMon8Jan10},
      {"workdays: a weekday candidate stays", "UTC",
       dailyTrigger(kMon1Jan10, kNoEnd, kNoInterval, true), kTue2Jan09, 0, kTue2Jan09 + 3600},
      {"interval 0 counts as unset", "UTC", dailyTrigger(kMon1Jan10, kNoEnd, 0, true), kFri5Jan11,
       0, kMon8Jan10},
      {"workdays with the start on a Sunday, now before it: the start itself", "UTC",
       dailyTrigger(kSun7Jan10, kNoEnd, kNoInterval, true), kMon1Jan10, 0, kSun7Jan10},
      {"before the start, but the start after the end", "UTC",
       dailyTrigger(kSun7Jan10, kSat6Jan10, kNoInterval, true), kMon1Jan10, 0, kNone},
      {"a Friday 20:00 UTC candidate is Saturday in Tokyo: moves to Monday there", "Asia/Tokyo",
       dailyTrigger(1514836800, kNoEnd, kNoInterval, true), 1515099600, 0, 1515355200},
      {"interval -1", "UTC", dailyTrigger(kMon1Jan10, kNoEnd, -1, false), kTue2Jan09, kFail, 0},
      {"now before 1970", "UTC", dailyTrigger(kMon1Jan10, kNoEnd, 1, false), -1, kFail, 0},
      {"a candidate past the runtime's last time", "UTC",
       dailyTrigger(kLatest - 100, kNoEnd, kNoInterval, true), kLatest - 50, kFail, 0},
      {"an interval of 30,000 days (beyond 32-bit seconds) from 1 January 2018", "UTC",
       dailyTrigger(kMon1Jan10, kNoEnd, 30000, false), kTue2Jan09, 0, kMon1Jan10 + 30000LL * 86400},
  });
}

// Kept as designed, pinned so that a change shows.
TEST_F(ScheduleNextRunTest, DailyWithoutIntervalOrWorkdaysRunsOnWeekendsWhateverWeekendSays) {
  // Both values of weekend must give the same answers. From Tuesday 11:00 the candidate is
  // Wednesday 10:00, which steps over Thursday and Friday to Saturday; from Saturday 11:00 the
  // candidate is already Sunday and stays.
  for (bool weekend : {false, true}) {
    SCOPED_TRACE(weekend ? "weekend set" : "weekend not set");
    check({
        {"a Wednesday candidate moves to Saturday", "UTC",
         dailyTrigger(kMon1Jan10, kNoEnd, kNoInterval, false, weekend), kTue2Jan11, 0, kSat6Jan10},
        {"a Sunday candidate stays", "UTC",
         dailyTrigger(kMon1Jan10, kNoEnd, kNoInterval, false, weekend), kSat6Jan11, 0, kSun7Jan10},
    });
  }
}

// The expected run is 518400 seconds after the start, exactly six times 86400, so it stays at
// 09:00 UTC. Stepping by local calendar days would give 10:00 CEST, an hour earlier, and this case
// would fail.
TEST_F(ScheduleNextRunTest, DailyStepsWholeDaysSoItsLocalTimeMovesWithDaylightSaving) {
  // Started 20 March 2018 10:00 CET; after the switch the runs fall at
  // 11:00 CEST, the same UTC time of day.
  check({{"26 March 2018 after the switch", "Europe/Berlin",
          dailyTrigger(1521536400, kNoEnd, 1, false), 1522015200, 0, 1522054800}});
}

// A switch can carry a run's local time over midnight between the candidate
// and the day it moves to; the weekday of that day counts.
TEST_F(ScheduleNextRunTest, DailyWorkdaysAcrossASwitchNearMidnight) {
  // In October the candidates are Saturday 00:15 CEST, Sunday 00:15 CEST, then Sunday again at
  // 23:15 CET, and only the fourth, Monday 23:15 CET, is a workday. In March, Saturday 23:30 CET
  // is followed by Monday 00:30 CEST, so a fixed two-day jump from Saturday would land on Tuesday.
  // Both need the weekday read afresh after each single day.
  check({
      {"00:15 CEST runs fall at 23:15 CET after October's switch: not on Sunday", "Europe/Berlin",
       dailyTrigger(1540160100, kNoEnd, kNoInterval, true), 1540508400, 0, 1540851300},
      {"23:30 CET runs fall at 00:30 CEST after March's switch: Monday is not skipped",
       "Europe/Berlin", dailyTrigger(1521498600, kNoEnd, kNoInterval, true), 1521845100, 0,
       1522017000},
  });
}

// Weeks are counted within the calendar year, from Monday to Sunday, and a run needs a week number
// divisible by the interval. Monday 31 December 2018 is in week 52, and 52 is not divisible by 3,
// so it is no run even before 10:00. 1 January 2019 is a Tuesday, so the Mondays after it fall in
// weeks 1, 2 and 3, and the answer is 21 January.
TEST_F(ScheduleNextRunTest, Weekly) {
  const std::set<int> monday = {1};
  // A start in 2016 lies before the turn of the year into 2017, so the start does not hide the
  // Sunday of week -1.
  const std::int64_t mon4Jan2016 = 1451901600;  // Monday 4 January 2016 10:00
  // Unlike the other kinds, weekly triggers accept a now before 1970: from Saturday 1 March 1969
  // the answer is Monday 3 March, 10:00. Their upper limit is the calendar's, as a run in the year
  // 10000 fails. The extreme values INT64_MAX and INT64_MIN check that the arithmetic on now and
  // the start does not overflow; a now of INT64_MIN still gives an ordinary start.
  check({
      {"every 0 weeks", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 0, monday), kMon1Jan10, kFail, 0},
      {"every 53 weeks", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 53, monday), kMon1Jan10, kFail,
       0},
      {"no weekday", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 1, {}), kMon1Jan10, kFail, 0},
      {"weekday 9", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 1, {1, 9}), kMon1Jan10, kFail, 0},
      {"weekday -1", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 1, {-1}), kMon1Jan10, kFail, 0},
      {"every 3 weeks from Monday 31 December 2018 after 10:00", "UTC",
       weeklyTrigger(kMon1Jan10, kNoEnd, 3, monday), 1546254000, 0, 1548064800},
      {"every 3 weeks from Monday 31 December 2018 before 10:00", "UTC",
       weeklyTrigger(kMon1Jan10, kNoEnd, 3, monday), 1546246800, 0, 1548064800},
      {"now exactly at a run gives the next one", "UTC",
       weeklyTrigger(kMon1Jan10, kNoEnd, 1, monday), kMon8Jan10, 0, kMon15Jan10},
      {"one second before a run gives it", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 1, monday),
       kMon8Jan10 - 1, 0, kMon8Jan10},
      {"before the start, the start itself is the first run", "UTC",
       weeklyTrigger(kMon1Jan10, kNoEnd, 1, monday), kMon1Jan10 - 86400 * 3, 0, kMon1Jan10},
      {"Sunday as 0", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 1, {0}), kMon1Jan10, 0, kSun7Jan10},
      {"Sunday as 7", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 1, {7}), kMon1Jan10, 0, kSun7Jan10},
      // 1 January 2017 is a Sunday and lies in week -1.
      {"week -1 with every week", "UTC", weeklyTrigger(mon4Jan2016, kNoEnd, 1, {7}), 1483182000, 0,
       1483264800},
      {"week -1 with every 3 weeks: the Sunday of week 0", "UTC",
       weeklyTrigger(mon4Jan2016, kNoEnd, 3, {7}), 1483182000, 0, 1483869600},
      {"the run after now in 2040, past 32-bit times", "UTC",
       weeklyTrigger(kMon1Jan10, kNoEnd, 1, monday), 2208988800LL, 0, 2209111200LL},
      {"before 1970", "UTC", weeklyTrigger(-31068000, kNoEnd, 1, monday), -26438400, 0,
       -26438400 + 86400 * 2 + 36000},
      {"the next run after the end", "UTC", weeklyTrigger(kMon1Jan10, kMon8Jan10 - 1, 1, monday),
       kMon1Jan10, 0, kNone},
      {"now after the end", "UTC", weeklyTrigger(kMon1Jan10, kMon8Jan10, 1, monday), kMon8Jan10 + 1,
       0, kNone},
      {"a run date in the year 10000", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 1, monday),
       253402254000LL, kFail, 0},
      {"now far beyond the calendar", "UTC", weeklyTrigger(kMon1Jan10, kNoEnd, 1, monday),
       INT64_MAX, kFail, 0},
      {"now far before the start still gives the start", "UTC",
       weeklyTrigger(kMon1Jan10, kNoEnd, 1, monday), INT64_MIN, 0, kMon1Jan10},
      {"a start far before the calendar", "UTC", weeklyTrigger(INT64_MIN, kNoEnd, 1, monday),
       INT64_MIN, kFail, 0},
      {"the same answer in Tokyo", "Asia/Tokyo", weeklyTrigger(kMon1Jan10, kNoEnd, 3, monday),
       1546254000, 0, 1548064800},
  });
}

// Kept as designed: the cadence starts again at week 0 every year, so two
// runs can lie one week apart at a year's end.
TEST_F(ScheduleNextRunTest, WeeklyCadenceRestartsEveryYear) {
  // 26 December 2011 is in week 52 and 2 January 2012 in week 0. Both are even, so the runs lie
  // 604800 seconds apart; a cadence carried over the year's end would give 9 January.
  check({{"every 2 weeks on Monday: 26 December 2011, then 2 January 2012", "UTC",
          weeklyTrigger(1294048800, kNoEnd, 2, {1}), 1324893600, 0, 1325498400}});
}

// The search begins at the later of now and the start and wants a run strictly after it. An
// exhausted search is a failure, as for day 31 of April, whereas a run found beyond the end gives
// rc 0 with kNone. The two must not be confused.
TEST_F(ScheduleNextRunTest, Monthly) {
  // The pair of starts shows day 32 following the year: 29 February in 2024 and 28 February in
  // 2023, both at 10:00.
  const std::int64_t leapStart = 1704103200;   // 1 January 2024 10:00
  const std::int64_t plainStart = 1672567200;  // 1 January 2023 10:00
  const std::int64_t mar1 = 1519898400;        // 1 March 2018 10:00
  // Paired with the earlier mar10 as now, this shows that the start bounds the search: 15 March is
  // after now but before the start, so it is passed over.
  const std::int64_t mar20 = 1521540000;       // 20 March 2018 10:00
  const std::int64_t mar10 = 1520640000;       // 10 March 2018 00:00
  // From March 2096 the 48 months end in March 2100, and 2100 is not a leap year, so no 29
  // February turns up. Stray days such as 0 and 33 are skipped as long as one valid day stands
  // beside them. In the two rows with an end, that end is 14 March 10:00, so the run of 15 March
  // comes too late.
  check({
      {"the last day of February in a leap year", "UTC",
       monthlyTrigger(leapStart, kNoEnd, {32}, {2}), leapStart, 0, 1709200800},
      {"the last day of February in another year", "UTC",
       monthlyTrigger(plainStart, kNoEnd, {32}, {2}), plainStart, 0, 1677578400},
      {"day 31 of April never comes", "UTC", monthlyTrigger(kMon1Jan10, kNoEnd, {31}, {4}),
       kMon1Jan10, kFail, 0},
      {"day 31 of every month, now in April: 31 May", "UTC",
       monthlyTrigger(kMon1Jan10, kNoEnd, {31}, allMonths()), 1523318400, 0, 1527760800},
      {"the start itself is not a run; 15 March lies before it: 15 April", "UTC",
       monthlyTrigger(mar20, kNoEnd, {15}, allMonths()), mar10, 0, 1523786400},
      {"days 15 and 25, now before the start: 25 March", "UTC",
       monthlyTrigger(mar20, kNoEnd, {15, 25}, allMonths()), mar10, 0, 1521972000},
      {"day 1, now 10 May 2012: 1 June 2012", "UTC",
       monthlyTrigger(1325412000, kNoEnd, {1}, allMonths()), 1336608000, 0, 1338544800},
      {"the next run after the end", "UTC", monthlyTrigger(mar1, 1521021600, {15}, allMonths()),
       1520208000, 0, kNone},
      {"now after the end", "UTC", monthlyTrigger(mar1, 1521021600, {15}, allMonths()), 1521021601,
       0, kNone},
      {"29 February, now March 2096: the next one (2104) lies beyond 48 months", "UTC",
       monthlyTrigger(1704103200, kNoEnd, {29}, {2}), 3982176000LL, kFail, 0},
      {"days outside 1..32 are skipped", "UTC",
       monthlyTrigger(kMon1Jan10, kNoEnd, {0, 5, 33}, allMonths()), kMon1Jan10, 0,
       kMon1Jan10 + 4 * 86400},
      {"no day 1..32", "UTC", monthlyTrigger(kMon1Jan10, kNoEnd, {0, 33}, allMonths()), kMon1Jan10,
       kFail, 0},
      {"no month 1..12", "UTC", monthlyTrigger(kMon1Jan10, kNoEnd, {5}, {0, 13}), kMon1Jan10, kFail,
       0},
      {"no day", "UTC", monthlyTrigger(kMon1Jan10, kNoEnd, {}, allMonths()), kMon1Jan10, kFail, 0},
      {"no month", "UTC", monthlyTrigger(kMon1Jan10, kNoEnd, {5}, {}), kMon1Jan10, kFail, 0},
      {"now before 1970", "UTC", monthlyTrigger(kMon1Jan10, kNoEnd, {5}, allMonths()), -1, kFail,
       0},
      {"a start before 1970 has no local time of day", "UTC",
       monthlyTrigger(-31068000, kNoEnd, {5}, allMonths()), kMon1Jan10, kFail, 0},
      {"a run past the runtime's last time", "UTC",
       monthlyTrigger(kMon1Jan10, kNoEnd, {5}, allMonths()), kLatest - 100, kFail, 0},
  });
}

// Occurrences are counted by date within the month. The January Fridays of 2018 are 5, 12, 19 and
// 26, so 6 picks the 26th and 5 finds nothing until 30 March. The first Monday, 1 January 10:00,
// equals now and is therefore not returned; 35 days later comes 5 February.
TEST_F(ScheduleNextRunTest, MonthlyByWeekday) {
  // Weekdays and occurrences are checked more strictly than the days of the monthly kind: one
  // value out of range refuses the trigger even beside a valid one, as {5, 7} shows. Weekday 7 is
  // not accepted as Sunday here, although weekly triggers take it. Months stay lenient, and need
  // one value in 1..12.
  check({
      {"the last Friday", "UTC", byWeekdayTrigger(kMon1Jan10, kNoEnd, {5}, {6}, allMonths()),
       kMon1Jan10, 0, 1516960800},
      {"the fifth Friday: January and February 2018 have four, March has five", "UTC",
       byWeekdayTrigger(kMon1Jan10, kNoEnd, {5}, {5}, allMonths()), kMon1Jan10, 0, 1522404000},
      {"the first Monday after it passed in January: February", "UTC",
       byWeekdayTrigger(kMon1Jan10, kNoEnd, {1}, {1}, allMonths()), kMon1Jan10, 0,
       kMon1Jan10 + 35 * 86400},
      {"the next run after the end", "UTC",
       byWeekdayTrigger(kMon1Jan10, kMon8Jan10, {5}, {6}, allMonths()), kMon1Jan10, 0, kNone},
      {"weekday 7", "UTC", byWeekdayTrigger(kMon1Jan10, kNoEnd, {5, 7}, {1}, allMonths()),
       kMon1Jan10, kFail, 0},
      {"occurrence 0", "UTC", byWeekdayTrigger(kMon1Jan10, kNoEnd, {5}, {0, 1}, allMonths()),
       kMon1Jan10, kFail, 0},
      {"occurrence 7", "UTC", byWeekdayTrigger(kMon1Jan10, kNoEnd, {5}, {1, 7}, allMonths()),
       kMon1Jan10, kFail, 0},
      {"no weekday", "UTC", byWeekdayTrigger(kMon1Jan10, kNoEnd, {}, {1}, allMonths()), kMon1Jan10,
       kFail, 0},
      {"no occurrence", "UTC", byWeekdayTrigger(kMon1Jan10, kNoEnd, {5}, {}, allMonths()),
       kMon1Jan10, kFail, 0},
      {"no month 1..12", "UTC", byWeekdayTrigger(kMon1Jan10, kNoEnd, {5}, {1}, {13}), kMon1Jan10,
       kFail, 0},
  });
}

// Each computation reads the zone itself: a change of TZ counts at the
// next one, without a tzset by the caller.
TEST_F(ScheduleNextRunTest, AChangeOfZoneCountsAtTheNextComputation) {
  const std::int64_t start = 1514836800;  // 1 January 2018 20:00 UTC, 2 January 05:00 JST
  // The same two trigger objects are used before and after the change of zone, so a local time of
  // day kept inside them from the first call would show.
  const TriggerPtr monthly = monthlyTrigger(start, kNoEnd, {15}, allMonths());
  const TriggerPtr byWeekday = byWeekdayTrigger(start, kNoEnd, {1}, {3}, allMonths());
  std::int64_t next = kUntouched;
  // ASSERT stops the test on a failed call, so the comparison below never runs on a stale next.
  ASSERT_EQ(0, monthly->getNextRunTime(start, next));
  EXPECT_EQ(1516046400, next);  // 15 January 20:00 UTC
  ASSERT_EQ(0, byWeekday->getNextRunTime(start, next));
  EXPECT_EQ(1516046400, next);  // the third Monday, 15 January
  // The variable is set directly, with no other time call before the next computation, so the
  // library itself must pick up the new zone.
  setenv("TZ", "Asia/Tokyo", 1);
  ASSERT_EQ(0, monthly->getNextRunTime(start, next));
  // The start is 05:00 in Tokyo, and 15 January 05:00 there is 14 January 20:00 UTC, 86400 seconds
  // before the first answer. A computation still in UTC would give 1516046400 again.
  EXPECT_EQ(1515960000, next);  // 15 January 05:00 JST
  ASSERT_EQ(0, byWeekday->getNextRunTime(start, next));
  // 15 January is the third Monday in both zones, since (15 - 1) / 7 + 1 = 3; only the instant
  // moves.
  EXPECT_EQ(1515960000, next);
}

// Runs keep the start's local time of day, and months their own length,
// whatever daylight saving or a change of the zone's offset does.
TEST_F(ScheduleNextRunTest, MonthlyUnderDaylightSaving) {
  // With this rule January is the season with tm_isdst set, so code that takes a positive flag to
  // mean summer would go wrong in the middle of winter.
  const char* irishRule = "IST-1GMT0,M10.5.0,M3.5.0/1";  // winter flagged as daylight saving
  // Kathmandu went from +05:30 to +05:45 at 00:00 of 1 January 1986 (a
  // Wednesday), without daylight saving on either side.
  const std::int64_t kathmanduStart = 502569181;  // 5 December 1985 00:03:01 +05:30
  const std::int64_t kathmanduNow = 504773002;    // 30 December 1985 12:13:22 +05:30
  // The instant is 00:03:01 read at the old offset of +05:30, or 18:33:01 UTC on 31 December; the
  // new offset shows it as 00:18:01. The gap is 15 minutes and the daylight saving flag does not
  // change, so neither a fixed hour nor the flag can stand in for the real offsets.
  const std::int64_t kathmanduRun = 504901981;    // 1 January 1986 00:18:01 +05:45
  // Here the UTC time moves and the local time stays, the reverse of daily triggers: 10:00 is
  // 09:00 UTC in January and 08:00 UTC in June. Keeping 22:30 UTC for the 23:30 start would even
  // put the run of 1 June on 2 June at 00:30. The repeated 02:30 in October is pinned to its first
  // pass, 1540686600, not the one 3600 seconds later.
  check({
      {"00:03:01 does not exist on 1 January 1986 in Kathmandu: 00:18:01", "Asia/Kathmandu",
       monthlyTrigger(kathmanduStart, kNoEnd, {1, 6, 12, 22, 29}, allMonths()), kathmanduNow, 0,
       kathmanduRun},
      {"the first Wednesday, on the same day", "Asia/Kathmandu",
       byWeekdayTrigger(kathmanduStart, kNoEnd, {3}, {1}, allMonths()), kathmanduNow, 0,
       kathmanduRun},
      {"10:00 CET start, a run in June at 10:00 CEST", "Europe/Berlin",
       monthlyTrigger(1515574800, kNoEnd, {15}, allMonths()), 1527847200, 0, 1529049600},
      {"23:30 CET start, a run on 1 June at 23:30 CEST", "Europe/Berlin",
       monthlyTrigger(1515623400, kNoEnd, {1, 15}, allMonths()), 1526810400, 0, 1527888600},
      {"02:30 does not exist on 25 March 2018: 03:30 CEST", "Europe/Berlin",
       monthlyTrigger(1515547800, kNoEnd, {25}, {3}), 1515547800, 0, 1521941400},
      {"02:30 exists twice on 28 October 2018: now in summer, 02:30 CEST", "Europe/Berlin",
       monthlyTrigger(1515547800, kNoEnd, {28}, {10}), 1538352000, 0, 1540686600},
      {"January has 31 days in Dublin", "Europe/Dublin",
       monthlyTrigger(kMon1Jan10, kNoEnd, {31}, allMonths()), 1515542400, 0, 1517392800},
      {"January has 31 days under the Irish rule", irishRule,
       monthlyTrigger(kMon1Jan10, kNoEnd, {31}, allMonths()), 1515542400, 0, 1517392800},
      {"the last Friday of January in Dublin", "Europe/Dublin",
       byWeekdayTrigger(kMon1Jan10, kNoEnd, {5}, {6}, allMonths()), kMon1Jan10, 0, 1516960800},
  });
}

}  // namespace
