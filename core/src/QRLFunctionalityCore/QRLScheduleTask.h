#pragma once
// Scheduled tasks of the agent's scheduler and the triggers that say when a
// task runs: one base and five kinds, read back as their own kind through
// the registry of the base.
// The scheduler service QRLSchedulerBase comes last.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace QRL {

// Times are seconds since 1970-01-01 00:00 UTC; -1 stands for none (no end
// time, no task time, no further run).

// When a task runs: from startTime until endTime (-1: no end). The kinds
// derive from it and answer the next run time.
struct QRLFC_EXPORT QRLSchedulerTrigger {
  std::int64_t startTime;
  std::int64_t endTime;

  QRLSchedulerTrigger(std::int64_t start, std::int64_t end);
  QRLSchedulerTrigger(const QRLSchedulerTrigger&);
  QRLSchedulerTrigger& operator=(const QRLSchedulerTrigger&);
  virtual ~QRLSchedulerTrigger();

  // The next run: 0 with next strictly after now, or 0 with next -1 when no
  // run follows (the end has passed, a one-shot trigger has fired, the next
  // run would lie after the end); -1 with next unchanged when the data or a
  // time conversion makes an answer impossible. Keeps no state, logs
  // nothing, throws nothing; safe on any thread as long as nobody changes
  // the process's time zone (TZ) meanwhile. The daily and monthly kinds
  // follow the machine's time zone and cannot convert times before 1970 or
  // after 3000-12-31 23:59:59 UTC.
  virtual int getNextRunTime(std::int64_t now, std::int64_t& next) const = 0;

  // Fails (-1) without 1063; an absent or unreadable 1064 reads as -1.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSchedulerTrigger& t) const;
  };
  // Fails (-1) with nothing written for a negative startTime, and when a
  // write fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 294; }
    int operator()(QRLMessageIterator& it, const QRLSchedulerTrigger& t) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLSchedulerTrigger);

// Every kind reads and writes its base part first, on its own node, and
// then its own fields. A kind's node carries the kind's stamp.

// Runs once, at startTime: answers startTime while now lies before it
// (-1 in next when the start lies after the end), -1 in next from then on;
// -1 for a negative now.
struct QRLFC_EXPORT QRLSchedulerOnceTrigger : public QRLSchedulerTrigger {
  explicit QRLSchedulerOnceTrigger(std::int64_t start = 0, std::int64_t end = -1);
  QRLSchedulerOnceTrigger(const QRLSchedulerOnceTrigger&);
  QRLSchedulerOnceTrigger& operator=(const QRLSchedulerOnceTrigger&);
  ~QRLSchedulerOnceTrigger() override;

  int getNextRunTime(std::int64_t now, std::int64_t& next) const override;

  // Fails (-1) as the base part does.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSchedulerOnceTrigger& t) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 283; }
    static constexpr int getTypeID() noexcept { return 299; }
    int operator()(QRLMessageIterator& it, const QRLSchedulerOnceTrigger& t) const;
  };
};

// Runs every interval days, or on every workday (Monday to Friday), or, with
// neither a non-zero interval nor workdays, on Saturdays and Sundays; the
// weekend field is not consulted for that. Before the start the answer is
// the start itself, whatever its weekday. Runs lie whole 86400-second days
// after the start, so their local time of day moves with daylight saving;
// a run moved off a day its rule refuses lands on the first accepted local
// weekday. -1 for a negative now or interval, and for a run whose local
// weekday cannot be had.
struct QRLFC_EXPORT QRLSchedulerDailyTrigger : public QRLSchedulerTrigger {
  QRLOptionalProperty<int> interval;  // unset or 0: the weekday rules apply
  bool workdays;
  // Carried; the next-run computation does not consult it.
  bool weekend;

  explicit QRLSchedulerDailyTrigger(std::int64_t start = 0, std::int64_t end = -1);
  QRLSchedulerDailyTrigger(const QRLSchedulerDailyTrigger&);
  QRLSchedulerDailyTrigger& operator=(const QRLSchedulerDailyTrigger&);
  ~QRLSchedulerDailyTrigger() override;

  int getNextRunTime(std::int64_t now, std::int64_t& next) const override;

  // Fails (-1) as the base part does; interval is set exactly when 2095
  // was read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSchedulerDailyTrigger& t) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 283; }
    static constexpr int getTypeID() noexcept { return 295; }
    int operator()(QRLMessageIterator& it, const QRLSchedulerDailyTrigger& t) const;
  };
};

// Runs on the given weekdays (0 Sunday .. 6 Saturday, 7 Sunday too) of
// every everyNWeeks-th week (1..52), at the start's time of day, on the UTC
// calendar whatever the zone (so the local time of day moves with daylight
// saving). Weeks run Monday to Sunday and are counted from 0 every year,
// week 0 holding 2 January; runs fall in weeks whose count is a multiple of
// everyNWeeks, so at a year's end two runs may lie closer than the cadence
// (every 2 weeks on Monday: 26 December 2011, then 2 January 2012). The
// start may itself be the first run; times before 1970 work. -1 for a
// cadence outside 1..52, no weekday or one outside 0..7, and dates outside
// the years 1400..9999.
struct QRLFC_EXPORT QRLSchedulerWeeklyTrigger : public QRLSchedulerTrigger {
  // 1 for a new trigger, the smallest cadence.
  int everyNWeeks;
  std::set<int> weekdays;

  explicit QRLSchedulerWeeklyTrigger(std::int64_t start = 0, std::int64_t end = -1);
  QRLSchedulerWeeklyTrigger(const QRLSchedulerWeeklyTrigger&);
  QRLSchedulerWeeklyTrigger& operator=(const QRLSchedulerWeeklyTrigger&);
  ~QRLSchedulerWeeklyTrigger() override;

  int getNextRunTime(std::int64_t now, std::int64_t& next) const override;

  // Fails (-1) without 2098 or without a weekday, or when an item is not a
  // number. An empty set is written without items and so cannot be read
  // back.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSchedulerWeeklyTrigger& t) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 283; }
    static constexpr int getTypeID() noexcept { return 296; }
    int operator()(QRLMessageIterator& it, const QRLSchedulerWeeklyTrigger& t) const;
  };
};

// The monthly kinds run strictly after the start, on their days of the
// listed months at the start's local time of day, daylight saving or not: a
// time the spring switch skips moves on by the gap (02:30 becomes 03:30),
// and so does a time skipped by a change of the zone's standard offset,
// and a time the autumn switch repeats takes one of its two offsets, which
// one following the conversions before it (most often the offset in effect
// at the later of now and the start, when it is one of the two).
// The search covers the month of the later of now and the start and the 48
// months after it; finding no run there gives -1 (day 31 of April only).
// Month days outside 1..32 and months outside 1..12 are skipped; a set
// left without any value gives -1, and so does a negative now.

// Runs on the given days (1..31, 32 the last day) of the given months
// (1 January .. 12 December).
struct QRLFC_EXPORT QRLSchedulerMonthlyTrigger : public QRLSchedulerTrigger {
  std::set<int> monthDays;
  std::set<int> months;

  explicit QRLSchedulerMonthlyTrigger(std::int64_t start = 0, std::int64_t end = -1);
  QRLSchedulerMonthlyTrigger(const QRLSchedulerMonthlyTrigger&);
  QRLSchedulerMonthlyTrigger& operator=(const QRLSchedulerMonthlyTrigger&);
  ~QRLSchedulerMonthlyTrigger() override;

  int getNextRunTime(std::int64_t now, std::int64_t& next) const override;

  // Fails (-1) unless both sets have at least one readable item.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSchedulerMonthlyTrigger& t) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 283; }
    static constexpr int getTypeID() noexcept { return 297; }
    int operator()(QRLMessageIterator& it, const QRLSchedulerMonthlyTrigger& t) const;
  };
};

// Runs on the given occurrences (1..5, 6 the last) of the given weekdays
// (0 Sunday .. 6 Saturday) in the given months; a month without a fifth
// one is passed over. -1 for any weekday outside 0..6 or occurrence
// outside 1..6.
struct QRLFC_EXPORT QRLSchedulerMonthlyDayOfWeekTrigger : public QRLSchedulerTrigger {
  std::set<int> weekdays;
  std::set<int> weeks;
  std::set<int> months;

  explicit QRLSchedulerMonthlyDayOfWeekTrigger(std::int64_t start = 0, std::int64_t end = -1);
  QRLSchedulerMonthlyDayOfWeekTrigger(const QRLSchedulerMonthlyDayOfWeekTrigger&);
  QRLSchedulerMonthlyDayOfWeekTrigger& operator=(const QRLSchedulerMonthlyDayOfWeekTrigger&);
  ~QRLSchedulerMonthlyDayOfWeekTrigger() override;

  int getNextRunTime(std::int64_t now, std::int64_t& next) const override;

  // Fails (-1) unless all three sets have at least one readable item.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSchedulerMonthlyDayOfWeekTrigger& t) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 283; }
    static constexpr int getTypeID() noexcept { return 298; }
    int operator()(QRLMessageIterator& it, const QRLSchedulerMonthlyDayOfWeekTrigger& t) const;
  };
};

// One task of the scheduler: its id, a payload, a description, a category,
// the triggers that say when it runs, a time (-1: none) and a disabled flag.
// Copies share the triggers.
struct QRLFC_EXPORT QRLScheduleTask {
  // Not mapped: carried for the caller.
  std::int64_t reserved;
  QRLGUID id;
  std::string data;
  std::string description;
  std::string category;
  std::vector<boost::shared_ptr<QRLSchedulerTrigger> > triggers;
  std::int64_t time;
  QRLOptionalProperty<bool> disabled;

  // A task with nothing optional: reserved 0, the null id, empty strings,
  // no triggers, time -1, disabled unset. Written, it gives no element.
  QRLScheduleTask();
  QRLScheduleTask(const QRLScheduleTask&);
  QRLScheduleTask& operator=(const QRLScheduleTask&);
  ~QRLScheduleTask();

  // Fails (-1) without 2093, without an item 2094 in it, or at the first
  // item that no kind reads (an unregistered stamp, the base's own, or a
  // failing kind Reader). The triggers read before stay appended; time
  // and disabled are then not read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLScheduleTask& t) const;
  };
  // Fails (-1) when the id cannot be written, or at the first trigger that
  // is null, of a kind without registration, or cannot be written; the
  // items before it stay written and no later one is. No triggers: no
  // 2093.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLScheduleTask& t) const;
  };
};

// The scheduler: the agent's scheduled tasks. Implemented by the agent's
// scheduler module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Tasks are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLSchedulerBase : public QRLFunctional {
 public:
  QRLSchedulerBase() = default;
  QRLSchedulerBase(const QRLSchedulerBase&) = default;
  QRLSchedulerBase& operator=(const QRLSchedulerBase&) = default;
  virtual ~QRLSchedulerBase();

  virtual int getTasks(std::vector<QRLScheduleTask>& tasks) = 0;
  // On 0 task holds its new id.
  virtual int addTask(QRLScheduleTask& task) = 0;
  virtual int updateTask(const QRLScheduleTask& task) = 0;
  virtual int removeTask(const QRLGUID& id) = 0;
};

}  // namespace QRL
