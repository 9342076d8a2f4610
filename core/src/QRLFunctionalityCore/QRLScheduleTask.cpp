#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLFunctionalityCore/internal/QRLSchedulerCalendar.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kWeekdayItem = 1995;   // a weekday: item of a weekday set
constexpr int kTime = 2001;          // the start time of a trigger
constexpr int kData = 2092;          // the task data (Base64)
constexpr int kTriggers = 2093;      // the trigger list
constexpr int kTriggerItem = 2094;   // one trigger, stamped with its kind
constexpr int kInterval = 2095;      // every how many days a daily trigger runs
constexpr int kWorkdays = 2096;      // a daily trigger runs on workdays (empty element)
constexpr int kWeekend = 2097;       // a daily trigger runs at weekends (empty element)
constexpr int kEveryNWeeks = 2098;   // every how many weeks a weekly trigger runs
constexpr int kMonthDayItem = 2099;  // a day of the month: item of a day set
constexpr int kMonthItem = 2100;     // a month: item of a month set
constexpr int kWeekItem = 2101;      // a week of the month: item of a week set

constexpr std::int64_t kNoTime = -1;

// At least one item with the id directly under the current node, each an
// int; fails at the first that is not.
int readSet(const QRLMessageIterator& it, std::set<int>& values, int itemId) {
  typedef QRLReaderListT<int, QRLReaderSetDataT<IntReader> > SetReader;
  return it.getObject(values, SetReader(itemId, true), 0) == 0 ? 0 : -1;
}

// One item per value, ascending, directly under the current node.
int writeSet(QRLMessageIterator& it, const std::set<int>& values, int itemId) {
  return makeListWriter(IntWriter(), itemId)(it, values) == 0 ? 0 : -1;
}

int readBase(const QRLMessageIterator& it, QRLSchedulerTrigger& t) {
  return it.getObject(t, QRLSchedulerTrigger::Reader(), 0) == 0 ? 0 : -1;
}

// Stamps the base's type too, which the kind's earlier stamp outlives.
int writeBase(QRLMessageIterator& it, const QRLSchedulerTrigger& t) {
  return it.putObject(t, QRLSchedulerTrigger::Writer(), 0) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Next run time. All arithmetic is in 64 bits; a sum that would overflow
// makes the answer impossible (-1).

constexpr std::int64_t kDay = 86400;  // seconds of a day
constexpr int kDaysPerWeek = 7;
constexpr int kMinCadence = 1;                     // weekly: every week ..
constexpr int kMaxCadence = 52;                    // .. up to every 52nd week
constexpr int kMaxIsoWeekday = 7;                  // weekly weekdays 0..7, 0 and 7 Sunday
constexpr int kMaxMonthDay = 32;                   // monthly days 1..31, 32 the last day
constexpr int kMaxWeekday = 6;                     // monthly weekdays 0 Sunday .. 6
constexpr int kMaxOccurrence = 6;                  // monthly occurrences 1..5, 6 the last
constexpr int kMaxMonth = 12;                      // months 1..12
constexpr int kMonthSearch = 48;                   // months after the base's that are searched
constexpr std::int64_t kFirstWeeklyDay = -208188;  // 1400-01-01, days from 1970-01-01
constexpr std::int64_t kLastWeeklyDay = 2932896;   // 9999-12-31, days from 1970-01-01

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// a - floorDiv(a, b) * b for b > 0, without the product (which can leave
// the range for a near its limits).
std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

bool anyWithin(const std::set<int>& values, int low, int high) {
  const std::set<int>::const_iterator found = values.lower_bound(low);
  return found != values.end() && *found <= high;
}

bool allWithin(const std::set<int>& values, int low, int high) {
  return !values.empty() && *values.begin() >= low && *values.rbegin() <= high;
}

// Stores -1 in result and answers false when the candidate lies after the
// end (-1: none); otherwise stores the candidate and answers true.
bool applyEndTime(std::int64_t end, std::int64_t candidate, std::int64_t& result) {
  if (end != kNoTime && candidate > end) {
    result = kNoTime;
    return false;
  }
  result = candidate;
  return true;
}

// The weeks of a weekly trigger: every N-th week, on ISO weekdays.
struct QRLSchedulerWeekPattern {
  int everyNWeeks;
  unsigned weekdays;  // bit w set: ISO weekday w (Monday 1 .. Sunday 7)

  int smallestFrom(int k) const {
    for (int w = k; w <= kMaxIsoWeekday; ++w) {
      if ((weekdays >> w & 1u) != 0) return w;
    }
    return 0;
  }
};

// The run day of the week cadence on or after date x (days from 1970),
// counted from 1 January of x's year (0 = 1 January); it may lie in the next
// year. Weeks run Monday to Sunday, week 0 is the week that holds 2 January
// (a 1 January that is a Sunday lies in week -1), and runs fall in the weeks
// whose index is a multiple of N.
std::int64_t weeklyRunDayIndex(const QRLSchedulerWeekPattern& pattern, std::int64_t x) {
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  calendar::civilFromDays(x, year, month, day);
  const std::int64_t i = x - calendar::daysFromCivil(year, 1, 1);
  const int k = (calendar::weekdayOfDays(x) + 6) % kDaysPerWeek + 1;  // ISO weekday of x
  const std::int64_t s =
      (k + kDaysPerWeek - i % kDaysPerWeek) % kDaysPerWeek;  // of 1 January, Sunday 0
  const std::int64_t w = floorDiv(i + s - 1, kDaysPerWeek);
  const std::int64_t n = pattern.everyNWeeks;
  std::int64_t r = -floorDiv(-w, n) * n;  // the first multiple of N at or after w
  int q = pattern.smallestFrom(1);
  if (r == w) {
    const int later = pattern.smallestFrom(k);
    if (later != 0) {
      q = later;
    } else {
      r += n;
    }
  }
  return r * kDaysPerWeek + q - s;
}

// The run date (days from 1970) on or after date d: within d's year, or else
// the first of the next year, counted with that year's weeks.
std::int64_t weeklyRunDate(const QRLSchedulerWeekPattern& pattern, std::int64_t d) {
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  calendar::civilFromDays(d, year, month, day);
  const std::int64_t nextYear = calendar::daysFromCivil(year + 1, 1, 1);
  const std::int64_t z = calendar::daysFromCivil(year, 1, 1) + weeklyRunDayIndex(pattern, d);
  return z < nextYear ? z : nextYear + weeklyRunDayIndex(pattern, nextYear);
}

// The first run strictly after now and not before start, at start's UTC
// time of day; 0, or -1 with t untouched when a date leaves the years
// 1400..9999.
int weeklyRunTime(const QRLSchedulerWeekPattern& pattern, std::int64_t now, std::int64_t start,
                  std::int64_t& t) {
  const std::int64_t timeOfDay = floorMod(start, kDay);
  // Before the start, the start itself may be the first run.
  std::int64_t d = floorDiv(start, kDay);
  if (now >= start) {
    d = floorDiv(now, kDay);
    if (floorMod(now, kDay) >= timeOfDay) ++d;
  }
  if (d < kFirstWeeklyDay || d > kLastWeeklyDay) return -1;
  const std::int64_t runDay = weeklyRunDate(pattern, d);
  if (runDay > kLastWeeklyDay) return -1;
  t = runDay * kDay + timeOfDay;
  return 0;
}

// A daily candidate moves to a day whose local weekday its rule accepts.
bool dailyAccepts(bool workdays, int weekday) {
  const bool weekendDay = weekday == 0 || weekday == 6;
  return workdays ? !weekendDay : weekendDay;
}

// The first of candidate, candidate + 1 day, ... whose local weekday the
// rule accepts. The weekday tells how many days to move; the day moved to
// is checked once more, since a change of offset on the way can carry the
// local time over midnight, and only then are the days walked one by one.
int dailyWeekdayRule(bool workdays, std::int64_t candidate, std::int64_t& run) {
  calendar::LocalZone zone;
  std::tm local;
  if (zone.toLocalTime(candidate, local) != 0) return -1;
  int move = 0;
  if (workdays) {
    move = local.tm_wday == 0 ? 1 : local.tm_wday == 6 ? 2 : 0;
  } else {
    move = dailyAccepts(false, local.tm_wday) ? 0 : 6 - local.tm_wday;
  }
  if (move == 0) {
    run = candidate;
    return 0;
  }
  const int expected = (local.tm_wday + move) % kDaysPerWeek;
  std::int64_t moved = 0;
  if (__builtin_add_overflow(candidate, move * kDay, &moved) ||
      zone.toLocalTime(moved, local) != 0) {
    return -1;
  }
  if (local.tm_wday == expected) {
    run = moved;
    return 0;
  }
  for (int step = 1; step <= 2 * kDaysPerWeek; ++step) {
    if (__builtin_add_overflow(candidate, step * kDay, &moved) ||
        zone.toLocalTime(moved, local) != 0) {
      return -1;
    }
    if (dailyAccepts(workdays, local.tm_wday)) {
      run = moved;
      return 0;
    }
  }
  return -1;
}

// The monthly kinds: the first run strictly after both now and the start,
// on a run day of a listed month at the start's local time of day, searched
// in the month of that base and the 48 months after it. makeSpan gives the
// run days of (year since 1900, month 0..11) from a day on.
template <class MakeSpan>
int monthlyRunTime(const QRLSchedulerTrigger& t, const std::set<int>& months, std::int64_t now,
                   std::int64_t& next, const MakeSpan& makeSpan) {
  calendar::LocalZone zone;
  const std::int64_t base = std::max(now, t.startTime);
  // The base is converted last: its offset is the zone's first guess for
  // the runs. A base that is the start is converted once.
  std::int64_t timeOfDay = 0;
  if (base != t.startTime && zone.secondsOfDay(t.startTime, timeOfDay) != 0) return -1;
  std::tm local;
  if (zone.toLocalTime(base, local) != 0) return -1;
  if (base == t.startTime) timeOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  int month = local.tm_mon + 1;
  int year = local.tm_year;
  int fromDay = local.tm_mday;
  const int baseIndex = year * kMaxMonth + month;
  const std::uint16_t listed = calendar::monthMask(months);
  if ((listed >> month & 1u) == 0) {
    if (calendar::nextListedMonth(month, year, listed) != 0) return -1;
    fromDay = 1;
  }
  while (year * kMaxMonth + month - baseIndex <= kMonthSearch) {
    const calendar::QRLSchedulerMonthDuration span = makeSpan(year, month - 1, fromDay);
    std::int64_t run = 0;
    const int found = span.nextStartAfter(base, timeOfDay, run, zone);
    if (found < 0) return -1;
    if (found == 0) {
      applyEndTime(t.endTime, run, next);
      return 0;
    }
    if (calendar::nextListedMonth(month, year, listed) != 0) return -1;
    fromDay = 1;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry and registrations, in load order. The base has no registration
// of its own and no default.

QRL_DEFINE_DERIVED_REGISTRY(QRLSchedulerTrigger);

QRL_REGISTER_DERIVED_PARSER(g_onceTriggerRegistration, false, QRLSchedulerOnceTrigger,
                            QRLSchedulerTrigger);
QRL_REGISTER_DERIVED_PARSER(g_dailyTriggerRegistration, false, QRLSchedulerDailyTrigger,
                            QRLSchedulerTrigger);
QRL_REGISTER_DERIVED_PARSER(g_weeklyTriggerRegistration, false, QRLSchedulerWeeklyTrigger,
                            QRLSchedulerTrigger);
QRL_REGISTER_DERIVED_PARSER(g_monthlyTriggerRegistration, false, QRLSchedulerMonthlyTrigger,
                            QRLSchedulerTrigger);
QRL_REGISTER_DERIVED_PARSER(g_monthlyDayOfWeekTriggerRegistration, false,
                            QRLSchedulerMonthlyDayOfWeekTrigger, QRLSchedulerTrigger);

// ---------------------------------------------------------------------------
// QRLSchedulerTrigger

QRLSchedulerTrigger::QRLSchedulerTrigger(std::int64_t start, std::int64_t end)
    : startTime(start), endTime(end) {}
QRLSchedulerTrigger::QRLSchedulerTrigger(const QRLSchedulerTrigger&) = default;
QRLSchedulerTrigger& QRLSchedulerTrigger::operator=(const QRLSchedulerTrigger&) = default;
QRLSchedulerTrigger::~QRLSchedulerTrigger() = default;

int QRLSchedulerTrigger::Reader::operator()(const QRLMessageIterator& it,
                                            QRLSchedulerTrigger& t) const {
  if (it.getValueTime(t.startTime, kElemStartTime) != 0) return -1;
  if (it.getValueTime(t.endTime, kElemEndTime) != 0) t.endTime = kNoTime;
  return 0;
}

int QRLSchedulerTrigger::Writer::operator()(QRLMessageIterator& it,
                                            const QRLSchedulerTrigger& t) const {
  if (t.startTime < 0) return -1;
  if (it.putValueTime(t.startTime, kElemStartTime) != 0) return -1;
  if (t.endTime != kNoTime && it.putValueTime(t.endTime, kElemEndTime) != 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// QRLSchedulerOnceTrigger

QRLSchedulerOnceTrigger::QRLSchedulerOnceTrigger(std::int64_t start, std::int64_t end)
    : QRLSchedulerTrigger(start, end) {}
QRLSchedulerOnceTrigger::QRLSchedulerOnceTrigger(const QRLSchedulerOnceTrigger&) = default;
QRLSchedulerOnceTrigger& QRLSchedulerOnceTrigger::operator=(const QRLSchedulerOnceTrigger&) =
    default;
QRLSchedulerOnceTrigger::~QRLSchedulerOnceTrigger() = default;

int QRLSchedulerOnceTrigger::getNextRunTime(std::int64_t now, std::int64_t& next) const {
  if (now < 0) return -1;
  if (now < startTime) {
    applyEndTime(endTime, startTime, next);
  } else {
    next = kNoTime;
  }
  return 0;
}

int QRLSchedulerOnceTrigger::Reader::operator()(const QRLMessageIterator& it,
                                                QRLSchedulerOnceTrigger& t) const {
  return readBase(it, t);
}

int QRLSchedulerOnceTrigger::Writer::operator()(QRLMessageIterator& it,
                                                const QRLSchedulerOnceTrigger& t) const {
  return writeBase(it, t);
}

// ---------------------------------------------------------------------------
// QRLSchedulerDailyTrigger

QRLSchedulerDailyTrigger::QRLSchedulerDailyTrigger(std::int64_t start, std::int64_t end)
    : QRLSchedulerTrigger(start, end), interval(), workdays(false), weekend(false) {}
QRLSchedulerDailyTrigger::QRLSchedulerDailyTrigger(const QRLSchedulerDailyTrigger&) = default;
QRLSchedulerDailyTrigger& QRLSchedulerDailyTrigger::operator=(const QRLSchedulerDailyTrigger&) =
    default;
QRLSchedulerDailyTrigger::~QRLSchedulerDailyTrigger() = default;

int QRLSchedulerDailyTrigger::getNextRunTime(std::int64_t now, std::int64_t& next) const {
  if (now < 0) return -1;
  const bool byInterval = interval.isSet() && interval.get() != 0;
  if (byInterval && interval.get() < 0) return -1;
  if (endTime != kNoTime && now > endTime) {
    next = kNoTime;
    return 0;
  }
  if (now < startTime) {
    applyEndTime(endTime, startTime, next);
    return 0;
  }
  std::int64_t elapsed = 0;
  if (__builtin_sub_overflow(now, startTime, &elapsed)) return -1;
  const std::int64_t period = byInterval ? interval.get() * kDay : kDay;
  std::int64_t offset = 0;
  std::int64_t candidate = 0;
  if (__builtin_mul_overflow(elapsed / period + 1, period, &offset) ||
      __builtin_add_overflow(startTime, offset, &candidate)) {
    return -1;
  }
  if (!byInterval && dailyWeekdayRule(workdays, candidate, candidate) != 0) return -1;
  applyEndTime(endTime, candidate, next);
  return 0;
}

int QRLSchedulerDailyTrigger::Reader::operator()(const QRLMessageIterator& it,
                                                 QRLSchedulerDailyTrigger& t) const {
  if (readBase(it, t) != 0) return -1;
  t.interval.setIsSet(it.getValue(t.interval.value(), kInterval) == 0);
  t.workdays = it.seekPresence(kWorkdays) == 0;
  t.weekend = it.seekPresence(kWeekend) == 0;
  return 0;
}

int QRLSchedulerDailyTrigger::Writer::operator()(QRLMessageIterator& it,
                                                 const QRLSchedulerDailyTrigger& t) const {
  if (writeBase(it, t) != 0) return -1;
  if (t.interval.isSet()) it.putValue(t.interval.get(), kInterval);
  if (t.workdays) it.putChild(kWorkdays);
  if (t.weekend) it.putChild(kWeekend);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLSchedulerWeeklyTrigger

QRLSchedulerWeeklyTrigger::QRLSchedulerWeeklyTrigger(std::int64_t start, std::int64_t end)
    : QRLSchedulerTrigger(start, end), everyNWeeks(1), weekdays() {}
QRLSchedulerWeeklyTrigger::QRLSchedulerWeeklyTrigger(const QRLSchedulerWeeklyTrigger&) = default;
QRLSchedulerWeeklyTrigger& QRLSchedulerWeeklyTrigger::operator=(const QRLSchedulerWeeklyTrigger&) =
    default;
QRLSchedulerWeeklyTrigger::~QRLSchedulerWeeklyTrigger() = default;

int QRLSchedulerWeeklyTrigger::getNextRunTime(std::int64_t now, std::int64_t& next) const {
  if (everyNWeeks < kMinCadence || everyNWeeks > kMaxCadence) return -1;
  if (!allWithin(weekdays, 0, kMaxIsoWeekday)) return -1;
  if (endTime != kNoTime && now > endTime) {
    next = kNoTime;
    return 0;
  }
  QRLSchedulerWeekPattern pattern = {everyNWeeks, 0};
  for (int w : weekdays)
    pattern.weekdays |= 1u << (kDaysPerWeek - (kDaysPerWeek - w) % kDaysPerWeek);
  std::int64_t run = 0;
  if (weeklyRunTime(pattern, now, startTime, run) != 0) return -1;
  applyEndTime(endTime, run, next);
  return 0;
}

int QRLSchedulerWeeklyTrigger::Reader::operator()(const QRLMessageIterator& it,
                                                  QRLSchedulerWeeklyTrigger& t) const {
  if (readBase(it, t) != 0) return -1;
  if (it.getValue(t.everyNWeeks, kEveryNWeeks) != 0) return -1;
  return readSet(it, t.weekdays, kWeekdayItem);
}

int QRLSchedulerWeeklyTrigger::Writer::operator()(QRLMessageIterator& it,
                                                  const QRLSchedulerWeeklyTrigger& t) const {
  if (writeBase(it, t) != 0) return -1;
  if (it.putValue(t.everyNWeeks, kEveryNWeeks) != 0) return -1;
  return writeSet(it, t.weekdays, kWeekdayItem);
}

// ---------------------------------------------------------------------------
// QRLSchedulerMonthlyTrigger

QRLSchedulerMonthlyTrigger::QRLSchedulerMonthlyTrigger(std::int64_t start, std::int64_t end)
    : QRLSchedulerTrigger(start, end), monthDays(), months() {}
QRLSchedulerMonthlyTrigger::QRLSchedulerMonthlyTrigger(const QRLSchedulerMonthlyTrigger&) = default;
QRLSchedulerMonthlyTrigger& QRLSchedulerMonthlyTrigger::operator=(
    const QRLSchedulerMonthlyTrigger&) = default;
QRLSchedulerMonthlyTrigger::~QRLSchedulerMonthlyTrigger() = default;

int QRLSchedulerMonthlyTrigger::getNextRunTime(std::int64_t now, std::int64_t& next) const {
  if (now < 0) return -1;
  if (endTime != kNoTime && now > endTime) {
    next = kNoTime;
    return 0;
  }
  if (!anyWithin(monthDays, 1, kMaxMonthDay) || !anyWithin(months, 1, kMaxMonth)) return -1;
  const std::set<int>& days = monthDays;
  return monthlyRunTime(*this, months, now, next, [&days](int year, int month, int fromDay) {
    return calendar::QRLSchedulerMonthDuration(year, month, fromDay, days);
  });
}

int QRLSchedulerMonthlyTrigger::Reader::operator()(const QRLMessageIterator& it,
                                                   QRLSchedulerMonthlyTrigger& t) const {
  if (readBase(it, t) != 0) return -1;
  if (readSet(it, t.monthDays, kMonthDayItem) != 0) return -1;
  return readSet(it, t.months, kMonthItem);
}

int QRLSchedulerMonthlyTrigger::Writer::operator()(QRLMessageIterator& it,
                                                   const QRLSchedulerMonthlyTrigger& t) const {
  if (writeBase(it, t) != 0) return -1;
  if (writeSet(it, t.monthDays, kMonthDayItem) != 0) return -1;
  return writeSet(it, t.months, kMonthItem);
}

// ---------------------------------------------------------------------------
// QRLSchedulerMonthlyDayOfWeekTrigger

QRLSchedulerMonthlyDayOfWeekTrigger::QRLSchedulerMonthlyDayOfWeekTrigger(std::int64_t start,
                                                                         std::int64_t end)
    : QRLSchedulerTrigger(start, end), weekdays(), weeks(), months() {}
QRLSchedulerMonthlyDayOfWeekTrigger::QRLSchedulerMonthlyDayOfWeekTrigger(
    const QRLSchedulerMonthlyDayOfWeekTrigger&) = default;
QRLSchedulerMonthlyDayOfWeekTrigger& QRLSchedulerMonthlyDayOfWeekTrigger::operator=(
    const QRLSchedulerMonthlyDayOfWeekTrigger&) = default;
QRLSchedulerMonthlyDayOfWeekTrigger::~QRLSchedulerMonthlyDayOfWeekTrigger() = default;

int QRLSchedulerMonthlyDayOfWeekTrigger::getNextRunTime(std::int64_t now,
                                                        std::int64_t& next) const {
  if (now < 0) return -1;
  if (endTime != kNoTime && now > endTime) {
    next = kNoTime;
    return 0;
  }
  if (!allWithin(weekdays, 0, kMaxWeekday) || !allWithin(weeks, 1, kMaxOccurrence) ||
      !anyWithin(months, 1, kMaxMonth)) {
    return -1;
  }
  const std::set<int>& days = weekdays;
  const std::set<int>& occurrences = weeks;
  return monthlyRunTime(
      *this, months, now, next, [&days, &occurrences](int year, int month, int fromDay) {
        return calendar::QRLSchedulerMonthDuration(year, month, fromDay, days, occurrences);
      });
}

int QRLSchedulerMonthlyDayOfWeekTrigger::Reader::operator()(
    const QRLMessageIterator& it, QRLSchedulerMonthlyDayOfWeekTrigger& t) const {
  if (readBase(it, t) != 0) return -1;
  if (readSet(it, t.weekdays, kWeekdayItem) != 0) return -1;
  if (readSet(it, t.weeks, kWeekItem) != 0) return -1;
  return readSet(it, t.months, kMonthItem);
}

int QRLSchedulerMonthlyDayOfWeekTrigger::Writer::operator()(
    QRLMessageIterator& it, const QRLSchedulerMonthlyDayOfWeekTrigger& t) const {
  if (writeBase(it, t) != 0) return -1;
  if (writeSet(it, t.weekdays, kWeekdayItem) != 0) return -1;
  if (writeSet(it, t.weeks, kWeekItem) != 0) return -1;
  return writeSet(it, t.months, kMonthItem);
}

// ---------------------------------------------------------------------------
// QRLScheduleTask

QRLScheduleTask::QRLScheduleTask()
    : reserved(0), id(), data(), description(), category(), triggers(), time(kNoTime), disabled() {}
QRLScheduleTask::QRLScheduleTask(const QRLScheduleTask&) = default;
QRLScheduleTask& QRLScheduleTask::operator=(const QRLScheduleTask&) = default;
QRLScheduleTask::~QRLScheduleTask() = default;

int QRLScheduleTask::Reader::operator()(const QRLMessageIterator& it, QRLScheduleTask& t) const {
  it.getObject(t.id, kElemId);
  it.getValueBase64(t.data, kData);
  it.getValueBase64(t.description, kElemDescription);
  it.getValue(t.category, kElemCategory);
  // No default kind: an item stamped with no kind's type fails.
  const QRLReaderDerivedList<int, QRLSchedulerTrigger> triggerList(kTriggerItem, true, false);
  if (it.getObject(t.triggers, triggerList, kTriggers) != 0) return -1;
  it.getValueTime(t.time, kTime);
  t.disabled.setIsSet(it.getValue(t.disabled.value(), kElemDisabled) == 0);
  return 0;
}

int QRLScheduleTask::Writer::operator()(QRLMessageIterator& it, const QRLScheduleTask& t) const {
  if (t.id.isValid() && it.putObject(t.id, kElemId) != 0) return -1;
  if (!t.data.empty()) it.putValueBase64(t.data, kData);
  if (!t.description.empty()) it.putValueBase64(t.description, kElemDescription);
  if (!t.category.empty()) it.putValue(t.category, kElemCategory);
  if (!t.triggers.empty()) {
    // Stops at a null entry or a failing item, writing no later one.
    const QRLWriterDerivedList<int, QRLSchedulerTrigger> triggerList(kTriggerItem);
    if (it.putObject(t.triggers, triggerList, kTriggers) != 0) return -1;
  }
  if (t.time != kNoTime) it.putValueTime(t.time, kTime);
  if (t.disabled.isSet()) it.putValue(t.disabled.get() ? 1 : 0, kElemDisabled);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLSchedulerBase::~QRLSchedulerBase() = default;

}  // namespace QRL
