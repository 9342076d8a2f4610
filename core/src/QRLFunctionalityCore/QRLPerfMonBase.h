#pragma once
// The performance monitor's compact values: one 128-byte block per
// environment, carried Base64-encoded in one element, and tables of blocks
// by environment id. The performance-monitor service QRLPerfMonBase comes
// last.

#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLPerfData.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <limits>
#include <map>
#include <type_traits>

namespace QRL {

// The block is carried as its bytes: IEEE doubles, little-endian.
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "value blocks hold IEEE 754 binary64 doubles");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "value blocks travel as the little-endian bytes of their doubles");

// Current values of one environment: 16 head bytes this library never
// interprets (they travel unchanged) and fourteen statistics. The record is
// the 128-byte image that travels in element 1010; a default block is all
// zero.
struct QRLFC_EXPORT QRLPerfMonActualValue {
  unsigned char head[16];
  double stats[14];

  QRLPerfMonActualValue();

  // Stores value in stats[index]. An index of 14 or more is a broken
  // invariant, reported through abort; should the report return, nothing
  // is stored.
  void set(unsigned index, double value);

  // Copies element 1010 over the block when it decodes to exactly 128
  // bytes; otherwise (missing, shorter, longer) -1 and the block unchanged.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPerfMonActualValue& block) const;
  };
  // Writes the 128 bytes as element 1010 of the current node; stamps
  // nothing. Always 0: the result of the write is not passed on.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPerfMonActualValue& block) const;
  };
};

// Values of one environment over the past; the layout and the mapping of
// QRLPerfMonActualValue.
struct QRLFC_EXPORT QRLPerfMonHistoricalValue {
  unsigned char head[16];
  double stats[14];

  QRLPerfMonHistoricalValue();

  // As QRLPerfMonActualValue::set.
  void set(unsigned index, double value);

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPerfMonHistoricalValue& block) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPerfMonHistoricalValue& block) const;
  };
};

static_assert(sizeof(QRLPerfMonActualValue) == 128 && sizeof(QRLPerfMonHistoricalValue) == 128,
              "a value block is exactly its 128-byte wire image");
static_assert(std::is_standard_layout<QRLPerfMonActualValue>::value &&
                  std::is_standard_layout<QRLPerfMonHistoricalValue>::value &&
                  std::is_trivially_copyable<QRLPerfMonActualValue>::value &&
                  std::is_trivially_copyable<QRLPerfMonHistoricalValue>::value,
              "value blocks are copied as bytes");

typedef std::map<QRLEID, QRLPerfMonActualValue> QRLPerfMonActualValueTable;
typedef std::map<QRLEID, QRLPerfMonHistoricalValue> QRLPerfMonHistoricalValueTable;

// Table layout as the writers make it: one 1307 container under the
// current node (always, even for an empty table) holding, per entry in key
// order, a 1307 item with the id (1866) and the block (1010).
//
// The readers take the 1307 children of the node they stand on as the
// items: a table written by a writer is read back from the container (for
// example by getObject under 1307), one level below where the writer stood.
// Read from the writer's own node, the container itself counts as the only
// item, which gives one entry under the null id.
//
// Readers always return 0 and never clear the table. Bad items are not
// reported: an item without a readable id (1866) lands under the null id,
// and one whose block does not read leaves its entry with a default block,
// or with the block it held; a later valid block for an id overwrites an
// earlier one.
struct QRLFC_EXPORT QRLPerfMonActualValueTableReader {
  int operator()(const QRLMessageIterator& it, QRLPerfMonActualValueTable& table) const;
};
// Always 0; the results of the single writes are not passed on.
struct QRLFC_EXPORT QRLPerfMonActualValueTableWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const QRLPerfMonActualValueTable& table) const;
};
struct QRLFC_EXPORT QRLPerfMonHistoricalValueTableReader {
  int operator()(const QRLMessageIterator& it, QRLPerfMonHistoricalValueTable& table) const;
};
struct QRLFC_EXPORT QRLPerfMonHistoricalValueTableWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const QRLPerfMonHistoricalValueTable& table) const;
};

// The performance-monitor service: which counters an environment has, their
// statistics over a span, and the compact value blocks. Implemented by the
// agent's performance-monitor module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. An empty id list or class list
// stands for all.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLPerfMonBase : public QRLFunctional {
 public:
  QRLPerfMonBase() = default;
  QRLPerfMonBase(const QRLPerfMonBase&) = default;
  QRLPerfMonBase& operator=(const QRLPerfMonBase&) = default;
  virtual ~QRLPerfMonBase();

  // The classes, instances and counters monitored in the environment.
  virtual int getClassList(const QRLEID& eid, QRLPerfClassList& classes) = 0;
  // The statistics of the listed counters of the environment over the span.
  virtual int getMonitorData(const QRLEID& eid, const QRLPerfClassList& counters,
                             const QRLTimeInterval& interval, QRLMonitorData& data) = 0;
  // The current and the past value block of each listed environment.
  virtual int getValueTables(const QRLEIDList& eids, QRLPerfMonActualValueTable& actual,
                             QRLPerfMonHistoricalValueTable& historical) = 0;
};

}  // namespace QRL
