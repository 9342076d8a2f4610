// Time intervals (offsets, zone-free ends, shifts at the 32- and 64-bit
// limits, the two elements), counter statistics in both kinds, monitor data
// read through a vocabulary map, and class lists.

#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLPerfData.h>
#include <QRLFunctionalityCore/QRLVoc.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "QRLVocTestSupport.h"
#include "QRLWireIds.h"

using QRL::QRLMessageIterator;
using QRL::QRLMonitorData;
using QRL::QRLPerfClassList;
using QRL::QRLPerfMonClassListReader;
using QRL::QRLPerfMonClassListWriter;
using QRL::QRLPerfStat;
using QRL::QRLTimeInterval;
using QRL::QRLVocMap;
using QRL::ScopedLogCapture;
using qrltest::childIds;
using qrltest::parameter;
using qrltest::TestMessage;

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

using namespace qrltest::wire;
constexpr int kInterval = 1086;
constexpr int kStats = qrltest::wire::kValue;  // the statistics node

// The texts of the records logged at this level.
std::vector<std::string> logged(const ScopedLogCapture& capture, int level) {
  // Records keep their logging order, and the callers compare the whole vector, so an extra line
  // at the level fails a test just as a missing one does.
  std::vector<std::string> texts;
  for (const QRL::LogRecord& r : capture.records()) {
    if (r.level == level) texts.push_back(r.text);
  }
  return texts;
}

// Whether the cursor stands on a node with this element id.
bool standsOn(const QRLMessageIterator& it, int id) {
  return it.curName() == QRL::QRLDefaultMap::findElemID(id);
}

// ---------------------------------------------------------------------------
// QRLTimeInterval

TEST(TimeInterval, OffsetOfZone) {
  // The zone is read as signed decimal hhmm, and the offset is in seconds. 545 is 5 h 45 min: 5 *
  // 3600 + 45 * 60 = 20700. For -45 the hours are 0 and the minutes -45, giving -2700. Minutes
  // above 59 are not rejected: 199 is 1 h 99 min, so 3600 + 5940 = 9540.
  const struct {
    int zone;
    int offset;
  } cases[] = {
      {0, 0},
      {130, 5400},
      {-130, -5400},
      {545, 20700},
      {-45, -2700},
      {199, 9540},
      {-500, -18000},
      // Far beyond any real zone (as a message may carry): wraps in 32 bits.
      {INT_MAX, 1092},
      {INT_MIN, -1152},
  };
  // INT_MAX splits into 21474836 hours and 47 minutes, which makes 77309412420 seconds. Taking
  // away 18 * 2^32 = 77309411328 leaves the 1092 in the table. INT_MIN ends in 48 minutes instead
  // and gives -1152 the same way.
  for (const auto& c : cases) {
    EXPECT_EQ(c.offset, QRLTimeInterval(0, 0, c.zone).getOffset()) << c.zone;
  }
}

// The stored ends include the zone's offset. The setters add it and the getters subtract it, both
// using the zone held at the time of the call.
TEST(TimeInterval, ZoneFreeEndsApplyTheOffsetAndFollowTheZone) {
  QRLTimeInterval i;
  // The zone has to be set before the ends. Zone 100 is one hour, so setStartTime(1000) stores
  // 1000 + 3600 = 4600.
  i.setZone(100);
  i.setStartTime(1000);
  i.setEndTime(2000);
  EXPECT_EQ(4600, i.startTime);
  EXPECT_EQ(5600, i.endTime);
  EXPECT_EQ(1000, i.getStartTime());
  EXPECT_EQ(2000, i.getEndTime());
  EXPECT_EQ(1000, i.getInterval());

  i.setZone(0);
  EXPECT_EQ(4600, i.getStartTime()) << "the stored ends stay; the zone-free ones move";
  EXPECT_EQ(5600, i.getEndTime());
  EXPECT_EQ(0, i.getZone());
  // A negative zone has a negative offset, here -5400, so subtracting it moves the zone-free start
  // up from 4600 to 10000.
  i.setZone(-130);
  EXPECT_EQ(-130, i.getZone());
  EXPECT_EQ(4600 + 5400, i.getStartTime());

  // Stored ends at the 64-bit limits, as a message may carry: the
  // conversions wrap around rather than overflow.
  QRLTimeInterval far(kInt64Min, kInt64Max, 100);
  // INT64_MIN - 3600 wraps: the first step down lands on INT64_MAX and the other 3599 count down
  // from there. The interval is INT64_MAX - INT64_MIN = 2^64 - 1, which reads as -1.
  EXPECT_EQ(kInt64Max - 3599, far.getStartTime());
  EXPECT_EQ(-1, far.getInterval());
  far.setEndTime(kInt64Max);
  // Adding 3600 to INT64_MAX wraps to INT64_MIN + 3599. The getter wraps back by the same amount,
  // so the zone-free value survives even though the stored one has changed sign.
  EXPECT_EQ(kInt64Min + 3599, far.endTime);
  EXPECT_EQ(kInt64Max, far.getEndTime());
}

// setStart writes the raw value to both ends. With zone 200, setStartTime(50) would have stored 50
// + 7200 instead.
TEST(TimeInterval, SetStartMakesAnEmptySpanWithoutOffset) {
  QRLTimeInterval i(1, 9, 200);
  i.setStart(50);
  EXPECT_EQ(50, i.startTime);
  EXPECT_EQ(50, i.endTime);
  EXPECT_EQ(0, i.getInterval());
}

// A step moves both ends or neither. A delta of zero or more tests only the end against INT_MAX,
// and a negative delta tests only the start against INT_MIN; the other end may leave the 32-bit
// range. A refusal returns -1 and leaves the interval as it was. Refusals at the 32-bit limits log
// a level-1 line, while those at the 64-bit limits log nothing at that level.
TEST(TimeInterval, IncrementAtTheLimits) {
  const char kMaxText[] = "[QRL::QRLTimeInterval::increment] INT_MAX oberflow";
  const char kMinText[] = "[QRL::QRLTimeInterval::increment] INT_MIN oberflow";
  const struct {
    const char* what;
    std::int64_t start, end;
    int delta;
    int result;
    std::int64_t newStart, newEnd;  // equal to start, end when refused
    const char* log;                // the level-1 line, or null
  } cases[] = {
      {"zero at the open end", 0, INT_MAX, 0, 0, 0, INT_MAX, nullptr},
      {"one past the open end", 0, INT_MAX, 1, -1, 0, INT_MAX, kMaxText},
      {"forward within range", 10, 20, 5, 0, 15, 25, nullptr},
      {"forward tests the end only", INT_MAX, 0, 1, 0, INT_MAX + 1LL, 1, nullptr},
      {"back below INT_MIN", INT_MIN, 0, -1, -1, INT_MIN, 0, kMinText},
      {"back by INT_MIN from 0", 0, 10, INT_MIN, 0, INT_MIN, 10LL + INT_MIN, nullptr},
      {"back tests the start only", 0, INT_MIN, -1, 0, -1, INT_MIN - 1LL, nullptr},
      {"end beyond 32 bits, zero", 0, 1LL << 40, 0, -1, 0, 1LL << 40, kMaxText},
      {"end beyond 32 bits, forward", 0, 1LL << 40, 7, -1, 0, 1LL << 40, kMaxText},
      {"start would pass the 64-bit limit", kInt64Max, 0, 1, -1, kInt64Max, 0, nullptr},
      {"end would pass the 64-bit limit", 0, kInt64Min, -1, -1, 0, kInt64Min, nullptr},
  };
  // The limits are sharp. From start 0, a delta of INT_MIN lands exactly on INT_MIN and is
  // accepted; from INT_MIN, a delta of -1 is refused. An end of 2^40 is already past INT_MAX, so
  // even a delta of zero fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case keeps the lines of an earlier refusal out of this one's
    // comparison.
    const ScopedLogCapture capture;
    // Zone 130 must come through unchanged and plays no part in the test of the limits: end
    // INT_MAX is refused for delta 1, although its zone-free value is 5400 lower.
    QRLTimeInterval i(c.start, c.end, 130);
    EXPECT_EQ(c.result, i.increment(c.delta));
    EXPECT_EQ(c.newStart, i.startTime);
    EXPECT_EQ(c.newEnd, i.endTime);
    EXPECT_EQ(130, i.zone);
    const std::vector<std::string> errors = logged(capture, 1);
    if (c.log == nullptr) {
      EXPECT_TRUE(errors.empty());
    } else {
      EXPECT_EQ(std::vector<std::string>{c.log}, errors);
    }
  }
}

// An empty span is widened to one unit by moving the end up, as 5..5 becomes 5..6. If the end is
// INT_MAX or INT64_MAX, the start moves down instead. Spans whose ends differ are left alone, even
// reversed ones such as 9..3.
TEST(TimeInterval, SetNotNullIntervalWidensOnlyEmptySpans) {
  const struct {
    std::int64_t start, end, newStart, newEnd;
  } cases[] = {
      {5, 5, 5, 6},
      {INT_MAX, INT_MAX, INT_MAX - 1LL, INT_MAX},  // an open end stays
      {3, 9, 3, 9},
      {9, 3, 9, 3},
      {kInt64Max, kInt64Max, kInt64Max - 1, kInt64Max},  // cannot move up
      {kInt64Min, kInt64Min, kInt64Min, kInt64Min + 1},
  };
  for (const auto& c : cases) {
    QRLTimeInterval i(c.start, c.end, 0);
    i.setNotNullInterval();
    EXPECT_EQ(c.newStart, i.startTime) << c.start << ", " << c.end;
    EXPECT_EQ(c.newEnd, i.endTime) << c.start << ", " << c.end;
  }
}

// Bit 1 of the mask writes the start and bit 2 the end. The writer returns 0 even for mask 0, when
// it adds no element, but the reader needs both elements, so only mask 3 can be read back.
TEST(TimeInterval, WriterMaskChoosesTheElements) {
  const struct {
    int mask;
    std::vector<int> children;
    int readResult;
  } cases[] = {
      {0, {}, -1},
      {1, {kStart}, -1},
      {2, {kEnd}, -1},
      {3, {kStart, kEnd}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    TestMessage m;
    const QRLTimeInterval written(10, 20, 130);
    EXPECT_EQ(0, QRLTimeInterval::Writer(c.mask)(m.it(), written));
    EXPECT_EQ(c.children, childIds(m.it()));
    QRLTimeInterval back;
    EXPECT_EQ(c.readResult, QRLTimeInterval::Reader()(m.it(), back));
  }
}

// Each end carries its own zone on the wire, but the interval has just one. The end is read after
// the start, so its -230 replaces the start's 100.
TEST(TimeInterval, ReaderTakesTheZoneOfTheEndAndTracesLow32Bits) {
  TestMessage m;
  // The low 32 bits of 2^32 + 5 are 5, and those of 2^32 - 1 are all ones, which is -1 as a signed
  // int. Only the trace line is cut down this way; the fields keep all 64 bits.
  const std::int64_t start = (1LL << 32) + 5;
  const std::int64_t end = (1LL << 32) - 1;
  ASSERT_EQ(0, m.it().putValueTimeZone(start, 100, kStart));
  ASSERT_EQ(0, m.it().putValueTimeZone(end, -230, kEnd));
  const ScopedLogCapture capture;
  QRLTimeInterval i;
  ASSERT_EQ(0, QRLTimeInterval::Reader()(m.it(), i));
  EXPECT_EQ(start, i.startTime);
  EXPECT_EQ(end, i.endTime);
  EXPECT_EQ(-230, i.zone);
  EXPECT_EQ(std::vector<std::string>{"[QRL::QRLTimeInterval::Reader::operator ()] data.startTime: "
                                     "5, data.endTime: -1, data.zone: -230"},
            logged(capture, 4));
}

// The reader stores as it goes and does not roll back. After a -1 the object may be a mix: here
// the start and zone are from the message and the end is still the 2 it had before.
TEST(TimeInterval, ReaderFailingAtTheEndKeepsWhatTheStartGave) {
  TestMessage m;
  ASSERT_EQ(0, m.it().putValueTimeZone(77, 545, kStart));
  ASSERT_EQ(0, m.it().putValue("not a time", kEnd));
  QRLTimeInterval i(1, 2, 3);
  EXPECT_EQ(-1, QRLTimeInterval::Reader()(m.it(), i));
  EXPECT_EQ(77, i.startTime);
  EXPECT_EQ(545, i.zone);
  EXPECT_EQ(2, i.endTime);
}

TEST(TimeInterval, RoundTripUnderAnElementStampsItsType) {
  TestMessage m;
  const QRLTimeInterval written(-1234567890123LL, 1LL << 40, -930);
  ASSERT_EQ(0, m.it().putObject(written, kInterval));
  ASSERT_EQ(0, m.it().putObject(written, kInterval)) << "a second write replaces the first";
  EXPECT_EQ(1, qrltest::countChildren(m.it(), kInterval));
  // seek moves the cursor onto the interval so that its type can be read. The seekUp below has to
  // undo this, because getObject looks for kInterval under the node the cursor is on.
  ASSERT_EQ(0, m.it().seek(kInterval));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 130), m.it().curType());
  ASSERT_EQ(0, m.it().seekUp());

  QRLTimeInterval back;
  ASSERT_EQ(0, m.it().getObject(back, kInterval));
  EXPECT_EQ(written.startTime, back.startTime);
  EXPECT_EQ(written.endTime, back.endTime);
  EXPECT_EQ(written.zone, back.zone);
  // The id 4242 was not written to this message, so getObject has to report the failure.
  QRLTimeInterval missing(1, 2, 3);
  EXPECT_EQ(-1, m.it().getObject(missing, 4242));
}

// ---------------------------------------------------------------------------
// QRLPerfStat

constexpr int kStatIds[] = {1060, 1061, 1062, 1065};

// A statistics node under the cursor's node with one text per element of
// kStatIds (null: element left out); the cursor stands on it.
void statNode(QRLMessageIterator& it, const std::vector<const char*>& texts) {
  ASSERT_EQ(0, it.newChild(kStats));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != nullptr) {
      ASSERT_EQ(0, it.putValue(texts[i], kStatIds[i]));
    }
  }
}

// These texts parse both as integers and as doubles, whereas the ones in kDoubleTexts parse only
// as doubles. The last one is 2^42, which would not fit in 32 bits.
const std::vector<const char*> kIntTexts = {"11", "-22", "33", "4398046511104"};
const std::vector<const char*> kDoubleTexts = {"0.5", "-1.5", "2.5", "1e300"};

// Mode 0 reads doubles, and the other modes tried here, the default -1 included, read integers.
// The kind comes from the mode and not from the text, so double texts read in an integer mode
// fail.
TEST(PerfStat, ReaderModeChoosesTheKind) {
  const std::vector<std::int64_t> ints = {4398046511104, 11, 33, -22};  // slot order
  const std::vector<double> intsAsDoubles = {4398046511104.0, 11.0, 33.0, -22.0};
  const std::vector<double> doubles = {1e300, 0.5, 2.5, -1.5};
  const struct {
    const char* what;
    int mode;
    const std::vector<const char*>* node;
    int result;
    bool isInteger;
  } cases[] = {
      {"default mode, integers", -1, &kIntTexts, 0, true},
      {"mode 1, integers", 1, &kIntTexts, 0, true},
      {"any other mode, integers", 7, &kIntTexts, 0, true},
      {"mode 0, integers", 0, &kIntTexts, 0, false},
      {"mode 0, doubles", 0, &kDoubleTexts, 0, false},
      {"default mode, doubles", -1, &kDoubleTexts, -1, true},
      {"mode 1, doubles", 1, &kDoubleTexts, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMessage m;
    statNode(m.it(), *c.node);
    QRLPerfStat stat;
    // Starting from the opposite kind shows that the reader sets isInteger itself, which it does
    // even when it then fails to read the values.
    stat.isInteger = !c.isInteger;
    EXPECT_EQ(c.result, QRLPerfStat::Reader(c.mode)(m.it(), stat));
    EXPECT_EQ(c.isInteger, stat.isInteger);
    for (int slot = 0; slot < 4; ++slot) {
      if (c.result != 0) {
        EXPECT_EQ(0, stat.getInt(slot)) << "an unreadable element leaves its slot";
      } else if (c.isInteger) {
        EXPECT_EQ(ints[slot], stat.getInt(slot));
      } else {
        // The node's address tells which texts were written: the integer texts read in mode 0 have
        // to come back as the same numbers in double form.
        EXPECT_EQ(c.node == &kIntTexts ? intsAsDoubles[slot] : doubles[slot], stat.getDouble(slot));
      }
    }
  }
}

// A missing 1062 makes the result -1 but does not end the reading: 1065 after it is still filled,
// and 1062 keeps the -9 set beforehand.
TEST(PerfStat, ReaderReadsTheOthersPastAMissingElement) {
  TestMessage m;
  statNode(m.it(), {"1", "2", nullptr, "4"});
  QRLPerfStat stat;
  stat.value1062.setInt(-9);
  EXPECT_EQ(-1, QRLPerfStat::Reader()(m.it(), stat));
  EXPECT_EQ(1, stat.value1060.getInt());
  EXPECT_EQ(2, stat.value1061.getInt());
  EXPECT_EQ(-9, stat.value1062.getInt());
  EXPECT_EQ(4, stat.value1065.getInt());
  // An index outside 0 to 3 yields zero and not an error, so a caller cannot tell it from a stored
  // zero.
  EXPECT_EQ(0, stat.getInt(4)) << "no such slot";
  EXPECT_EQ(0.0, stat.getDouble(-1));
}

// Mode -1 follows the object's isInteger, mode 1 writes integers, and the other modes tried, 0 and
// 5, write doubles. Unknown modes thus go the other way than in the reader, where mode 7 means
// integers.
TEST(PerfStat, WriterModeAndKindChooseTheForm) {
  QRLPerfStat integers;
  integers.value1060.setInt(3);
  // Small negative integers are NaNs as doubles, which the text form does
  // not carry bit for bit.
  integers.value1061.setInt(4);
  integers.value1062.setInt(5);
  integers.value1065.setInt(1LL << 40);
  QRLPerfStat doubles;
  doubles.isInteger = false;
  doubles.value1060.setDouble(1.5);
  doubles.value1061.setDouble(-2.25);
  doubles.value1062.setDouble(1e300);
  doubles.value1065.setDouble(0.1);

  const struct {
    int mode;
    bool isInteger;
    bool writesIntegers;
  } cases[] = {
      {-1, true, true}, {-1, false, false}, {1, true, true},  {1, false, true},
      {0, true, false}, {0, false, false},  {5, true, false}, {5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", isInteger " << c.isInteger);
    const QRLPerfStat& stat = c.isInteger ? integers : doubles;
    TestMessage m;
    EXPECT_EQ(0, QRLPerfStat::Writer(c.mode)(m.it(), stat));
    EXPECT_EQ(std::vector<int>({1060, 1061, 1062, 1065}), childIds(m.it()));
    const QRL::QRLPerfStatValue* slots[] = {&stat.value1060, &stat.value1061, &stat.value1062,
                                            &stat.value1065};
    for (int i = 0; i < 4; ++i) {
      std::int64_t asInt = 0;
      // Which form was written is found by parsing: the texts written as doubles must not be
      // readable as a long long.
      const bool intForm = m.it().getValueLongLong(asInt, kStatIds[i]) == 0;
      EXPECT_EQ(c.writesIntegers, intForm) << kStatIds[i];
      if (c.writesIntegers) {
        // A form that differs from the object's kind reinterprets the slot and does not convert
        // it. The double 1.5 written in mode 1 comes out as 4609434218613702656, its bit pattern
        // 0x3FF8000000000000.
        EXPECT_EQ(slots[i]->getInt(), asInt) << "the slot's bits as an integer";
      } else {
        double asDouble = 0;
        ASSERT_EQ(0, m.it().getValueDouble(asDouble, kStatIds[i]));
        const double expected = slots[i]->getDouble();
        // Comparing bytes is stricter than ==, which would treat 0.0 and -0.0 as equal.
        EXPECT_EQ(0, std::memcmp(&expected, &asDouble, sizeof asDouble)) << kStatIds[i];
      }
    }
  }
}

// ---------------------------------------------------------------------------
// QRLMonitorData

// A monitor-data node, item by item. A null name leaves its 1026 out; a
// null statistics text leaves the counter's 1018 out.
struct CounterItem {
  const char* name;
  // The default "7" parses as an integer and as a double, so a counter built with it can be read
  // as either kind.
  const char* stat = "7";  // every statistic of the counter
};
struct InstanceItem {
  const char* name;
  std::vector<CounterItem> counters;
};
struct ClassItem {
  const char* name;
  std::vector<InstanceItem> instances;
};

const QRL::QRLEID kSomeEnv(QRL::QRLGUID(0x1234, 0x5678));

// A null name is skipped without an error, which lets the tests build nodes that lack the element.
void putName(QRLMessageIterator& it, const char* name) {
  if (name != nullptr) {
    ASSERT_EQ(0, it.putValue(name, kName));
  }
}

// Writes the node as a root child kRecord and leaves the cursor on it.
void monitorNode(QRLMessageIterator& it, const std::vector<ClassItem>& classes, bool eid = true,
                 bool interval = true) {
  ASSERT_EQ(0, it.newChild(kRecord));
  if (eid) {
    ASSERT_EQ(0, it.putObject(kSomeEnv, kEid));
  }
  if (interval) {
    ASSERT_EQ(0, it.putObject(QRLTimeInterval(100, 200, 0), kInterval));
  }
  for (const ClassItem& c : classes) {
    ASSERT_EQ(0, it.newChild(kClass));
    putName(it, c.name);
    for (const InstanceItem& i : c.instances) {
      ASSERT_EQ(0, it.newChild(kInstance));
      putName(it, i.name);
      for (const CounterItem& k : i.counters) {
        ASSERT_EQ(0, it.newChild(kCounter));
        putName(it, k.name);
        if (k.stat != nullptr) {
          statNode(it, {k.stat, k.stat, k.stat, k.stat});
          ASSERT_EQ(0, it.seekUp());
        }
        ASSERT_EQ(0, it.seekUp());
      }
      ASSERT_EQ(0, it.seekUp());
    }
    ASSERT_EQ(0, it.seekUp());
  }
}

// A map with one vocabulary "perf" of these counters: "load" as doubles,
// "count" as integers, "plain" without a value type.
boost::shared_ptr<QRLVocMap> counterVocabulary() {
  QRL::QRLMessage* msg = QRL::QRLMsgFactory::createNew();
  qrltest::addMapItem(msg, "perf", "1",
                      {parameter("load", {}, 0), parameter("count", {}, 1), parameter("plain")});
  return boost::shared_ptr<QRLVocMap>(new QRLVocMap(msg));
}

// Which counters of class "cpu", instance "0" were read, each with whether
// it holds integers.
std::map<std::string, bool> kinds(const QRLMonitorData& data) {
  std::map<std::string, bool> result;
  // The lookups use find because data is const and operator[] would add entries. A missing class,
  // a missing instance and an instance without counters all give an empty result.
  const auto c = data.values.find("cpu");
  if (c == data.values.end()) return result;
  const auto i = c->second.find("0");
  if (i == c->second.end()) return result;
  for (const auto& k : i->second) result[k.first] = k.second.isInteger;
  return result;
}

// Only a value type of 0 in the map turns a counter into doubles. A counter with no value type,
// one the map does not know, and reading with no map at all each fall back to integers, and none
// of these is an error.
TEST(MonitorData, VocabularyValueTypeChoosesTheKindPerCounter) {
  const std::vector<ClassItem> node = {
      {"cpu", {{"0", {{"load"}, {"count"}, {"plain"}, {"unknown"}}}}}};
  const std::map<std::string, bool> withMap = {
      {"load", false}, {"count", true}, {"plain", true}, {"unknown", true}};
  const std::map<std::string, bool> withoutMap = {
      {"load", true}, {"count", true}, {"plain", true}, {"unknown", true}};
  const struct {
    const char* what;
    boost::shared_ptr<QRLVocMap> map;
    const std::map<std::string, bool>* expected;
  } cases[] = {
      {"through the map", counterVocabulary(), &withMap},
      {"without a map", {}, &withoutMap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMessage m;
    monitorNode(m.it(), node);
    QRLMonitorData data;
    EXPECT_EQ(0, QRLMonitorData::Reader(c.map)(m.it(), data));
    EXPECT_TRUE(standsOn(m.it(), kRecord));
    EXPECT_EQ(*c.expected, kinds(data));
    // operator[] adds a default entry for a missing key, so these lookups prove something only
    // because the comparison of kinds above has shown that the counters are there.
    const QRLPerfStat& load = data.values["cpu"]["0"]["load"];
    if (load.isInteger) {
      EXPECT_EQ(7, load.getInt(0));
    } else {
      EXPECT_EQ(7.0, load.getDouble(0));
    }
    EXPECT_EQ(7, data.values["cpu"]["0"]["count"].getInt(3));
    EXPECT_EQ(kSomeEnv, data.eid);
    EXPECT_EQ(200, data.interval.endTime);
  }
}

// The environment id and the interval are required, but a node without classes reads fine. The
// first failing item ends the whole walk: nothing after it is read, and what was read before it
// stays in the data. The cursor returns to the record in every case, so a caller can carry on from
// there.
TEST(MonitorData, FailuresStopTheWalkAndLeaveTheCursorOnTheNode) {
  const struct {
    const char* what;
    std::vector<ClassItem> node;
    bool eid, interval;
    int result;
    std::map<std::string, bool> read;  // counters of cpu/0 afterwards
    std::size_t classes;               // classes in values afterwards
  } cases[] = {
      {"no classes", {}, true, true, 0, {}, 0},
      {"no classes, no interval", {}, true, false, -1, {}, 0},
      {"no environment id", {{"cpu", {{"0", {{"a"}}}}}}, false, true, -1, {}, 0},
      {"no interval", {{"cpu", {{"0", {{"a"}}}}}}, true, false, -1, {}, 0},
      {"a counter without statistics",
       {{"cpu", {{"0", {{"a"}, {"b", nullptr}, {"c"}}}, {"1", {{"d"}}}}},
        {"disk", {{"0", {{"e"}}}}}},
       true,
       true,
       -1,
       {{"a", true}, {"b", true}},
       1},
      {"a counter without a name",
       {{"cpu", {{"0", {{"a"}, {nullptr}, {"c"}}}}}},
       true,
       true,
       -1,
       {{"a", true}},
       1},
      {"a class without a name",
       {{"cpu", {{"0", {{"a"}}}}}, {nullptr, {{"0", {{"x"}}}}}, {"disk", {{"0", {{"e"}}}}}},
       true,
       true,
       -1,
       {{"a", true}},
       1},
      {"an instance without a name",
       {{"cpu", {{nullptr, {{"x"}}}, {"0", {{"a"}}}}}},
       true,
       true,
       -1,
       {},
       0},
  };
  // In the case without statistics, "a" is read and "b" fails, so "c", instance "1" and class
  // "disk" are not reached and one class remains. If the first instance has no name, its class
  // does not get an entry either, hence the count of 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMessage m;
    monitorNode(m.it(), c.node, c.eid, c.interval);
    QRLMonitorData data;
    EXPECT_EQ(c.result, QRLMonitorData::Reader(counterVocabulary())(m.it(), data));
    EXPECT_TRUE(standsOn(m.it(), kRecord)) << m.it().curName();
    EXPECT_EQ(c.read, kinds(data));
    EXPECT_EQ(c.classes, data.values.size());
    // The counter's entry is made before its statistics are read, so a failing counter still shows
    // up in the map, holding integer zeros.
    if (c.read.count("b") != 0) {
      const QRLPerfStat& b = data.values["cpu"]["0"]["b"];
      EXPECT_TRUE(b.isInteger);
      EXPECT_EQ(0, b.getInt(0)) << "a default entry";
    }
  }
}

// The writer takes each counter's form from isInteger, but the kind does not travel with the
// counter. The reader gets it from the vocabulary, so the map has to give "load" type 0; read as
// integers, texts such as 0.25 would fail.
TEST(MonitorData, RoundTripInKeyOrderThroughTheVocabulary) {
  QRLMonitorData written;
  written.eid = kSomeEnv;
  written.interval = QRLTimeInterval(1000, 4600, 100);
  QRLPerfStat load;
  load.isInteger = false;
  load.value1060.setDouble(0.25);
  load.value1061.setDouble(-1.5);
  load.value1062.setDouble(1e-300);
  load.value1065.setDouble(12.5);
  QRLPerfStat count;
  count.value1060.setInt(1);
  count.value1061.setInt(-2);
  count.value1062.setInt(1LL << 50);
  count.value1065.setInt(kInt64Min);
  written.values["net"]["eth1"]["count"] = count;
  written.values["net"]["eth0"]["load"] = load;
  written.values["net"]["eth0"]["count"] = count;
  written.values["cpu"]["1"]["load"] = load;
  written.values["cpu"]["0"]["count"] = count;
  written.values["idle"];      // a class without instances
  written.values["mem"]["x"];  // an instance without counters

  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(written, QRLMonitorData::Writer(), kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 254), m.it().curType());
  EXPECT_EQ(std::vector<int>({kEid, kInterval, kClass, kClass, kClass, kClass}), childIds(m.it()));
  // Class items in key order, each name first.
  std::vector<std::string> classNames;
  // firstChild puts the cursor on the first class item and nextSibling steps along until none is
  // left. The two seekUp calls after the loop leave first the class and then the record, so that
  // getObject can find kRecord from the root.
  ASSERT_EQ(0, m.it().firstChild(kClass));
  do {
    std::string name;
    EXPECT_EQ(0, m.it().getValue(name, kName));
    classNames.push_back(name);
  } while (m.it().nextSibling(kClass) == 0);
  ASSERT_EQ(0, m.it().seekUp());
  EXPECT_EQ(std::vector<std::string>({"cpu", "idle", "mem", "net"}), classNames);
  ASSERT_EQ(0, m.it().seekUp());

  QRLMonitorData back;
  // This entry is not in the message, so its presence at the end shows that the reader adds to the
  // map and does not clear it.
  back.values["zzz"]["kept"]["count"] = count;
  ASSERT_EQ(0, m.it().getObject(back, QRLMonitorData::Reader(counterVocabulary()), kRecord));
  EXPECT_EQ(written.eid, back.eid);
  EXPECT_EQ(written.interval.startTime, back.interval.startTime);
  EXPECT_EQ(written.interval.endTime, back.interval.endTime);
  EXPECT_EQ(written.interval.zone, back.interval.zone);

  // Classes and instances without counters do not come back; what the map
  // held before stays.
  std::vector<std::string> paths;
  for (const auto& c : back.values) {
    for (const auto& i : c.second) {
      for (const auto& k : i.second) {
        paths.push_back(c.first + "/" + i.first + "/" + k.first);
        const QRLPerfStat& expected = k.first == "load" ? load : count;
        EXPECT_EQ(expected.isInteger, k.second.isInteger) << paths.back();
        for (int slot = 0; slot < 4; ++slot) {
          // getInt returns the slot's bits whichever kind it holds, so this is an exact comparison
          // for the doubles of "load" too.
          EXPECT_EQ(expected.getInt(slot), k.second.getInt(slot)) << paths.back() << slot;
        }
      }
    }
  }
  EXPECT_EQ(std::vector<std::string>({"cpu/0/count", "cpu/1/load", "net/eth0/count",
                                      "net/eth0/load", "net/eth1/count", "zzz/kept/count"}),
            paths);
}

// Class items with the same name are merged into one entry, and a counter read twice holds the
// second value. The class-list reader does the opposite and keeps the first.
TEST(MonitorData, ReadingCountersAgainMergesAndTheLaterItemWins) {
  TestMessage m;
  monitorNode(m.it(), {{"cpu", {{"0", {{"count", "1"}}}}}, {"cpu", {{"0", {{"count", "2"}}}}}});
  QRLMonitorData data;
  ASSERT_EQ(0, QRLMonitorData::Reader()(m.it(), data));
  ASSERT_EQ(1u, data.values.size());
  EXPECT_EQ(2, data.values["cpu"]["0"]["count"].getInt(0));
}

// ---------------------------------------------------------------------------
// Class lists

// A class-list node: per class its name and instances, per instance its
// name and counter items (their own values).
typedef std::vector<std::pair<const char*, std::vector<const char*> > > InstanceItems;
typedef std::vector<std::pair<const char*, InstanceItems> > ClassItems;

void classListNode(QRLMessageIterator& it, const ClassItems& classes) {
  for (const auto& c : classes) {
    ASSERT_EQ(0, it.newChild(kClass));
    putName(it, c.first);
    for (const auto& i : c.second) {
      ASSERT_EQ(0, it.newChild(kInstance));
      putName(it, i.first);
      for (const char* counter : i.second) ASSERT_EQ(0, it.putValue(counter, kCounter));
      ASSERT_EQ(0, it.seekUp());
    }
    ASSERT_EQ(0, it.seekUp());
  }
}

// The first entry wins at both levels. The second "cpu" and the message's "pre" are dropped
// because those classes are already in the list, and so is the second "eth0" within "net". An
// instance without a name is stored under "", but a class without one ends the walk with -1, so
// "late" is not read. Counters form a set, so the repeated "user" appears once.
TEST(ClassList, ReaderKeepsEarlierEntriesAndDropsFailingClasses) {
  TestMessage m;
  classListNode(m.it(), {
                            {"cpu", {{"0", {"user", "system", "user"}}, {nullptr, {"idle"}}}},
                            {"cpu", {{"9", {"never"}}}},
                            {"disk", {}},
                            {"pre", {{"new", {"x"}}}},
                            {"net", {{"eth0", {}}, {"eth0", {"dropped"}}}},
                            {nullptr, {{"a", {"b"}}}},
                            {"late", {{"0", {"c"}}}},
                        });
  QRLPerfClassList list;
  list["pre"]["old"] = {"kept"};
  EXPECT_EQ(-1, QRLPerfMonClassListReader()(m.it(), list));
  const QRLPerfClassList expected = {
      {"cpu", {{"0", {"system", "user"}}, {"", {"idle"}}}},
      {"disk", {}},
      {"net", {{"eth0", {}}}},
      {"pre", {{"old", {"kept"}}}},
  };
  EXPECT_EQ(expected, list);
  EXPECT_TRUE(childIds(m.it()).size() == 7u) << "the cursor is back on the list's node";
}

// Unlike the monitor-data reader, which accepts a node without classes, this one returns -1 if
// there is no class item, and it leaves the caller's list as it was.
TEST(ClassList, ReaderNeedsAClassItem) {
  TestMessage m;
  ASSERT_EQ(0, m.it().putValue("x", kInstance));
  QRLPerfClassList list = {{"kept", {}}};
  EXPECT_EQ(-1, QRLPerfMonClassListReader()(m.it(), list));
  EXPECT_EQ((QRLPerfClassList{{"kept", {}}}), list);
}

TEST(ClassList, RoundTripInKeyOrder) {
  const QRLPerfClassList written = {
      {"net", {{"eth1", {"rx", "tx"}}, {"eth0", {"tx"}}}},
      {"cpu", {{"0", {}}}},
      {"idle", {}},
  };
  TestMessage m;
  EXPECT_EQ(0, QRLPerfMonClassListWriter()(m.it(), QRLPerfClassList()));
  EXPECT_TRUE(childIds(m.it()).empty()) << "an empty list writes nothing";
  EXPECT_EQ(0, QRLPerfMonClassListWriter()(m.it(), written));
  EXPECT_EQ(std::vector<int>({kClass, kClass, kClass}), childIds(m.it()));
  ASSERT_EQ(0, m.it().firstChild(kClass));
  std::string first;
  EXPECT_EQ(0, m.it().getValue(first, kName));
  EXPECT_EQ("cpu", first);
  ASSERT_EQ(0, m.it().seekUp());

  // The list has to start empty, because the reader would keep entries already there over those in
  // the message. Classes without instances and instances without counters do come back here,
  // unlike in monitor data.
  QRLPerfClassList back;
  EXPECT_EQ(0, QRLPerfMonClassListReader()(m.it(), back));
  EXPECT_EQ(written, back);
}

}  // namespace
