#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <set>
#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kStartTime = 1063;
constexpr int kEndTime = 1064;
constexpr int kCategory = 1264;
constexpr int kDisabled = 1705;
constexpr int kWeekdayItem = 1995;
constexpr int kTime = 2001;
constexpr int kData = 2092;
constexpr int kTriggers = 2093;
constexpr int kTriggerItem = 2094;
constexpr int kInterval = 2095;
constexpr int kWorkdays = 2096;
constexpr int kWeekend = 2097;
constexpr int kEveryNWeeks = 2098;
constexpr int kMonthDayItem = 2099;
constexpr int kMonthItem = 2100;
constexpr int kWeekItem = 2101;

constexpr std::int64_t kNoTime = -1;

typedef QRLReaderSimple<int, &QRLMessageIterator::getValue> IntReader;
typedef QRLWriterSimple<int, &QRLMessageIterator::putValue> IntWriter;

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
  if (it.getValueTime(t.startTime, kStartTime) != 0) return -1;
  if (it.getValueTime(t.endTime, kEndTime) != 0) t.endTime = kNoTime;
  return 0;
}

int QRLSchedulerTrigger::Writer::operator()(QRLMessageIterator& it,
                                            const QRLSchedulerTrigger& t) const {
  if (t.startTime < 0) return -1;
  if (it.putValueTime(t.startTime, kStartTime) != 0) return -1;
  if (t.endTime != kNoTime && it.putValueTime(t.endTime, kEndTime) != 0) return -1;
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

int QRLSchedulerOnceTrigger::getNextRunTime(std::int64_t, std::int64_t&) const { return -1; }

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

int QRLSchedulerDailyTrigger::getNextRunTime(std::int64_t, std::int64_t&) const { return -1; }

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

int QRLSchedulerWeeklyTrigger::getNextRunTime(std::int64_t, std::int64_t&) const { return -1; }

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

int QRLSchedulerMonthlyTrigger::getNextRunTime(std::int64_t, std::int64_t&) const { return -1; }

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

int QRLSchedulerMonthlyDayOfWeekTrigger::getNextRunTime(std::int64_t, std::int64_t&) const {
  return -1;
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
  it.getValue(t.category, kCategory);
  // No default kind: an item stamped with no kind's type fails.
  const QRLReaderDerivedList<int, QRLSchedulerTrigger> triggerList(kTriggerItem, true, false);
  if (it.getObject(t.triggers, triggerList, kTriggers) != 0) return -1;
  it.getValueTime(t.time, kTime);
  t.disabled.setIsSet(it.getValue(t.disabled.value(), kDisabled) == 0);
  return 0;
}

int QRLScheduleTask::Writer::operator()(QRLMessageIterator& it, const QRLScheduleTask& t) const {
  if (t.id.isValid() && it.putObject(t.id, kElemId) != 0) return -1;
  if (!t.data.empty()) it.putValueBase64(t.data, kData);
  if (!t.description.empty()) it.putValueBase64(t.description, kElemDescription);
  if (!t.category.empty()) it.putValue(t.category, kCategory);
  if (!t.triggers.empty()) {
    // Stops at a null entry or a failing item, writing no later one.
    const QRLWriterDerivedList<int, QRLSchedulerTrigger> triggerList(kTriggerItem);
    if (it.putObject(t.triggers, triggerList, kTriggers) != 0) return -1;
  }
  if (t.time != kNoTime) it.putValueTime(t.time, kTime);
  if (t.disabled.isSet()) it.putValue(t.disabled.get() ? 1 : 0, kDisabled);
  return 0;
}

}  // namespace QRL
