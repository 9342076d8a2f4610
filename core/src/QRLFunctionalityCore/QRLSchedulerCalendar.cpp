#include <QRLFunctionalityCore/internal/QRLSchedulerCalendar.h>
#include <win32/QRLWinRuntime.h>

namespace QRL {
namespace calendar {

namespace {

constexpr int kMonths = 12;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kWeekdays = 7;
constexpr int kLastDayMarker = 32;  // a month day that stands for the last day
constexpr int kLastOccurrence = 6;  // an occurrence that stands for the last one
// nextListedMonth gives up after this many changes of year; a listed month
// 1..12 always comes within twelve steps.
constexpr int kMaxYearChanges = 3;
constexpr int kDaysPerMonthNormal[kMonths] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isLeapYear(std::int64_t fullYear) {
  return (fullYear % 4 == 0 && fullYear % 100 != 0) || fullYear % 400 == 0;
}

int monthLength(int month, int year) {
  const int days = kDaysPerMonthNormal[month];
  return month == 1 && isLeapYear(1900 + static_cast<std::int64_t>(year)) ? days + 1 : days;
}

// The weekday of the 1st of the month.
int weekdayOfFirst(int month, int year) {
  return weekdayOfDays(daysFromCivil(1900 + static_cast<std::int64_t>(year), month + 1, 1));
}

// The day of the n-th (6: last) w of a month of `length` days whose 1st is
// weekday f; -1 when there is none.
int nthWeekday(int w, int f, int n, int length) {
  int day;
  if (n == kLastOccurrence) {
    const int first = dayOfNthWeekday(w, f, 1);
    day = first + kWeekdays * ((length - first) / kWeekdays);
  } else {
    day = dayOfNthWeekday(w, f, n);
  }
  return day <= length ? day : -1;
}

// The local time of day and date of a record as seconds from 1970-01-01
// 00:00, as if it were UTC: its difference to the instant is the offset.
std::int64_t wallSeconds(const std::tm& local) {
  return daysFromCivil(1900 + static_cast<std::int64_t>(local.tm_year), local.tm_mon + 1,
                       local.tm_mday) *
             kSecondsPerDay +
         local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

LocalZone::LocalZone() : m_hasOffset(false), m_offset(0) { win_tzset(); }

int LocalZone::toLocalTime(std::int64_t t, std::tm& out) {
  std::tm local;
  if (win_localtime64_s(&local, &t) != 0) return -1;
  m_offset = wallSeconds(local) - t;
  m_hasOffset = true;
  out = local;
  return 0;
}

int LocalZone::secondsOfDay(std::int64_t t, std::int64_t& seconds) {
  std::tm local;
  if (toLocalTime(t, local) != 0) return -1;
  seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return 0;
}

int LocalZone::localInstant(int year, int month, int day, std::int64_t seconds, std::int64_t& t) {
  const std::int64_t asked =
      daysFromCivil(1900 + static_cast<std::int64_t>(year), month + 1, day) * kSecondsPerDay +
      seconds;
  // Most runs share the offset of the conversion before them, and the
  // rest that of their own day: a conversion of the guess tells whether it
  // shows the asked local time, and else gives the offset of the second
  // guess. A guess that passes is the answer: the only instant of that
  // local time, or one of the two of a repeated one. A time that does not
  // exist never passes and is left to mktime.
  if (m_hasOffset) {
    std::int64_t offset = m_offset;
    for (int tries = 0; tries < 2; ++tries) {
      const std::int64_t guess = asked - offset;
      std::tm local;
      if (win_localtime64_s(&local, &guess) != 0) break;
      const std::int64_t shown = wallSeconds(local);
      if (shown == asked) {
        m_offset = offset;
        t = guess;
        return 0;
      }
      offset = shown - guess;
    }
  }
  std::tm fields = std::tm();
  fields.tm_year = year;
  fields.tm_mon = month;
  fields.tm_mday = day;
  fields.tm_hour = static_cast<int>(seconds / 3600);
  fields.tm_min = static_cast<int>(seconds / 60 % 60);
  fields.tm_sec = static_cast<int>(seconds % 60);
  fields.tm_isdst = -1;  // the zone decides, so a summer run keeps its local time
  std::int64_t result = win_mktime64(&fields);
  if (result < 0) return -1;
  // In a gap mktime answers with the offset of one side or the other, and
  // fields then hold the local time it gave. Read with the offset before
  // the gap, it lies later than asked by the gap's length: the moved-on
  // answer. Read with the offset after it (glibc does so where the
  // daylight-saving flag stays the same, as for a change of standard
  // offset), it lies earlier by as much: move it on by that.
  const std::int64_t given = wallSeconds(fields);
  if (given < asked) {
    result += asked - given;
    if (result > WIN_MAX_TIME64) return -1;
  } else if (given == asked) {
    m_offset = asked - result;
    m_hasOffset = true;
  }
  t = result;
  return 0;
}

int toLocalTime(std::int64_t t, std::tm& out) { return LocalZone().toLocalTime(t, out); }

int secondsOfDay(std::int64_t t, std::int64_t& seconds) {
  return LocalZone().secondsOfDay(t, seconds);
}

int localInstant(int year, int month, int day, std::int64_t seconds, std::int64_t& t) {
  return LocalZone().localInstant(year, month, day, seconds, t);
}

// Civil-date arithmetic over 400-year eras of 146097 days; 719468 is the
// day count from 0000-03-01 to 1970-01-01.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 March .. 11 February
  day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

int weekdayOfDays(std::int64_t days) {
  // 1970-01-01 was a Thursday.
  const std::int64_t w = (days + 4) % kWeekdays;
  return static_cast<int>(w < 0 ? w + kWeekdays : w);
}

int daysInMonth(int month, int year, int& days) {
  if (month < 0 || month >= kMonths) return -1;
  days = monthLength(month, year);
  return 0;
}

int isLastDayOfMonth(int month, int year, int day, bool& last) {
  int days = 0;
  if (daysInMonth(month, year, days) != 0) return -1;
  last = day == days;
  return 0;
}

int dayOfNthWeekday(int w, int f, int n) {
  const int weeksBefore = (n - 1) * kWeekdays;
  if (w == f) return weeksBefore + 1;
  if (w < f) return w + kWeekdays - f + weeksBefore + 1;
  return w - f + weeksBefore + 1;
}

int nthWeekdayOfMonth(int month, int year, int w, int n, int& day) {
  if (n < 1 || n > kLastOccurrence || w < 0 || w >= kWeekdays) return -1;
  int length = 0;
  if (daysInMonth(month, year, length) != 0) return -1;
  day = nthWeekday(w, weekdayOfFirst(month, year), n, length);
  return 0;
}

std::uint16_t monthMask(const std::set<int>& months) {
  std::uint16_t mask = 0;
  for (std::set<int>::const_iterator m = months.lower_bound(1); m != months.end() && *m <= kMonths;
       ++m) {
    mask = static_cast<std::uint16_t>(mask | 1u << *m);
  }
  return mask;
}

int nextListedMonth(int& month, int& year, const std::set<int>& months) {
  if (months.empty()) return -1;
  return nextListedMonth(month, year, monthMask(months));
}

int nextListedMonth(int& month, int& year, std::uint16_t months) {
  if (month < 1 || month > kMonths || year < 0) return -1;
  int m = month;
  int y = year;
  int yearChanges = 0;
  for (;;) {
    if (++m > kMonths) {
      m = 1;
      ++y;
      if (++yearChanges > kMaxYearChanges) return -1;
    }
    if ((months >> m & 1u) != 0) break;
  }
  month = m;
  year = y;
  return 0;
}

QRLSchedulerMonthDuration::QRLSchedulerMonthDuration(int year_, int month_, int fromDay,
                                                     const std::set<int>& monthDays)
    : year(year_), month(month_), days(0), valid(false) {
  int length = 0;
  if (daysInMonth(month, year, length) != 0) return;
  for (int d : monthDays) {
    if (d == kLastDayMarker) d = length;
    if (d < 1 || d > length || d < fromDay) continue;
    days |= std::uint32_t(1) << d;
  }
  valid = days != 0;
}

QRLSchedulerMonthDuration::QRLSchedulerMonthDuration(int year_, int month_, int fromDay,
                                                     const std::set<int>& weekdays,
                                                     const std::set<int>& weeks)
    : year(year_), month(month_), days(0), valid(false) {
  int length = 0;
  if (daysInMonth(month, year, length) != 0) return;
  // Each set is walked once, into a mask.
  std::uint32_t weekdayBits = 0;
  for (int w : weekdays) {
    if (w < 0 || w >= kWeekdays) return;
    weekdayBits |= std::uint32_t(1) << w;
  }
  std::uint32_t weekBits = 0;
  for (int n : weeks) {
    if (n < 1 || n > kLastOccurrence) return;
    weekBits |= std::uint32_t(1) << n;
  }
  const int first = weekdayOfFirst(month, year);
  for (std::uint32_t n = weekBits; n != 0; n &= n - 1) {
    for (std::uint32_t w = weekdayBits; w != 0; w &= w - 1) {
      const int d = nthWeekday(__builtin_ctz(w), first, __builtin_ctz(n), length);
      if (d >= 1 && d >= fromDay) days |= std::uint32_t(1) << d;
    }
  }
  valid = days != 0;
}

int QRLSchedulerMonthDuration::nextStartAfter(std::int64_t t, std::int64_t seconds,
                                              std::int64_t& start) const {
  LocalZone zone;
  return nextStartAfter(t, seconds, start, zone);
}

int QRLSchedulerMonthDuration::nextStartAfter(std::int64_t t, std::int64_t seconds,
                                              std::int64_t& start, LocalZone& zone) const {
  // The run days in ascending order, lowest set bit first.
  for (std::uint32_t rest = days; rest != 0; rest &= rest - 1) {
    const int d = __builtin_ctz(rest);
    std::int64_t run = 0;
    if (zone.localInstant(year, month, d, seconds, run) != 0) return -1;
    if (run > t) {
      start = run;
      return 0;
    }
  }
  return 1;
}

}  // namespace calendar
}  // namespace QRL
