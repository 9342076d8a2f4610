#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLPerfData.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace QRL {

namespace {

constexpr char kModule[] = "QRLFunctionalityCore";

constexpr int kElemInterval = 1086;  // the time span monitor data cover

// An end at this value is open; the shift limits are those of a 32-bit
// time.
constexpr std::int64_t kOpenEnd = INT_MAX;

// The texts the agent's logs have always shown for these functions, kept
// as they stand so that filters on the log keep matching.
const char kIncrementFunction[] = "QRL::QRLTimeInterval::increment";
const char kIntervalReaderFunction[] = "QRL::QRLTimeInterval::Reader::operator ()";

// Two's-complement arithmetic without overflow: through unsigned values,
// whose wrap-around is defined.
std::int64_t wrapAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t wrapSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

bool addOverflows(std::int64_t a, std::int64_t b) {
  return b > 0 ? a > std::numeric_limits<std::int64_t>::max() - b
               : a < std::numeric_limits<std::int64_t>::min() - b;
}

// ---------------------------------------------------------------------------
// Monitor data writers: class, instance and counter items, each holding its
// name and the next level.

struct StatItemWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const QRLPerfStat& stat) const {
    return QRLWriterIDT<int, QRLPerfStat::Writer>(QRLPerfStat::Writer(-1), kElemValue)(it, stat);
  }
};

template <class Next>
struct NamedItemWriter : QRLWriterBase {
  template <class P>
  int operator()(QRLMessageIterator& it, const P& item) const {
    typedef QRLWriterPairItemT<QRLWriterIDT<int, TextWriter>, Next> Pair;
    return Pair(QRLWriterIDT<int, TextWriter>(TextWriter(), kElemName), Next())(it, item);
  }
};

// The items of one level, each as a new child with the level's id.
template <int Item, class ItemWriter>
struct LevelWriter : QRLWriterBase {
  template <class C>
  int operator()(QRLMessageIterator& it, const C& level) const {
    return makeListWriter(ItemWriter(), Item)(it, level);
  }
};

typedef LevelWriter<kElemCounter1906, NamedItemWriter<StatItemWriter> > CounterLevelWriter;
typedef LevelWriter<kElemInstance1905, NamedItemWriter<CounterLevelWriter> > InstanceLevelWriter;
typedef LevelWriter<kElemClass1094, NamedItemWriter<InstanceLevelWriter> > ClassLevelWriter;

// ---------------------------------------------------------------------------
// Class list readers and writers, built from the list templates.

typedef QRLReaderListT<int, QRLReaderSetDataT<TextReader> > CounterNamesReader;
typedef QRLReaderListT<int, QRLReaderMapDataT<QRLReaderIDT<int, TextReader>, CounterNamesReader> >
    InstanceNamesReader;
typedef QRLReaderListT<int, QRLReaderMapDataT<QRLReaderIDT<int, TextReader>, InstanceNamesReader> >
    ClassNamesReader;

ClassNamesReader classNamesReader() {
  const CounterNamesReader counters(kElemCounter1906, false);
  const InstanceNamesReader instances(
      QRLReaderMapDataT<QRLReaderIDT<int, TextReader>, CounterNamesReader>(
          QRLReaderIDT<int, TextReader>(TextReader(), kElemName, false), counters),
      kElemInstance1905, false);
  return ClassNamesReader(
      QRLReaderMapDataT<QRLReaderIDT<int, TextReader>, InstanceNamesReader>(
          QRLReaderIDT<int, TextReader>(TextReader(), kElemName, true), instances),
      kElemClass1094, true);
}

struct CounterNamesWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const std::set<std::string>& names) const {
    return makeListWriter(TextWriter(), kElemCounter1906)(it, names);
  }
};

typedef LevelWriter<kElemInstance1905, NamedItemWriter<CounterNamesWriter> > InstanceNamesWriter;
typedef LevelWriter<kElemClass1094, NamedItemWriter<InstanceNamesWriter> > ClassNamesWriter;

}  // namespace

// ---------------------------------------------------------------------------
// QRLTimeInterval

int QRLTimeInterval::getOffset() const {
  // Unsigned, so that a zone no real one comes near wraps instead of
  // overflowing; for every real zone this is the plain signed sum.
  const std::uint32_t hours = static_cast<std::uint32_t>(zone / 100) * 3600u;
  const std::uint32_t minutes = static_cast<std::uint32_t>(zone % 100) * 60u;
  return static_cast<int>(hours + minutes);
}

std::int64_t QRLTimeInterval::getStartTime() const { return wrapSub(startTime, getOffset()); }

void QRLTimeInterval::setStartTime(std::int64_t t) { startTime = wrapAdd(t, getOffset()); }

std::int64_t QRLTimeInterval::getEndTime() const { return wrapSub(endTime, getOffset()); }

void QRLTimeInterval::setEndTime(std::int64_t t) { endTime = wrapAdd(t, getOffset()); }

std::int64_t QRLTimeInterval::getInterval() const { return wrapSub(endTime, startTime); }

void QRLTimeInterval::setNotNullInterval() {
  if (startTime != endTime) return;
  // An end at the 64-bit limit cannot move up either; then the start goes
  // down, as for an open end (the start is the same value, so it can).
  if (endTime != kOpenEnd && endTime != std::numeric_limits<std::int64_t>::max()) {
    ++endTime;
  } else {
    --startTime;
  }
}

int QRLTimeInterval::increment(int delta) {
  if (delta >= 0) {
    const int limit = INT_MAX - delta;
    if (static_cast<std::int64_t>(limit) < endTime) {
      Log2(kModule, __FILE__, __LINE__, kIncrementFunction, kIncrementFunction)
          .put(1, "[%s] INT_MAX oberflow", kIncrementFunction);
      return -1;
    }
  } else {
    // delta < 0, so this lies between INT_MIN + 1 and 0.
    const int limit = INT_MIN - delta;
    if (static_cast<std::int64_t>(limit) > startTime) {
      Log2(kModule, __FILE__, __LINE__, kIncrementFunction, kIncrementFunction)
          .put(1, "[%s] INT_MIN oberflow", kIncrementFunction);
      return -1;
    }
  }
  // The test above covers one end only; the other may lie anywhere.
  if (addOverflows(endTime, delta) || addOverflows(startTime, delta)) return -1;
  endTime += delta;
  startTime += delta;
  return 0;
}

int QRLTimeInterval::Reader::operator()(const QRLMessageIterator& it,
                                        QRLTimeInterval& interval) const {
  if (it.getValueTimeZone(interval.startTime, interval.zone, kElemStartTime) == -1) return -1;
  if (it.getValueTimeZone(interval.endTime, interval.zone, kElemEndTime) == -1) return -1;
  // The trace has always shown the low 32 bits of each end.
  Log2(kModule, __FILE__, __LINE__, kIntervalReaderFunction, kIntervalReaderFunction)
      .put(4, "[%s] data.startTime: %d, data.endTime: %d, data.zone: %d", kIntervalReaderFunction,
           static_cast<int>(interval.startTime), static_cast<int>(interval.endTime), interval.zone);
  return 0;
}

int QRLTimeInterval::Writer::operator()(QRLMessageIterator& it,
                                        const QRLTimeInterval& interval) const {
  if ((m_mask & 1) != 0) it.putValueTimeZone(interval.startTime, interval.zone, kElemStartTime);
  if ((m_mask & 2) != 0) it.putValueTimeZone(interval.endTime, interval.zone, kElemEndTime);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLPerfStat

const QRLPerfStatValue* QRLPerfStat::slot(int index) const {
  switch (index) {
    case 0:
      return &value1065;
    case 1:
      return &value1060;
    case 2:
      return &value1062;
    case 3:
      return &value1061;
    default:
      return nullptr;
  }
}

std::int64_t QRLPerfStat::getInt(int index) const {
  const QRLPerfStatValue* v = slot(index);
  return v != nullptr ? v->getInt() : 0;
}

double QRLPerfStat::getDouble(int index) const {
  const QRLPerfStatValue* v = slot(index);
  return v != nullptr ? v->getDouble() : 0.0;
}

int QRLPerfStat::Reader::operator()(const QRLMessageIterator& it, QRLPerfStat& stat) const {
  stat.isInteger = m_mode != 0;
  QRLPerfStatValue* const slots[] = {&stat.value1060, &stat.value1061, &stat.value1062,
                                     &stat.value1065};
  const int ids[] = {kElemStat1060, kElemStat1061, kElemStat1062, kElemValue1065};
  int failed = 0;
  for (int i = 0; i < 4; ++i) {
    // A failed read leaves its output as it was, so the slot keeps its
    // value.
    if (stat.isInteger) {
      std::int64_t v = slots[i]->getInt();
      failed |= it.getValueLongLong(v, ids[i]);
      slots[i]->setInt(v);
    } else {
      double v = slots[i]->getDouble();
      failed |= it.getValueDouble(v, ids[i]);
      slots[i]->setDouble(v);
    }
  }
  return failed != 0 ? -1 : 0;
}

int QRLPerfStat::Writer::operator()(QRLMessageIterator& it, const QRLPerfStat& stat) const {
  const bool integers = m_mode == 1 || (m_mode == -1 && stat.isInteger);
  const QRLPerfStatValue* const slots[] = {&stat.value1060, &stat.value1061, &stat.value1062,
                                           &stat.value1065};
  const int ids[] = {kElemStat1060, kElemStat1061, kElemStat1062, kElemValue1065};
  for (int i = 0; i < 4; ++i) {
    if (integers) {
      it.putValueLongLong(slots[i]->getInt(), ids[i]);
    } else {
      it.putValueDouble(slots[i]->getDouble(), ids[i]);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLMonitorData

QRLMonitorData::QRLMonitorData() = default;
QRLMonitorData::QRLMonitorData(const QRLMonitorData& other) = default;
QRLMonitorData& QRLMonitorData::operator=(const QRLMonitorData& other) = default;
QRLMonitorData::~QRLMonitorData() = default;

QRLMonitorData::Reader::Reader(boost::shared_ptr<QRLVocMap> map) : m_map(std::move(map)) {}

int QRLMonitorData::Reader::operator()(const QRLMessageIterator& it, QRLMonitorData& data) const {
  // Every result joins r; once it is non-zero no entry is made and each
  // loop stops after its current item.
  int r = 0;
  r |= it.getObject(data.eid, kElemEnvId);
  r |= it.getObject(data.interval, QRLTimeInterval::Reader(), kElemInterval);
  if (it.firstChild(kElemClass1094) != 0) return r != 0 ? -1 : 0;
  do {
    std::string className;
    r |= it.getValue(className, kElemName);
    if (r != 0) className.clear();
    if (it.firstChild(kElemInstance1905) == 0) {
      do {
        std::string instanceName;
        r |= it.getValue(instanceName, kElemName);
        if (r != 0) instanceName.clear();
        if (it.firstChild(kElemCounter1906) == 0) {
          // The instance's counters, found once its first counter is read
          // (an instance without counters adds nothing).
          QRLPerfCounterMap* counters = nullptr;
          do {
            std::string counterName;
            r |= it.getValue(counterName, kElemName);
            if (r != 0) break;
            int mode = 1;
            if (m_map) {
              const std::unique_ptr<QRLVocMapIterator> parameter(m_map->readParameter(counterName));
              // Without a readable "value_type" the mode stays 1.
              if (parameter) parameter->getValue(mode, "value_type");
            }
            if (counters == nullptr) counters = &data.values[className][instanceName];
            // Written records list counters in key order, so the end is the
            // place of each new one and the insert takes constant time.
            QRLPerfStat& stat =
                counters->try_emplace(counters->end(), std::move(counterName))->second;
            r |= it.getObject(stat, QRLPerfStat::Reader(mode), kElemValue);
          } while (r == 0 && it.nextSibling(kElemCounter1906) == 0);
          it.seekUp();
        }
      } while (r == 0 && it.nextSibling(kElemInstance1905) == 0);
      it.seekUp();
    }
  } while (r == 0 && it.nextSibling(kElemClass1094) == 0);
  it.seekUp();
  return r != 0 ? -1 : 0;
}

QRLMonitorData::Writer::Writer(boost::shared_ptr<QRLVocMap> map) : m_map(std::move(map)) {}

int QRLMonitorData::Writer::operator()(QRLMessageIterator& it, const QRLMonitorData& data) const {
  int r = 0;
  r |= it.putObject(data.eid, kElemEnvId);
  r |= it.putObject(data.interval, QRLTimeInterval::Writer(3), kElemInterval);
  r |= ClassLevelWriter()(it, data.values);
  return r;
}

// ---------------------------------------------------------------------------
// Class lists

int QRLPerfMonClassListReader::operator()(const QRLMessageIterator& it,
                                          QRLPerfClassList& list) const {
  return classNamesReader()(it, list);
}

int QRLPerfMonClassListWriter::operator()(QRLMessageIterator& it,
                                          const QRLPerfClassList& list) const {
  return ClassNamesWriter()(it, list);
}

}  // namespace QRL
