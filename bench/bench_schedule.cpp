// The next run time of each trigger kind under Europe/Berlin, over a fixed
// mix of 64 triggers and times before 2038 per kind, one computation per
// iteration. The peer, "minute-steps", is the naive way: step minute by
// minute from now until a minute matches the trigger. Both give the same
// answers on the mix (whole-minute starts, none in the hour that daylight
// saving skips or repeats), which the program checks before it times
// anything. The goal: under 0.5 us per computation for every kind on a
// 2 GHz core; each time is also given scaled to 2 GHz from this core's
// clock, which a chain of dependent additions measures.

#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/BenchAlloc.h"
#include "support/BenchStats.h"
#include "support/FastestReporter.h"

namespace QRL {
namespace bench {
namespace {

constexpr double kGoalNs = 500.0;      // most time per computation, every kind, at 2 GHz
constexpr double kGoalClockGHz = 2.0;  // the clock of the core the goal is set for
constexpr double kNsPerMs = 1e6;       // the peer's cases are timed in milliseconds
constexpr int kMixSize = 64;           // computations of one kind, cycled through
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kSearchMinutes = 5LL * 366 * 1440;  // the naive search gives up after

const char* const kKinds[] = {"once", "daily", "weekly", "monthly", "monthly-weekday"};
constexpr int kKindCount = 5;

struct Computation {
  boost::shared_ptr<QRLSchedulerTrigger> trigger;
  std::int64_t now;
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

std::tm localOf(std::int64_t t) {
  const time_t value = static_cast<time_t>(t);
  std::tm local;
  localtime_r(&value, &local);
  return local;
}

int daysOfMonth(const std::tm& local) {
  std::tm first = std::tm();
  first.tm_year = local.tm_year;
  first.tm_mon = local.tm_mon;
  first.tm_mday = 1;
  std::tm next = first;
  ++next.tm_mon;
  return static_cast<int>((timegm(&next) - timegm(&first)) / kDay);
}

// ---------------------------------------------------------------------------
// The naive peer: does a run fall on minute t?

bool onceRuns(const QRLSchedulerOnceTrigger& t, std::int64_t m) { return m == t.startTime; }

bool dailyRuns(const QRLSchedulerDailyTrigger& t, std::int64_t m) {
  if (m < t.startTime) return false;
  if (m == t.startTime) return true;
  const bool byInterval = t.interval.isSet() && t.interval.get() != 0;
  const std::int64_t period = byInterval ? t.interval.get() * kDay : kDay;
  if ((m - t.startTime) % period != 0) return false;
  if (byInterval) return true;
  const int weekday = localOf(m).tm_wday;
  const bool weekend = weekday == 0 || weekday == 6;
  return t.workdays ? !weekend : weekend;
}

bool weeklyRuns(const QRLSchedulerWeeklyTrigger& t, std::int64_t m) {
  if (m < t.startTime) return false;
  if (m - floorDiv(m, kDay) * kDay != t.startTime - floorDiv(t.startTime, kDay) * kDay) {
    return false;
  }
  const time_t value = static_cast<time_t>(m);
  std::tm utc;
  gmtime_r(&value, &utc);
  const int k = utc.tm_wday == 0 ? 7 : utc.tm_wday;
  if (t.weekdays.count(k) == 0 && !(k == 7 && t.weekdays.count(0) != 0)) return false;
  const int s = (k + 7 - utc.tm_yday % 7) % 7;
  const int week = (utc.tm_yday + s + 6) / 7 - 1;
  return ((week % t.everyNWeeks) + t.everyNWeeks) % t.everyNWeeks == 0;
}

bool sameLocalTimeOfDay(const std::tm& a, const std::tm& b) {
  return a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

bool monthlyRuns(const QRLSchedulerMonthlyTrigger& t, std::int64_t m) {
  if (m <= t.startTime) return false;
  const std::tm local = localOf(m);
  if (!sameLocalTimeOfDay(local, localOf(t.startTime))) return false;
  if (t.months.count(local.tm_mon + 1) == 0) return false;
  return t.monthDays.count(local.tm_mday) != 0 ||
         (t.monthDays.count(32) != 0 && local.tm_mday == daysOfMonth(local));
}

bool byWeekdayRuns(const QRLSchedulerMonthlyDayOfWeekTrigger& t, std::int64_t m) {
  if (m <= t.startTime) return false;
  const std::tm local = localOf(m);
  if (!sameLocalTimeOfDay(local, localOf(t.startTime))) return false;
  if (t.months.count(local.tm_mon + 1) == 0 || t.weekdays.count(local.tm_wday) == 0) return false;
  const bool last = local.tm_mday + 7 > daysOfMonth(local);
  return t.weeks.count((local.tm_mday - 1) / 7 + 1) != 0 || (last && t.weeks.count(6) != 0);
}

bool runsAt(const QRLSchedulerTrigger& t, std::int64_t m) {
  if (const auto* once = dynamic_cast<const QRLSchedulerOnceTrigger*>(&t)) {
    return onceRuns(*once, m);
  }
  if (const auto* daily = dynamic_cast<const QRLSchedulerDailyTrigger*>(&t)) {
    return dailyRuns(*daily, m);
  }
  if (const auto* weekly = dynamic_cast<const QRLSchedulerWeeklyTrigger*>(&t)) {
    return weeklyRuns(*weekly, m);
  }
  if (const auto* monthly = dynamic_cast<const QRLSchedulerMonthlyTrigger*>(&t)) {
    return monthlyRuns(*monthly, m);
  }
  return byWeekdayRuns(static_cast<const QRLSchedulerMonthlyDayOfWeekTrigger&>(t), m);
}

// The first whole minute after now on which the trigger runs; -1 past the
// end or when none comes within five years.
std::int64_t minuteSteps(const QRLSchedulerTrigger& t, std::int64_t now) {
  std::int64_t m = (floorDiv(now, kMinute) + 1) * kMinute;
  for (std::int64_t i = 0; i < kSearchMinutes; ++i, m += kMinute) {
    if (t.endTime != -1 && m > t.endTime) return -1;
    if (runsAt(t, m)) return m;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// The mix

struct MixMaker {
  std::mt19937_64 random{20180325};

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

  // A whole-minute local start in 2018..2033, never in the hour 02:00 that
  // the switches skip or repeat.
  std::int64_t start() {
    std::tm fields = std::tm();
    fields.tm_year = pick(118, 133);
    fields.tm_mon = pick(0, 11);
    fields.tm_mday = pick(1, 28);
    fields.tm_hour = pick(3, 25) % 24;
    fields.tm_min = pick(0, 59);
    fields.tm_isdst = -1;
    return mktime(&fields);
  }

  std::int64_t end(std::int64_t from) { return pick(0, 3) == 0 ? from + pick(30, 900) * kDay : -1; }

  std::int64_t nowFor(std::int64_t from) {
    return pick(0, 7) == 0 ? from - pick(1, 20) * kDay
                           : from + pick(0, 3 * 365) * kDay + pick(0, 86399);
  }

  std::set<int> someOf(int low, int high, int most) {
    std::set<int> values;
    const int count = pick(1, most);
    while (static_cast<int>(values.size()) < count) values.insert(pick(low, high));
    return values;
  }

  std::set<int> months() {
    static const std::set<int> kChoices[] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 4, 7, 10}, {3, 9}, {2}};
    return kChoices[pick(0, 3)];
  }

  boost::shared_ptr<QRLSchedulerTrigger> trigger(int kind) {
    const std::int64_t from = start();
    const std::int64_t to = end(from);
    switch (kind) {
      case 0:
        return boost::make_shared<QRLSchedulerOnceTrigger>(from, to);
      case 1: {
        auto t = boost::make_shared<QRLSchedulerDailyTrigger>(from, to);
        if (pick(0, 2) == 0) t->interval = pick(1, 7);
        t->workdays = pick(0, 1) == 1;
        return t;
      }
      case 2: {
        auto t = boost::make_shared<QRLSchedulerWeeklyTrigger>(from, to);
        t->everyNWeeks = pick(1, 4);
        t->weekdays = someOf(0, 7, 3);
        return t;
      }
      case 3: {
        auto t = boost::make_shared<QRLSchedulerMonthlyTrigger>(from, to);
        t->monthDays = pick(0, 4) == 0 ? std::set<int>{31} : someOf(1, 32, 3);
        t->months = months();
        return t;
      }
      default: {
        auto t = boost::make_shared<QRLSchedulerMonthlyDayOfWeekTrigger>(from, to);
        t->weekdays = someOf(0, 6, 2);
        t->weeks = someOf(1, 6, 2);
        t->months = months();
        return t;
      }
    }
  }
};

std::vector<Computation> mixOf(int kind) {
  MixMaker maker;
  maker.random.seed(1000 + kind);
  std::vector<Computation> mix;
  while (static_cast<int>(mix.size()) < kMixSize) {
    Computation c;
    c.trigger = maker.trigger(kind);
    c.now = maker.nowFor(c.trigger->startTime);
    // Only triggers that can answer: the naive way cannot tell a failure.
    std::int64_t next = 0;
    if (c.trigger->getNextRunTime(c.now, next) == 0) mix.push_back(c);
  }
  return mix;
}

// Ours, and -2 for a failure.
std::int64_t ours(const Computation& c) {
  std::int64_t next = -1;
  return c.trigger->getNextRunTime(c.now, next) == 0 ? next : -2;
}

bool sameAnswers(int kind, const std::vector<Computation>& mix) {
  for (const Computation& c : mix) {
    const std::int64_t a = ours(c);
    const std::int64_t b = minuteSteps(*c.trigger, c.now);
    if (a != b) {
      std::fprintf(stderr, "%s: now %lld, start %lld: ours %lld, minute steps %lld\n", kKinds[kind],
                   static_cast<long long>(c.now), static_cast<long long>(c.trigger->startTime),
                   static_cast<long long>(a), static_cast<long long>(b));
      return false;
    }
  }
  return true;
}

std::vector<std::vector<Computation> > g_mixes;

void oursCase(benchmark::State& state, int kind) {
  const std::vector<Computation>& mix = g_mixes[kind];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ours(mix[i]));
    i = (i + 1) % mix.size();
  }
  reportAllocations(state, [&] { benchmark::DoNotOptimize(ours(mix[0])); });
}

void minuteStepsCase(benchmark::State& state, int kind) {
  const std::vector<Computation>& mix = g_mixes[kind];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(minuteSteps(*mix[i].trigger, mix[i].now));
    i = (i + 1) % mix.size();
  }
}

using RatioReporter = QRL::bench::FastestReporter;

// This core's clock in GHz: additions that each wait for the one before
// take one cycle apiece on x86-64; the fastest of a few trials is the one
// least disturbed by other work. 0 where it cannot be measured.
double clockGHz() {
#if defined(__x86_64__)
  constexpr std::uint64_t kRounds = 10000000;  // four additions each
  double best = 0;
  for (int trial = 0; trial < 30; ++trial) {
    std::uint64_t x = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < kRounds; ++i) {
      asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    best = std::max(best, 4.0 * static_cast<double>(kRounds) / seconds / 1e9);
  }
  return best;
#else
  return 0;
#endif
}

std::string caseName(int kind, const char* impl) {
  return std::string("schedule/") + kKinds[kind] + "/" + impl;
}

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  using namespace QRL::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  for (int kind = 0; kind < kKindCount; ++kind) {
    g_mixes.push_back(mixOf(kind));
    if (!sameAnswers(kind, g_mixes.back())) return 1;
  }
  for (int kind = 0; kind < kKindCount; ++kind) {
    benchmark::RegisterBenchmark(caseName(kind, "ours").c_str(), oursCase, kind)->QRL_BENCH_STATS;
    benchmark::RegisterBenchmark(caseName(kind, "minute-steps").c_str(), minuteStepsCase, kind)
        ->Unit(benchmark::kMillisecond)
        ->QRL_BENCH_STATS;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ghz = clockGHz();
  // Without a clock the times stand as measured.
  const double toGoalClock = ghz > 0 ? ghz / kGoalClockGHz : 1.0;
  std::printf(
      "schedule: this core runs at %.2f GHz by the addition chain; times at %.0f GHz are "
      "scaled by %.2f\n",
      ghz, kGoalClockGHz, toGoalClock);
  for (int kind = 0; kind < kKindCount; ++kind) {
    const double mine = reporter.time(caseName(kind, "ours"));
    const double naive = reporter.time(caseName(kind, "minute-steps"));
    if (mine < 0 || naive < 0) continue;
    const double scaled = mine * toGoalClock;
    std::printf(
        "schedule %s: ours %.0f ns (%.0f ns at %.0f GHz), minute steps %.3g ms, ratio %.2g "
        "(goal: ours under %.0f ns per computation at %.0f GHz), %s\n",
        kKinds[kind], mine, scaled, kGoalClockGHz, naive, mine / (naive * kNsPerMs), kGoalNs,
        kGoalClockGHz, scaled < kGoalNs ? "met" : "missed");
  }
  benchmark::Shutdown();
  return 0;
}
