#pragma once
// The calendar of the scheduler triggers: the one place that converts
// between times and the machine's local time, Gregorian date arithmetic
// that needs no time zone, and the run days of one month of the monthly
// triggers. Internal to the library: not exported, not installed.
//
// Times are seconds since 1970-01-01 00:00 UTC. Months are 0 January ..
// 11 December and years are counted since 1900, as in std::tm, unless a
// parameter says otherwise; weekdays are 0 Sunday .. 6 Saturday. Nothing
// here logs, throws or keeps shared state; every function is safe on any
// thread (a conversion fills the caller's record, or the runtime's buffer
// of the calling thread, which is copied at once).

#include <cstdint>
#include <ctime>
#include <set>

namespace QRL {
namespace calendar {

// ---------------------------------------------------------------------------
// Local time. Every conversion fails for times before 1970 or after
// 3000-12-31 23:59:59 UTC, the range of the runtime's 64-bit functions.
// The free functions read the zone (TZ) on every call; a computation that
// converts several times makes one LocalZone and converts through it.

// The local calendar time of t in out; 0, or -1 with out untouched.
int toLocalTime(std::int64_t t, std::tm& out);

// The local seconds since midnight of t (hours * 3600 + minutes * 60 +
// seconds); 0, or -1 with seconds untouched.
int secondsOfDay(std::int64_t t, std::int64_t& seconds);

// The instant of day `day` of the month at the local time of day `seconds`
// (0 .. 86399), the zone deciding whether daylight saving applies. A local
// time that does not exist on a switch day (the hour skipped in spring) is
// moved on by the length of the gap, so 02:30 becomes 03:30, also where the
// daylight-saving flag is the same on both sides (a change of the zone's
// standard offset: Asia/Kathmandu's 00:00 of 1 January 1986 became 00:15,
// so 00:03:01 becomes 00:18:01); a local time that exists twice (the hour
// repeated in autumn) takes the offset the runtime's mktime picks (glibc's
// pick follows its earlier conversions).
// 0, or -1 with t untouched.
int localInstant(int year, int month, int day, std::int64_t seconds, std::int64_t& t);

// The machine's zone as one computation sees it: read (tzset) once, when
// the object is made, so that a change of TZ between computations takes
// effect and none costs a read of TZ per conversion. The conversions are
// those above, with the same results, but for a local time that exists
// twice: localInstant first tries the offset of the object's latest
// conversion and then the offset at that guess, each checked by one
// conversion back, before it leaves the time to mktime; a repeated time
// takes the first of these offsets that is one of its two, else the one
// mktime picks. Made on the stack of one computation and not kept: the
// zone it saw may change after it.
class LocalZone {
 public:
  LocalZone();
  int toLocalTime(std::int64_t t, std::tm& out);
  int secondsOfDay(std::int64_t t, std::int64_t& seconds);
  int localInstant(int year, int month, int day, std::int64_t seconds, std::int64_t& t);

 private:
  bool m_hasOffset;
  // Local time minus UTC, in seconds, at the latest instant converted or
  // found; unknown (m_hasOffset false) until then.
  std::int64_t m_offset;
};

// ---------------------------------------------------------------------------
// Gregorian calendar, on calendar fields alone.

// Days from 1970-01-01 to the date; year in full (1970, not 70), month
// 1..12. Exact for every date whose day count fits in 64 bits.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
// The date (year in full, month 1..12, day) of a day count from 1970-01-01.
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);
// Weekday (0 Sunday .. 6 Saturday) of a day count from 1970-01-01.
int weekdayOfDays(std::int64_t days);

// The number of days of the month; 0, or -1 with days untouched for a
// month outside 0..11.
int daysInMonth(int month, int year, int& days);

// Whether day is the last day of the month; 0, or -1 with last untouched
// as daysInMonth fails.
int isLastDayOfMonth(int month, int year, int day, bool& last);

// The day of the month of the n-th weekday w (n >= 1) in a month whose 1st
// is weekday f. No range test: the day may lie past the month's end.
int dayOfNthWeekday(int w, int f, int n);

// The day of the month of the n-th weekday w of the month, n 1..5, or of
// the last one for n = 6; -1 in day when the month has no such weekday.
// 0, or -1 with day untouched for n outside 1..6, w outside 0..6 or a
// month outside 0..11.
int nthWeekdayOfMonth(int month, int year, int w, int n, int& day);

// Moves (month 1..12, year) on to the next month, strictly later, that
// months holds. 0, or -1 with both untouched when months is empty, month
// lies outside 1..12, year is negative, or no listed month comes within
// three changes of year (a set without any value 1..12).
int nextListedMonth(int& month, int& year, const std::set<int>& months);
// Bit m set for each month m (1..12) of the set; other values are left out.
std::uint16_t monthMask(const std::set<int>& months);
// The same over such a mask, without a lookup per month: 0, or -1 with both
// untouched for a month outside 1..12, a negative year or a mask without a
// month.
int nextListedMonth(int& month, int& year, std::uint16_t months);

// ---------------------------------------------------------------------------
// The run days of one local calendar month, from a given day of it on.
// Laid out on calendar fields without any conversion; a run's instant is
// made from its day and the local time of day only when it is asked for,
// so asking for the next run costs one conversion in the common case.
// A plain value: it owns nothing and shares nothing.
struct QRLSchedulerMonthDuration {
  int year;   // since 1900
  int month;  // 0..11
  // Bit d (1..31) set: day d is a run day.
  std::uint32_t days;
  // False when the month holds no run day from the given day on, or when
  // the weekday sets are out of range.
  bool valid;

  // Days 1..31 of monthDays, and 32 for the last day of the month; days
  // past the month's end, values outside 1..32 and days before fromDay are
  // skipped.
  QRLSchedulerMonthDuration(int year, int month, int fromDay, const std::set<int>& monthDays);
  // The occurrences in weeks (1..5, 6 the last) of the weekdays (0..6);
  // occurrences the month does not have and days before fromDay are
  // skipped. Invalid as a whole when a value of either set is out of range.
  QRLSchedulerMonthDuration(int year, int month, int fromDay, const std::set<int>& weekdays,
                            const std::set<int>& weeks);

  // The first run strictly after t, each run day at the local time of day
  // `seconds` (see localInstant): 0 with start set; 1 when the span holds
  // no run after t (always so when invalid); -1 when a conversion fails.
  // start is touched only on 0.
  int nextStartAfter(std::int64_t t, std::int64_t seconds, std::int64_t& start) const;
  // The same, converting through the computation's zone.
  int nextStartAfter(std::int64_t t, std::int64_t seconds, std::int64_t& start,
                     LocalZone& zone) const;
};

}  // namespace calendar
}  // namespace QRL
