#pragma once
// What the performance monitor reports: time spans with their zone, the
// statistics of one counter, the statistics of every counter of an
// environment over a span, and class lists of counter names.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLVoc.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace QRL {

// A span of seconds and the zone both ends are expressed in. The zone is a
// decimal HHMM number with the sign on the whole (130: +1 h 30 min, -500:
// -5 h); the minutes are not checked, so 199 is 1 h 159 min. The ends are
// stored zone-local: a zone-free time t is kept as t + getOffset(). Only the
// four zone-free getters and setters apply the offset; everything else,
// the Reader and Writer included, works on the stored values.
//
// An end of 2147483647 is open: setNotNullInterval never moves it, and
// writers of query records leave such an end out. A plain value; copy it
// freely.
struct QRLFC_EXPORT QRLTimeInterval {
  std::int64_t startTime;
  std::int64_t endTime;
  int zone;

  // 0, 0 in zone 0.
  QRLTimeInterval() : startTime(0), endTime(0), zone(0) {}
  // Stores the three values as they are (no offset applied).
  QRLTimeInterval(std::int64_t start, std::int64_t end, int zoneHHMM)
      : startTime(start), endTime(end), zone(zoneHHMM) {}

  // The zone in seconds: hours * 3600 + minutes * 60, each part keeping the
  // zone's sign (-130 gives -5400). 32-bit, wrapping around for zones far
  // beyond any real one rather than overflowing.
  int getOffset() const;

  // Zone-free ends. They compute modulo 2^64, so stored values near the
  // 64-bit limits wrap around instead of overflowing.
  std::int64_t getStartTime() const;
  void setStartTime(std::int64_t t);
  std::int64_t getEndTime() const;
  void setEndTime(std::int64_t t);

  // endTime - startTime, modulo 2^64.
  std::int64_t getInterval() const;
  std::int64_t getZone() const { return zone; }
  // Changes the zone only: the stored ends stay, so the zone-free ends
  // move by the difference of the two offsets.
  void setZone(int zoneHHMM) { zone = zoneHHMM; }
  // An empty span at t (stored as given).
  void setStart(std::int64_t t) { startTime = endTime = t; }

  // Widens an empty span by one second: the end moves up, or, when it is
  // open (or cannot move up), the start moves down. A span whose ends
  // differ stays as it is.
  void setNotNullInterval();

  // Shifts both stored ends by delta seconds. Refused with -1, and the span
  // unchanged, when the end would pass 2147483647 (delta >= 0) or the start
  // would pass -2147483648 (delta < 0), each logged at level 1; only the
  // end is tested going forward and only the start going back. Refused as
  // well, without a log line, when the other end would leave the 64-bit
  // range. 0 when shifted.
  int increment(int delta);

  // Elements 1063 (start and zone) and 1064 (end and zone), both required;
  // the zone of 1064 wins. A failure at 1064 leaves start and zone read
  // from 1063. Traces the values read at level 4.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLTimeInterval& interval) const;
  };
  // Bit 1 of the mask writes the start (1063), bit 2 the end (1064), each
  // with the zone. Always 0: the results of the writes are not passed on.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(int mask = 3) : m_mask(mask) {}
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 130; }
    int operator()(QRLMessageIterator& it, const QRLTimeInterval& interval) const;
    int m_mask;
  };
};

// One 8-byte statistic, holding either a signed 64-bit integer or a double;
// the record that holds it says which. Reading the other kind gives the
// same 8 bytes seen as that kind.
class QRLFC_EXPORT QRLPerfStatValue {
 public:
  QRLPerfStatValue() : m_bits(0) {}

  std::int64_t getInt() const { return static_cast<std::int64_t>(m_bits); }
  double getDouble() const {
    double d;
    std::memcpy(&d, &m_bits, sizeof d);
    return d;
  }
  void setInt(std::int64_t v) { m_bits = static_cast<std::uint64_t>(v); }
  void setDouble(double v) { std::memcpy(&m_bits, &v, sizeof v); }

 private:
  std::uint64_t m_bits;
};
static_assert(sizeof(double) == sizeof(std::uint64_t), "a statistic is 8 bytes either way");

// The four statistics of one counter, all integers or all doubles as
// isInteger says; each field is named after the element that carries it.
// Default: integers, all 0.
struct QRLFC_EXPORT QRLPerfStat {
  bool isInteger;
  QRLPerfStatValue value1065;
  QRLPerfStatValue value1060;
  QRLPerfStatValue value1062;
  QRLPerfStatValue value1061;

  QRLPerfStat() : isInteger(true) {}

  // The statistic of a slot, in field order: 0 is value1065, 1 value1060,
  // 2 value1062, 3 value1061. Any other slot reads as 0.
  std::int64_t getInt(int slot) const;
  double getDouble(int slot) const;

  // Mode 0 reads doubles, any other mode integers, and sets isInteger to
  // match. All four elements (1060, 1061, 1062, 1065) are read whatever
  // fails; -1 when any is missing or unreadable, and that slot keeps what it
  // held.
  struct QRLFC_EXPORT Reader {
    explicit Reader(int mode = -1) : m_mode(mode) {}
    int operator()(const QRLMessageIterator& it, QRLPerfStat& stat) const;
    int m_mode;
  };
  // Writes integers for mode 1, or for mode -1 when isInteger is set;
  // doubles otherwise (the slots' bits seen as the other kind when it does
  // not match isInteger). Always 0: the results of the writes are not
  // passed on.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(int mode = -1) : m_mode(mode) {}
    int operator()(QRLMessageIterator& it, const QRLPerfStat& stat) const;
    int m_mode;
  };

 private:
  const QRLPerfStatValue* slot(int index) const;
};

// Counter name to statistics, instance name to counters, class name to
// instances.
typedef std::map<std::string, QRLPerfStat> QRLPerfCounterMap;
typedef std::map<std::string, QRLPerfCounterMap> QRLPerfInstanceMap;
typedef std::map<std::string, QRLPerfInstanceMap> QRLPerfClassMap;

// The statistics of every counter of one environment over one span: an
// environment id (1866), the span (1086) and, per class, one 1094 item
// holding its name (1026) and per instance a 1905 item with its name and
// per counter a 1906 item with its name and its statistics (1018).
struct QRLFC_EXPORT QRLMonitorData {
  QRLEID eid;
  QRLPerfClassMap values;
  QRLTimeInterval interval;

  QRLMonitorData();
  QRLMonitorData(const QRLMonitorData& other);
  QRLMonitorData& operator=(const QRLMonitorData& other);
  ~QRLMonitorData();

  // The id and the span are required. Each counter is read as integers
  // unless the map's parameter named like the counter has a "value_type"
  // of 0 (doubles); without a map, a parameter or a readable "value_type"
  // it is integers. The vocabulary is asked once per counter, and the read
  // grows linearly with the counters while the map's message is unchanged.
  //
  // values is not cleared: items add to it, a repeated class or instance
  // merges and a repeated counter is read again. The first failure (the id,
  // the span, a name, or a counter's 1018) ends the walk with -1: what was
  // read before stays, the counter whose statistics failed keeps its entry
  // with what its reader left, and nothing after it is read. The iterator
  // ends on the node it started on, whatever happens. Copies share the map.
  struct QRLFC_EXPORT Reader {
    explicit Reader(boost::shared_ptr<QRLVocMap> map = {});
    int operator()(const QRLMessageIterator& it, QRLMonitorData& data) const;
    boost::shared_ptr<QRLVocMap> m_map;
  };
  // Replaces 1866 and 1086 and appends one 1094 item per class, in key
  // order at every level (earlier 1094 items stay); each counter's
  // statistics are written as its isInteger says. 0 when all was written,
  // non-zero otherwise. The map is held only to mirror the Reader.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(boost::shared_ptr<QRLVocMap> map = {});
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 254; }
    int operator()(QRLMessageIterator& it, const QRLMonitorData& data) const;
    boost::shared_ptr<QRLVocMap> m_map;
  };
};

// A class list: class name to instance name to the names of its counters.
typedef std::map<std::string, std::map<std::string, std::set<std::string> > > QRLPerfClassList;

// Reads the 1094 items of the current node into the list: each needs its
// name (1026); its 1905 instances are optional, an instance without a name
// is read under "", and each 1906 item's own value is a counter name.
// -1 without any 1094 item or when an item fails: the class or instance
// being read is then dropped whole, while those inserted before it stay.
// The list is not cleared, and a class or instance already present keeps
// its entry (a later item with its name is dropped).
struct QRLFC_EXPORT QRLPerfMonClassListReader {
  int operator()(const QRLMessageIterator& it, QRLPerfClassList& list) const;
};

// Appends one 1094 item per class, in key order at every level, counters
// as the 1906 items' own values. 0, or 1 when an item failed (nothing after
// it is written); an empty list writes nothing.
struct QRLFC_EXPORT QRLPerfMonClassListWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const QRLPerfClassList& list) const;
};

}  // namespace QRL
