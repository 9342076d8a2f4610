#pragma once
// Time zones and triggers for the tests of the next run time: a fixture
// that sets TZ for one test and restores it, and builders that make a
// trigger of each kind in one line.

#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

namespace qrltest {

typedef boost::shared_ptr<QRL::QRLSchedulerTrigger> TriggerPtr;

// What next holds before a call, so that a failed call shows it left next
// alone.
const std::int64_t kUntouched = 4242424242LL;
const std::int64_t kNoEnd = -1;

// Sets TZ (and tzset) for one test; TearDown puts the old value back.
class TimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (hadZone_) oldZone_ = old;
    useZone("UTC");
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", oldZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void useZone(const std::string& zone) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

inline TriggerPtr onceTrigger(std::int64_t start, std::int64_t end = kNoEnd) {
  return boost::make_shared<QRL::QRLSchedulerOnceTrigger>(start, end);
}

// An interval of kNoInterval leaves the field unset.
const int kNoInterval = -100000;
inline TriggerPtr dailyTrigger(std::int64_t start, std::int64_t end, int interval, bool workdays,
                               bool weekend = false) {
  boost::shared_ptr<QRL::QRLSchedulerDailyTrigger> t =
      boost::make_shared<QRL::QRLSchedulerDailyTrigger>(start, end);
  if (interval != kNoInterval) t->interval = interval;
  t->workdays = workdays;
  t->weekend = weekend;
  return t;
}

inline TriggerPtr weeklyTrigger(std::int64_t start, std::int64_t end, int everyNWeeks,
                                const std::set<int>& weekdays) {
  boost::shared_ptr<QRL::QRLSchedulerWeeklyTrigger> t =
      boost::make_shared<QRL::QRLSchedulerWeeklyTrigger>(start, end);
  t->everyNWeeks = everyNWeeks;
  t->weekdays = weekdays;
  return t;
}

inline std::set<int> allMonths() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }

inline TriggerPtr monthlyTrigger(std::int64_t start, std::int64_t end,
                                 const std::set<int>& monthDays, const std::set<int>& months) {
  boost::shared_ptr<QRL::QRLSchedulerMonthlyTrigger> t =
      boost::make_shared<QRL::QRLSchedulerMonthlyTrigger>(start, end);
  t->monthDays = monthDays;
  t->months = months;
  return t;
}

inline TriggerPtr byWeekdayTrigger(std::int64_t start, std::int64_t end,
                                   const std::set<int>& weekdays, const std::set<int>& weeks,
                                   const std::set<int>& months) {
  boost::shared_ptr<QRL::QRLSchedulerMonthlyDayOfWeekTrigger> t =
      boost::make_shared<QRL::QRLSchedulerMonthlyDayOfWeekTrigger>(start, end);
  t->weekdays = weekdays;
  t->weeks = weeks;
  t->months = months;
  return t;
}

}  // namespace qrltest
