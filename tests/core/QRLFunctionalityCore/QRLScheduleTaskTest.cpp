#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLGUID;
using QRL::QRLSchedulerDailyTrigger;
using QRL::QRLSchedulerMonthlyDayOfWeekTrigger;
using QRL::QRLSchedulerMonthlyTrigger;
using QRL::QRLSchedulerOnceTrigger;
using QRL::QRLSchedulerTrigger;
using QRL::QRLSchedulerWeeklyTrigger;
using QRL::QRLScheduleTask;
using qrltest::childIds;
using qrltest::countChildren;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;
typedef boost::shared_ptr<QRLSchedulerTrigger> TriggerPtr;

const std::int64_t kStart = 1700000000;
const std::int64_t kEnd = 1800000000;

// The values of the int children with the id, in document order.
std::vector<int> itemValues(const QRL::QRLMessageIterator& it, int id) {
  std::vector<int> values;
  if (it.firstChild(id) != 0) return values;
  do {
    int v = 0;
    EXPECT_EQ(0, it.getValue(v, 0));
    values.push_back(v);
  } while (it.nextSibling(id) == 0);
  it.seekUp();
  return values;
}

std::vector<TriggerPtr> oneOfEachKind() {
  boost::shared_ptr<QRLSchedulerDailyTrigger> daily =
      boost::make_shared<QRLSchedulerDailyTrigger>(kStart, kEnd);
  daily->interval = 3;
  daily->workdays = true;
  boost::shared_ptr<QRLSchedulerWeeklyTrigger> weekly =
      boost::make_shared<QRLSchedulerWeeklyTrigger>(kStart);
  weekly->everyNWeeks = 2;
  weekly->weekdays = {1, 3, 5};
  boost::shared_ptr<QRLSchedulerMonthlyTrigger> monthly =
      boost::make_shared<QRLSchedulerMonthlyTrigger>(kStart, kEnd);
  monthly->monthDays = {1, 32};
  monthly->months = {1, 7};
  boost::shared_ptr<QRLSchedulerMonthlyDayOfWeekTrigger> byWeekday =
      boost::make_shared<QRLSchedulerMonthlyDayOfWeekTrigger>(kStart);
  byWeekday->weekdays = {0, 6};
  byWeekday->weeks = {2, 6};
  byWeekday->months = {12};
  return {boost::make_shared<QRLSchedulerOnceTrigger>(kStart), daily, weekly, monthly, byWeekday};
}

QRLScheduleTask sampleTask() {
  QRLScheduleTask t;
  EXPECT_EQ(0, t.id.fromString("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
  t.data = std::string("payload\0bytes", 13);
  t.description = "nightly backup";
  t.category = "backup";
  t.triggers = oneOfEachKind();
  t.time = 1690000000;
  t.disabled = true;
  return t;
}

// The dynamic type's name; "" for an empty pointer.
std::string kindOf(const TriggerPtr& p) {
  if (!p) return "";
  const QRLSchedulerTrigger& t = *p;
  return typeid(t).name();
}

template <class T>
const T& as(const TriggerPtr& p) {
  const T* t = dynamic_cast<const T*>(p.get());
  EXPECT_NE(nullptr, t) << typeid(T).name();
  static const T none;
  return t ? *t : none;
}

void expectSameTriggers(const std::vector<TriggerPtr>& a, const std::vector<TriggerPtr>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(b[i]);
    EXPECT_EQ(kindOf(a[i]), kindOf(b[i]));
    EXPECT_EQ(a[i]->startTime, b[i]->startTime);
    EXPECT_EQ(a[i]->endTime, b[i]->endTime);
  }
  const auto& daily = as<QRLSchedulerDailyTrigger>(b[1]);
  EXPECT_TRUE(daily.interval.isSet());
  EXPECT_EQ(3, daily.interval.get());
  EXPECT_TRUE(daily.workdays);
  EXPECT_FALSE(daily.weekend);
  const auto& weekly = as<QRLSchedulerWeeklyTrigger>(b[2]);
  EXPECT_EQ(2, weekly.everyNWeeks);
  EXPECT_EQ((std::set<int>{1, 3, 5}), weekly.weekdays);
  const auto& monthly = as<QRLSchedulerMonthlyTrigger>(b[3]);
  EXPECT_EQ((std::set<int>{1, 32}), monthly.monthDays);
  EXPECT_EQ((std::set<int>{1, 7}), monthly.months);
  const auto& byWeekday = as<QRLSchedulerMonthlyDayOfWeekTrigger>(b[4]);
  EXPECT_EQ((std::set<int>{0, 6}), byWeekday.weekdays);
  EXPECT_EQ((std::set<int>{2, 6}), byWeekday.weeks);
  EXPECT_EQ((std::set<int>{12}), byWeekday.months);
}

// ---------------------------------------------------------------------------
// Tasks

TEST(ScheduleTask, OneTriggerOfEachKindRoundTripsAsTheSameKinds) {
  const QRLScheduleTask t = sampleTask();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(t, 0));
  EXPECT_EQ("", m.it().curType()) << "a task carries no stamp";
  EXPECT_EQ((Ids{1010, 2092, 1496, 1264, 2093, 2001, 1705}), childIds(m.it()));

  ASSERT_EQ(0, m.it().seek(2093));
  EXPECT_EQ((Ids{2094, 2094, 2094, 2094, 2094}), childIds(m.it()));
  const int types[] = {299, 295, 296, 297, 298};
  ASSERT_EQ(0, m.it().firstChild(2094));
  for (int type : types) {
    EXPECT_EQ(QRL::QRLDefaultMap::typeKey(283, type), m.it().curType());
    m.it().nextSibling(2094);
  }
  m.it().seekRoot();

  QRLScheduleTask back;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(t.id, back.id);
  EXPECT_EQ(t.data, back.data);
  EXPECT_EQ(t.description, back.description);
  EXPECT_EQ(t.category, back.category);
  EXPECT_EQ(t.time, back.time);
  EXPECT_TRUE(back.disabled.isSet());
  EXPECT_TRUE(back.disabled.get());
  expectSameTriggers(t.triggers, back.triggers);
}

TEST(ScheduleTask, ANewTaskHasNothingOptionalAndWritesNothing) {
  const QRLScheduleTask t;
  EXPECT_EQ(0, t.reserved);
  EXPECT_FALSE(t.id.isValid());
  EXPECT_TRUE(t.data.empty() && t.description.empty() && t.category.empty());
  EXPECT_TRUE(t.triggers.empty());
  EXPECT_EQ(-1, t.time);
  EXPECT_FALSE(t.disabled.isSet());
  Msg m;
  ASSERT_EQ(0, m.it().putObject(t, 0));
  EXPECT_EQ(Ids{}, childIds(m.it()));
  // Without a trigger list it cannot be read back.
  QRLScheduleTask back;
  EXPECT_EQ(-1, m.it().getObject(back, 0));
}

TEST(ScheduleTask, DisabledIsWrittenAsZeroOrOne) {
  for (bool disabled : {false, true}) {
    QRLScheduleTask t;
    t.triggers = {boost::make_shared<QRLSchedulerOnceTrigger>(kStart)};
    t.disabled = disabled;
    Msg m;
    ASSERT_EQ(0, m.it().putObject(t, 0));
    int v = -1;
    ASSERT_EQ(0, m.it().getValue(v, 1705));
    EXPECT_EQ(disabled ? 1 : 0, v);
    QRLScheduleTask back;
    back.disabled = !disabled;
    ASSERT_EQ(0, m.it().getObject(back, 0));
    EXPECT_TRUE(back.disabled.isSet());
    EXPECT_EQ(disabled, back.disabled.get());
  }
  // An absent 1705 unsets it.
  QRLScheduleTask t;
  t.triggers = {boost::make_shared<QRLSchedulerOnceTrigger>(kStart)};
  Msg m;
  ASSERT_EQ(0, m.it().putObject(t, 0));
  QRLScheduleTask back;
  back.disabled = true;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_FALSE(back.disabled.isSet());
}

// A trigger that cannot be written ends the list: the task fails and no
// later trigger is written; nothing crashes on a null entry.
TEST(ScheduleTask, AnUnwritableTriggerStopsTheList) {
  struct Case {
    const char* name;
    TriggerPtr bad;
    int itemsLeft;  // items under 2093 afterwards
  };
  const Case cases[] = {
      {"null entry", TriggerPtr(), 1},
      // Written as far as its stamp: the item stays, empty of fields.
      {"negative start", boost::make_shared<QRLSchedulerOnceTrigger>(-1), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRLScheduleTask t = sampleTask();
    t.triggers = {boost::make_shared<QRLSchedulerOnceTrigger>(kStart), c.bad,
                  boost::make_shared<QRLSchedulerOnceTrigger>(kStart + 1)};
    Msg m;
    EXPECT_EQ(-1, m.it().putObject(t, 0));
    EXPECT_EQ(0, countChildren(m.it(), 2001)) << "nothing after the triggers";
    EXPECT_EQ(0, countChildren(m.it(), 1705));
    ASSERT_EQ(0, m.it().seek(2093));
    EXPECT_EQ(c.itemsLeft, countChildren(m.it(), 2094));
  }
}

// A trigger class no kind registered cannot be written.
struct UnregisteredTrigger : QRLSchedulerTrigger {
  UnregisteredTrigger() : QRLSchedulerTrigger(kStart, -1) {}
  int getNextRunTime(std::int64_t, std::int64_t&) const override { return -1; }
};

TEST(ScheduleTask, AnUnregisteredKindCannotBeWritten) {
  QRLScheduleTask t;
  t.triggers = {boost::make_shared<UnregisteredTrigger>()};
  Msg m;
  EXPECT_EQ(-1, m.it().putObject(t, 0));
}

// An item that no kind reads fails the task: the triggers before it stay,
// the failing one is not kept, time and disabled are not read.
TEST(ScheduleTask, AnUnreadableItemFailsTheTask) {
  struct Case {
    const char* name;
    int nsId;
    int typeId;
    bool withStart;
  };
  const Case cases[] = {
      {"the base's own stamp", 292, 294, true},
      {"an unregistered stamp", 283, 293, true},
      {"no stamp", 0, 0, true},
      {"a kind without its start", 283, 299, false},
  };
  // One item under 2093, stamped when nsId is not 0.
  const auto addItem = [](QRL::QRLMessageIterator& it, int nsId, int typeId, bool withStart) {
    ASSERT_EQ(0, it.newChild(2094));
    if (nsId != 0) {
      ASSERT_EQ(0, it.setComplexType(nsId, typeId));
    }
    if (withStart) {
      ASSERT_EQ(0, it.putValueTime(kStart, 1063));
    }
    ASSERT_EQ(0, it.seekUp());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    QRL::QRLMessageIterator& it = m.it();
    ASSERT_EQ(0, it.newChild(2093));
    addItem(it, 283, 299, true);
    addItem(it, c.nsId, c.typeId, c.withStart);
    ASSERT_EQ(0, it.seekUp());
    ASSERT_EQ(0, it.putValueTime(123, 2001));
    ASSERT_EQ(0, it.putValue(1, 1705));

    QRLScheduleTask back;
    EXPECT_EQ(-1, it.getObject(back, 0));
    ASSERT_EQ(1u, back.triggers.size());
    EXPECT_EQ(typeid(QRLSchedulerOnceTrigger).name(), kindOf(back.triggers[0]));
    EXPECT_EQ(-1, back.time);
    EXPECT_FALSE(back.disabled.isSet());
  }
}

TEST(ScheduleTask, ReadingNeedsAListWithItemsAndAppends) {
  Msg noItems;
  ASSERT_EQ(0, noItems.it().putChild(2093));
  QRLScheduleTask back;
  EXPECT_EQ(-1, noItems.it().getObject(back, 0));

  Msg m;
  ASSERT_EQ(0, m.it().putObject(sampleTask(), 0));
  back.triggers = {boost::make_shared<QRLSchedulerOnceTrigger>(1)};
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(6u, back.triggers.size()) << "read triggers are appended";
  EXPECT_EQ(1, back.triggers[0]->startTime);
}

// ---------------------------------------------------------------------------
// Triggers

TEST(SchedulerTrigger, StartIsRequiredAndTheEndOptional) {
  const QRLSchedulerOnceTrigger unbounded(kStart);
  Msg m;
  ASSERT_EQ(0, m.it().putObject(unbounded, 0));
  EXPECT_EQ(Ids{1063}, childIds(m.it())) << "no end time, no 1064";
  QRLSchedulerOnceTrigger back(1, 2);
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_EQ(kStart, back.startTime);
  EXPECT_EQ(-1, back.endTime);

  const QRLSchedulerOnceTrigger bounded(kStart, kEnd);
  Msg b;
  ASSERT_EQ(0, b.it().putObject(bounded, 0));
  EXPECT_EQ((Ids{1063, 1064}), childIds(b.it()));

  for (std::int64_t start : {std::int64_t(-1), std::int64_t(-2)}) {
    const QRLSchedulerDailyTrigger negative(start, kEnd);
    Msg n;
    EXPECT_EQ(-1, n.it().putObject(negative, 0));
    EXPECT_EQ(0, countChildren(n.it(), 1063));
    EXPECT_EQ(0, countChildren(n.it(), 1064));
  }

  Msg noStart;
  ASSERT_EQ(0, noStart.it().putValueTime(kEnd, 1064));
  EXPECT_EQ(-1, noStart.it().getObject(back, 0));
}

TEST(SchedulerTrigger, NewTriggersRunFromZeroWithoutEnd) {
  const QRLSchedulerOnceTrigger once;
  const QRLSchedulerDailyTrigger daily;
  const QRLSchedulerWeeklyTrigger weekly;
  const QRLSchedulerMonthlyTrigger monthly;
  const QRLSchedulerMonthlyDayOfWeekTrigger byWeekday;
  for (const QRLSchedulerTrigger* t :
       std::vector<const QRLSchedulerTrigger*>{&once, &daily, &weekly, &monthly, &byWeekday}) {
    EXPECT_EQ(0, t->startTime);
    EXPECT_EQ(-1, t->endTime);
  }
  EXPECT_EQ(1, weekly.everyNWeeks);
  EXPECT_FALSE(daily.interval.isSet());
  EXPECT_FALSE(daily.workdays || daily.weekend);
}

TEST(SchedulerTrigger, DailyWithOnlyTheWeekendFlag) {
  QRLSchedulerDailyTrigger d(kStart);
  d.weekend = true;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(d, 0));
  EXPECT_EQ((Ids{1063, 2097}), childIds(m.it()));
  QRLSchedulerDailyTrigger back;
  back.interval = 4;
  back.workdays = true;
  ASSERT_EQ(0, m.it().getObject(back, 0));
  EXPECT_FALSE(back.interval.isSet());
  EXPECT_FALSE(back.workdays);
  EXPECT_TRUE(back.weekend);
}

TEST(SchedulerTrigger, SetsAreItemsInAscendingOrder) {
  QRLSchedulerWeeklyTrigger w(kStart);
  w.weekdays = {5, 1, 3};
  Msg m;
  ASSERT_EQ(0, m.it().putObject(w, 0));
  EXPECT_EQ((Ids{1063, 2098, 1995, 1995, 1995}), childIds(m.it()));
  EXPECT_EQ((std::vector<int>{1, 3, 5}), itemValues(m.it(), 1995));

  QRLSchedulerMonthlyDayOfWeekTrigger d(kStart);
  d.weekdays = {2};
  d.weeks = {6, 1};
  d.months = {3};
  Msg md;
  ASSERT_EQ(0, md.it().putObject(d, 0));
  EXPECT_EQ((Ids{1063, 1995, 2101, 2101, 2100}), childIds(md.it()));
}

// The readers of the set kinds need every set and every item readable.
TEST(SchedulerTrigger, SetReadersFailOnMissingOrBadItems) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*> > items;
    int weeklyResult;
    int monthlyResult;
  };
  const Case cases[] = {
      {"complete", {{2098, "1"}, {1995, "1"}, {2099, "15"}, {2100, "2"}}, 0, 0},
      {"months without days", {{2098, "1"}, {1995, "1"}, {2100, "2"}}, 0, -1},
      {"days without months", {{2098, "1"}, {1995, "1"}, {2099, "15"}}, 0, -1},
      {"no cadence", {{1995, "1"}, {2099, "15"}, {2100, "2"}}, -1, 0},
      {"no weekday", {{2098, "1"}, {2099, "15"}, {2100, "2"}}, -1, 0},
      {"a bad item", {{2098, "1"}, {1995, "x"}, {2099, "x"}, {2100, "2"}}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    ASSERT_EQ(0, m.it().putValueTime(kStart, 1063));
    for (const auto& item : c.items) ASSERT_EQ(0, m.it().putValue(item.second, item.first));
    QRLSchedulerWeeklyTrigger weekly;
    EXPECT_EQ(c.weeklyResult, m.it().getObject(weekly, 0));
    QRLSchedulerMonthlyTrigger monthly;
    EXPECT_EQ(c.monthlyResult, m.it().getObject(monthly, 0));
  }
  // An empty set is written without items and so does not read back.
  QRLSchedulerWeeklyTrigger empty(kStart);
  Msg m;
  ASSERT_EQ(0, m.it().putObject(empty, 0));
  EXPECT_EQ((Ids{1063, 2098}), childIds(m.it()));
  QRLSchedulerWeeklyTrigger back;
  EXPECT_EQ(-1, m.it().getObject(back, 0));
}

TEST(SchedulerTrigger, CopiesCarryEveryField) {
  const std::vector<TriggerPtr> kinds = oneOfEachKind();
  const QRLSchedulerWeeklyTrigger& weekly = as<QRLSchedulerWeeklyTrigger>(kinds[2]);
  QRLSchedulerWeeklyTrigger copy(weekly);
  EXPECT_EQ(weekly.weekdays, copy.weekdays);
  EXPECT_EQ(2, copy.everyNWeeks);
  QRLSchedulerMonthlyDayOfWeekTrigger assigned;
  assigned = as<QRLSchedulerMonthlyDayOfWeekTrigger>(kinds[4]);
  EXPECT_EQ((std::set<int>{2, 6}), assigned.weeks);
  EXPECT_EQ(kStart, assigned.startTime);
}

}  // namespace
