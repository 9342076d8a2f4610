// The next run time against a brute-force reference written the plain way,
// over generated triggers and times in zones with and without daylight
// saving; the answer contract over all of them; and the same answers on
// several threads.
//
// The references walk time the slow way and share no code with the
// library: the daily one steps whole days from the start and asks the C
// library for the local weekday, the weekly one walks UTC dates with the
// week index in floating point, the monthly ones walk local calendar days
// and make each run with mktime. A local time that a switch skips moves on
// by the gap: the references read it with the offset of the day before,
// whichever side mktime took. A local time that exists twice (the hour
// repeated in autumn) may take either offset, as mktime's choice there
// depends on its earlier calls; the monthly references accept both.

#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QRLScheduleTestSupport.h"

namespace {

using QRL::QRLSchedulerDailyTrigger;
using QRL::QRLSchedulerMonthlyDayOfWeekTrigger;
using QRL::QRLSchedulerMonthlyTrigger;
using QRL::QRLSchedulerOnceTrigger;
using QRL::QRLSchedulerTrigger;
using QRL::QRLSchedulerWeeklyTrigger;
using qrltest::TriggerPtr;

// Steps of kDay keep the UTC time of day, not the local one: where daylight saving applies, a
// local day can last 23 or 25 hours.
const std::int64_t kDay = 86400;
const std::int64_t kLatest = 32535215999LL;  // 3000-12-31 23:59:59 UTC
const int kMonthSearch = 48;

// The zones differ in how they switch: Lord Howe moves its clock by only half an hour, and the
// last two entries are POSIX rules that need no zone database. The final rule flags winter as its
// daylight saving time, so tm_isdst is positive there in January.
const char* const kZones[] = {
    "Europe/Berlin",
    "America/New_York",
    "Australia/Lord_Howe",
    "Asia/Kolkata",
    "Asia/Tokyo",
    "Europe/Dublin",
    "UTC",
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "IST-1GMT0,M10.5.0,M3.5.0/1",
};

// Two failures compare equal whatever next holds, because next means something only when rc is 0.
struct Answer {
  int rc;
  std::int64_t next;
  bool operator==(const Answer& o) const { return rc == o.rc && (rc != 0 || next == o.next); }
};
const Answer kFailed = {-1, 0};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return a.rc == 0 ? os << "0, next " << a.next : os << "-1";
}

// The end is inclusive and -1 stands for no end: with end 100, a run at 100 is kept, while one at
// 101 gives rc 0 with next -1, which is an answer and not a failure.
Answer runOrNone(std::int64_t end, std::int64_t t) { return {0, end != -1 && t > end ? -1 : t}; }

// Times before 1970 or after kLatest are refused here, so a caller turns them into a failed
// answer.
bool localFields(std::int64_t t, std::tm& out) {
  if (t < 0 || t > kLatest) return false;
  const time_t value = static_cast<time_t>(t);
  return localtime_r(&value, &out) != nullptr;
}

// Division in C++ truncates toward zero, which would put times before 1970 in the wrong day. For
// -1 and 86400 the quotient is 0 with remainder -1, and the correction makes it day -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// References

Answer referenceOnce(const QRLSchedulerOnceTrigger& t, std::int64_t now) {
  if (now < 0) return kFailed;
  return now < t.startTime ? runOrNone(t.endTime, t.startTime) : Answer{0, -1};
}

Answer referenceDaily(const QRLSchedulerDailyTrigger& t, std::int64_t now) {
  if (now < 0) return kFailed;
  // An interval of 0 counts as unset and falls through to the weekday rule below; a negative one
  // fails.
  const bool byInterval = t.interval.isSet() && t.interval.get() != 0;
  if (byInterval && t.interval.get() < 0) return kFailed;
  // The end is tested before the start, so a now past the end gives "no further run" even when the
  // start lies later still.
  if (t.endTime != -1 && now > t.endTime) return {0, -1};
  // Before the start, the start itself is the answer, with no look at its weekday.
  if (now < t.startTime) return runOrNone(t.endTime, t.startTime);
  const std::int64_t step = byInterval ? t.interval.get() * kDay : kDay;
  // Division jumps to the last run at or before now, and the loop then adds one step. With a step
  // of 2 days and now 5 days after the start, this gives day 4 and then day 6. A now exactly at a
  // run therefore gives the following one.
  std::int64_t run = t.startTime + (now - t.startTime) / step * step;
  while (run <= now) run += step;
  // The weekday is read again after every step, because a switch can carry the local time over
  // midnight, so one cannot simply add two days to a Saturday.
  while (!byInterval) {
    std::tm local;
    if (!localFields(run, local)) return kFailed;
    const bool weekend = local.tm_wday == 0 || local.tm_wday == 6;
    // With workdays set, the loop stops at the first weekday; without it, at the first Saturday or
    // Sunday. The trigger's weekend field is not consulted.
    if (t.workdays != weekend) break;
    run += kDay;
  }
  return runOrNone(t.endTime, run);
}

Answer referenceWeekly(const QRLSchedulerWeeklyTrigger& t, std::int64_t now) {
  const int n = t.everyNWeeks;
  if (n < 1 || n > 52 || t.weekdays.empty()) return kFailed;
  // Sunday may be given as 0 or 7; both become 7, so a trigger that names both still has one
  // Sunday.
  std::set<int> iso;
  for (int w : t.weekdays) {
    if (w < 0 || w > 7) return kFailed;
    iso.insert(w == 0 ? 7 : w);
  }
  if (t.endTime != -1 && now > t.endTime) return {0, -1};
  // This is the UTC time of day, as the weekly kind does not use the local zone. Floor division
  // keeps it in 0..86399 for a start before 1970 too: a start of -1 gives 86399.
  const std::int64_t timeOfDay = t.startTime - floorDiv(t.startTime, kDay) * kDay;
  // The walk begins one day early and relies on the test inside the loop to drop runs at or before
  // now and runs before the start.
  std::int64_t day = floorDiv(std::max(now, t.startTime), kDay) - 1;
  for (int walked = 0; walked < 800; ++walked, ++day) {
    const std::int64_t run = day * kDay + timeOfDay;
    if (run <= now || run < t.startTime) continue;
    const time_t midnight = static_cast<time_t>(day * kDay);
    std::tm utc;
    if (gmtime_r(&midnight, &utc) == nullptr) return kFailed;
    const int k = utc.tm_wday == 0 ? 7 : utc.tm_wday;
    const int i = utc.tm_yday;
    // This is the weekday of 1 January modulo 7, the same for every day of the year, so weeks run
    // from Monday to Sunday.
    const int s = (k + 7 - i % 7) % 7;
    // A 1 January that is a Sunday has i = 0 and s = 0 and falls in week -1; the Monday after it
    // has i = 1 and opens week 0. When 1 January is a Monday, s is 1 and that day is already in
    // week 0.
    const long week = static_cast<long>(std::ceil((i + s) / 7.0) - 1.0);
    // Week -1 passes only for n = 1, as -1 modulo n is otherwise n - 1. Numbering restarts each
    // year, so the gap over a year's end can differ from n weeks.
    if (((week % n) + n) % n == 0 && iso.count(k) != 0) return runOrNone(t.endTime, run);
  }
  return kFailed;
}

// Days of a month of the UTC calendar, year in full, month 1..12.
int monthLength(int year, int month) {
  std::tm first = std::tm();
  first.tm_year = year - 1900;
  first.tm_mon = month - 1;
  first.tm_mday = 1;
  std::tm next = first;
  // For December this makes month 12, which timegm normalises to January of the next year.
  next.tm_mon += 1;
  // The difference is a whole number of days because timegm works in UTC; with mktime a switch
  // within the month would make it an hour more or less.
  return static_cast<int>((timegm(&next) - timegm(&first)) / kDay);
}

int weekdayOf(int year, int month, int day) {
  std::tm fields = std::tm();
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  const time_t t = timegm(&fields);
  std::tm utc;
  gmtime_r(&t, &utc);
  return utc.tm_wday;
}

// Which offset a local time that exists twice takes.
enum class Repeated { earlier, later };

// The instant of the wall time, or -1 when it cannot be made.
std::int64_t wallInstant(int year, int month, int day, const std::tm& timeOfDay, Repeated pick) {
  std::tm fields = std::tm();
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = timeOfDay.tm_hour;
  fields.tm_min = timeOfDay.tm_min;
  fields.tm_sec = timeOfDay.tm_sec;
  // mktime rewrites its argument, so it gets a copy and the requested fields stay available for
  // comparison.
  std::tm asked = fields;
  asked.tm_isdst = -1;
  const std::int64_t chosen = mktime(&asked);
  if (chosen < 0 || chosen > kLatest) return -1;
  // mktime returns a normalised time for a wall time that does not exist, so changed fields reveal
  // a gap.
  if (asked.tm_mday != fields.tm_mday || asked.tm_hour != fields.tm_hour ||
      asked.tm_min != fields.tm_min || asked.tm_sec != fields.tm_sec) {
    // Skipped: the wall time at the offset in effect before the switch.
    std::tm before;
    if (!localFields(chosen - kDay, before)) return -1;
    // timegm reads the wall time as if it were UTC, and subtracting the earlier offset gives the
    // instant. For 02:30 on 25 March 2018 in Berlin, 1521945000 - 3600 = 1521941400, which shows
    // as 03:30 CEST.
    const std::int64_t moved = static_cast<std::int64_t>(timegm(&fields)) - before.tm_gmtoff;
    return moved > kLatest ? -1 : moved;
  }
  std::tm other = fields;
  // Asking again with the opposite flag finds the second instant of a repeated time. For a time
  // that exists once, the clock fields come back shifted or the instant is the same, and the first
  // choice stands.
  other.tm_isdst = asked.tm_isdst > 0 ? 0 : 1;
  const std::int64_t second = mktime(&other);
  const bool sameWall = other.tm_hour == fields.tm_hour && other.tm_min == fields.tm_min &&
                        other.tm_mday == fields.tm_mday;
  if (second < 0 || !sameWall || second == chosen) return chosen;
  // In Berlin, 02:30 on 28 October 2018 is 1540686600 in CEST and 1540690200 in CET; pick decides
  // between the two.
  return pick == Repeated::earlier ? std::min(chosen, second) : std::max(chosen, second);
}

// Walks local calendar days from the later of now and the start, and gives the first matching day
// whose run is strictly after that moment. The start lends its time of day but is never a run
// itself.
template <class RunDay>
Answer referenceMonthly(const QRLSchedulerTrigger& t, const std::set<int>& months, std::int64_t now,
                        Repeated pick, const RunDay& isRunDay) {
  std::tm start;
  std::tm base;
  const std::int64_t after = std::max(now, t.startTime);
  if (!localFields(t.startTime, start) || !localFields(after, base)) return kFailed;
  int year = base.tm_year + 1900;
  int month = base.tm_mon + 1;
  int day = base.tm_mday;
  // Counting months as year * 12 + month makes the limit plain arithmetic across years. From March
  // 2096 the last month searched is March 2100, so 29 February is not found: 2100 is not a leap
  // year.
  const int lastMonth = year * 12 + month + kMonthSearch;
  while (year * 12 + month <= lastMonth) {
    if (months.count(month) != 0 && isRunDay(year, month, day)) {
      const std::int64_t run = wallInstant(year, month, day, start, pick);
      if (run < 0) return kFailed;
      // The run on the first day walked may already have passed; then the walk goes on to the next
      // day.
      if (run > after) return runOrNone(t.endTime, run);
    }
    if (++day > monthLength(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  return kFailed;
}

// One value in range is enough, so stray values beside it are tolerated; an empty set gives false.
bool anyWithin(const std::set<int>& values, int low, int high) {
  for (int v : values) {
    if (v >= low && v <= high) return true;
  }
  return false;
}

// Stricter than anyWithin: a single value out of range fails the whole set, as does an empty one.
bool allWithin(const std::set<int>& values, int low, int high) {
  for (int v : values) {
    if (v < low || v > high) return false;
  }
  return !values.empty();
}

Answer referenceMonthDays(const QRLSchedulerMonthlyTrigger& t, std::int64_t now, Repeated pick) {
  if (now < 0) return kFailed;
  if (t.endTime != -1 && now > t.endTime) return {0, -1};
  if (!anyWithin(t.monthDays, 1, 32) || !anyWithin(t.months, 1, 12)) return kFailed;
  return referenceMonthly(t, t.months, now, pick, [&t](int year, int month, int day) {
    // Day 32 stands for the last day of the month, so in April it matches day 30.
    return t.monthDays.count(day) != 0 ||
           (t.monthDays.count(32) != 0 && day == monthLength(year, month));
  });
}

Answer referenceByWeekday(const QRLSchedulerMonthlyDayOfWeekTrigger& t, std::int64_t now,
                          Repeated pick) {
  if (now < 0) return kFailed;
  if (t.endTime != -1 && now > t.endTime) return {0, -1};
  if (!allWithin(t.weekdays, 0, 6) || !allWithin(t.weeks, 1, 6) || !anyWithin(t.months, 1, 12)) {
    return kFailed;
  }
  return referenceMonthly(t, t.months, now, pick, [&t](int year, int month, int day) {
    if (t.weekdays.count(weekdayOf(year, month, day)) == 0) return false;
    // The last occurrence is the one whose date a week later leaves the month: with 31 days, day
    // 25 qualifies (32 > 31) and day 24 does not.
    const bool last = day + 7 > monthLength(year, month);
    // Days 1 to 7 hold the first occurrence and day 15 falls in the third (14 / 7 + 1). Week 6
    // means the last one, which may be the fourth or the fifth.
    return t.weeks.count((day - 1) / 7 + 1) != 0 || (last && t.weeks.count(6) != 0);
  });
}

// The reference answers: one, or two where a repeated local time may take
// either offset.
std::vector<Answer> reference(const QRLSchedulerTrigger& t, std::int64_t now) {
  std::vector<Answer> answers;
  if (const auto* once = dynamic_cast<const QRLSchedulerOnceTrigger*>(&t)) {
    answers.push_back(referenceOnce(*once, now));
  } else if (const auto* daily = dynamic_cast<const QRLSchedulerDailyTrigger*>(&t)) {
    answers.push_back(referenceDaily(*daily, now));
  } else if (const auto* weekly = dynamic_cast<const QRLSchedulerWeeklyTrigger*>(&t)) {
    answers.push_back(referenceWeekly(*weekly, now));
  } else if (const auto* days = dynamic_cast<const QRLSchedulerMonthlyTrigger*>(&t)) {
    answers.push_back(referenceMonthDays(*days, now, Repeated::earlier));
    answers.push_back(referenceMonthDays(*days, now, Repeated::later));
  } else if (const auto* dow = dynamic_cast<const QRLSchedulerMonthlyDayOfWeekTrigger*>(&t)) {
    answers.push_back(referenceByWeekday(*dow, now, Repeated::earlier));
    answers.push_back(referenceByWeekday(*dow, now, Repeated::later));
  }
  return answers;
}

// ---------------------------------------------------------------------------
// Generated cases

struct Generator {
  // The engine's sequence for a seed is fixed by the C++ standard but that of the distributions is
  // not, so another standard library may generate other cases.
  std::mt19937_64 random;

  explicit Generator(std::uint64_t seed) : random(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  // A start at a local time of day that daylight saving likes to break.
  std::int64_t localStart(int firstYear, int lastYear) {
    static const int kTimes[][2] = {{0, 15}, {1, 30}, {2, 30}, {23, 30}, {10, 0}, {3, 0}};
    std::tm fields = std::tm();
    fields.tm_year = pick(firstYear, lastYear) - 1900;
    fields.tm_mon = pick(0, 11);
    fields.tm_mday = pick(1, 28);
    if (chance(80)) {
      const int* hm = kTimes[pick(0, 5)];
      fields.tm_hour = hm[0];
      fields.tm_min = hm[1];
    } else {
      fields.tm_hour = pick(0, 23);
      fields.tm_min = pick(0, 59);
      fields.tm_sec = pick(0, 59);
    }
    // The library decides whether daylight saving applies. A start that falls in a gap is
    // normalised, so its local time can differ from the one drawn.
    fields.tm_isdst = -1;
    return mktime(&fields);
  }

  std::int64_t endAfter(std::int64_t start) {
    // The end can lie up to five days before the start, which covers triggers that never run.
    return chance(70) ? -1 : start + pick(-5, 3 * 365) * kDay + pick(0, 86399);
  }

  // The range must hold at least most distinct values, or the loop could not finish.
  std::set<int> someOf(int low, int high, int most) {
    std::set<int> values;
    const int count = pick(1, most);
    while (static_cast<int>(values.size()) < count) values.insert(pick(low, high));
    return values;
  }

  std::set<int> months() {
    if (chance(50)) return qrltest::allMonths();
    // Neither value is a month, so this set exercises the failure path.
    if (chance(5)) return {0, 13};
    return someOf(1, 12, 4);
  }

  TriggerPtr trigger(int kind) {
    switch (kind) {
      case 0: {
        const std::int64_t start = localStart(2000, 2036);
        return qrltest::onceTrigger(start, endAfter(start));
      }
      case 1: {
        const std::int64_t start = localStart(2000, 2036);
        // The range takes in -1, which is refused, and 0, which counts as unset.
        const int interval = chance(40) ? pick(-1, 9) : qrltest::kNoInterval;
        return qrltest::dailyTrigger(start, endAfter(start), interval, chance(50), chance(50));
      }
      case 2: {
        // Plain UTC seconds, some before 1970. No local time is involved, so the trigger does not
        // depend on the zone in force.
        const std::int64_t start =
            chance(20) ? pick(-600000000, 0) : pick(0, 100) * 20000000LL + pick(0, 86399);
        std::set<int> weekdays = someOf(0, 7, 3);
        if (chance(3)) weekdays.insert(8);
        const int n = chance(50) ? pick(1, 3) : pick(1, 52);
        return qrltest::weeklyTrigger(start, endAfter(start), n, weekdays);
      }
      case 3: {
        const std::int64_t start = localStart(2000, 2036);
        std::set<int> days = chance(30) ? someOf(25, 32, 2) : someOf(0, 33, 3);
        return qrltest::monthlyTrigger(start, endAfter(start), days, months());
      }
      default: {
        const std::int64_t start = localStart(2000, 2036);
        // Sundays of the switch days (last, second, first) come often.
        std::set<int> weekdays = chance(40) ? std::set<int>{0} : someOf(0, 6, 2);
        std::set<int> weeks = chance(40) ? std::set<int>{pick(1, 2), 6} : someOf(1, 6, 2);
        if (chance(3)) weeks.insert(7);
        return qrltest::byWeekdayTrigger(start, endAfter(start), weekdays, weeks, months());
      }
    }
  }
};

// The order must match the kind numbers in Generator::trigger.
const char* const kKindNames[] = {"once", "daily", "weekly", "monthly", "monthly by weekday"};

class ScheduleReferenceTest : public qrltest::TimeZoneTest {
 protected:
  // Checks the trigger at now against the reference and the contract, and
  // gives the answer.
  Answer check(const QRLSchedulerTrigger& t, std::int64_t now) {
    // Presetting next shows whether a failed call left it alone.
    std::int64_t next = qrltest::kUntouched;
    // -2 is neither success nor failure, so a call that throws is also reported by the checks
    // below.
    int rc = -2;
    EXPECT_NO_THROW(rc = t.getNextRunTime(now, next));
    const Answer got = {rc, next};
    const std::vector<Answer> expected = reference(t, now);
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), got) != expected.end())
        << "now " << now << ", start " << t.startTime << ", end " << t.endTime << ": got " << got
        << ", reference " << expected.front();
    if (rc == 0) {
      EXPECT_TRUE(next == -1 || next > now) << "now " << now << ", next " << next;
      if (t.endTime != -1 && next != -1) {
        EXPECT_LE(next, t.endTime) << "now " << now;
      }
    } else {
      EXPECT_EQ(-1, rc);
      EXPECT_EQ(qrltest::kUntouched, next);
    }
    ++checked_;
    return got;
  }

  int checked_ = 0;
};

TEST_F(ScheduleReferenceTest, GeneratedTriggersAgreeWithTheReference) {
  for (int kind = 0; kind < 5; ++kind) {
    checked_ = 0;
    Generator gen(20180325 + kind);
    for (const char* zone : kZones) {
      SCOPED_TRACE(std::string(kKindNames[kind]) + " under " + zone);
      // The zone has to be set before a trigger is generated, because localStart goes through
      // mktime.
      useZone(zone);
      for (int i = 0; i < 8; ++i) {
        const TriggerPtr t = gen.trigger(kind);
        const std::int64_t start = t->startTime;
        std::vector<std::int64_t> nows = {start - gen.pick(1, 40) * kDay, start,
                                          start + gen.pick(0, 3 * 365) * kDay + gen.pick(0, 86399)};
        for (std::int64_t now : nows) {
          const Answer a = check(*t, now);
          // At a run, and one second either side of it.
          if (a.rc == 0 && a.next > 0) {
            // One second before a run the answer should be that run; at the run and one second
            // after it, a later one or none.
            for (std::int64_t near : {a.next - 1, a.next, a.next + 1}) check(*t, near);
          }
        }
      }
    }
    // Nine zones, eight triggers and three times give 216 checks. Reaching 300 takes at least 28
    // answers with a real run, at three further checks each, so a library that mostly fails cannot
    // pass.
    EXPECT_GE(checked_, 300) << kKindNames[kind];
  }
}

// Under every zone the weekly kind answers as under UTC.
TEST_F(ScheduleReferenceTest, WeeklyAnswersAreTheSameInEveryZone) {
  Generator gen(1995);
  for (int i = 0; i < 50; ++i) {
    const TriggerPtr t = gen.trigger(2);
    const std::int64_t now = t->startTime + gen.pick(-30, 800) * kDay + gen.pick(0, 86399);
    useZone("UTC");
    std::int64_t inUtc = qrltest::kUntouched;
    const int rcUtc = t->getNextRunTime(now, inUtc);
    for (const char* zone : kZones) {
      useZone(zone);
      std::int64_t next = qrltest::kUntouched;
      // A failure must be the same in every zone too; both next values then still hold kUntouched.
      EXPECT_EQ(rcUtc, t->getNextRunTime(now, next)) << zone;
      EXPECT_EQ(inUtc, next) << zone;
    }
  }
}

// Computations on several threads under one zone, each with the
// per-thread local-time buffer of the runtime, give the answers of one
// thread. Runs at 10:00 local never fall in a repeated hour.
TEST_F(ScheduleReferenceTest, ThreadsGiveTheSameAnswers) {
  useZone("Europe/Berlin");
  Generator gen(7);
  std::vector<TriggerPtr> triggers;
  const std::int64_t start = 1515574800;  // 10 January 2018 10:00 CET
  triggers.push_back(qrltest::dailyTrigger(start, -1, qrltest::kNoInterval, true));
  triggers.push_back(qrltest::dailyTrigger(start, -1, qrltest::kNoInterval, false));
  triggers.push_back(qrltest::weeklyTrigger(start, -1, 2, {1, 5}));
  triggers.push_back(qrltest::monthlyTrigger(start, -1, {1, 15, 32}, qrltest::allMonths()));
  triggers.push_back(qrltest::byWeekdayTrigger(start, -1, {0, 5}, {2, 6}, {3, 6, 10}));
  std::vector<std::int64_t> nows;
  // 2000 hours are about 83 days, so the times reach early April 2018 and span the switch of 25
  // March.
  for (int i = 0; i < 200; ++i) nows.push_back(start + gen.pick(0, 2000) * 3600LL);

  const auto answers = [&] {
    std::vector<std::int64_t> all;
    for (const TriggerPtr& t : triggers) {
      for (std::int64_t now : nows) {
        std::int64_t next = qrltest::kUntouched;
        // -2 marks a failure, as -1 already means no further run.
        all.push_back(t->getNextRunTime(now, next) == 0 ? next : -2);
      }
    }
    return all;
  };
  const std::vector<std::int64_t> expected = answers();
  // Sized before any thread starts and never resized, so the references the threads hold stay
  // valid and each thread writes only its own element.
  std::vector<std::vector<std::int64_t> > results(4);
  std::vector<std::thread> threads;
  for (std::vector<std::int64_t>& result : results) {
    threads.emplace_back([&result, &answers] {
      // Each round overwrites the one before, so only the last is compared; the repetition gives
      // the threads more time to overlap.
      for (int round = 0; round < 5; ++round) result = answers();
    });
  }
  // The results may be read only after every thread has been joined.
  for (std::thread& th : threads) th.join();
  for (const std::vector<std::int64_t>& result : results) EXPECT_EQ(expected, result);
}

}  // namespace
