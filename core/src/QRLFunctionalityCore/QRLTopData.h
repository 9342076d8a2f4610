#pragma once
// Top statistics: the key of a query (span, vocabulary parameter, flags,
// environments) and its result (one value per environment and a total).
// Values are 64-bit integers or doubles; the message does not say which, so
// the reader is told on the way in and the record's flag decides on the way
// out. Plain values; copy them freely. No locks, no log lines.

#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLPerfData.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QRL {

// True when the list holds no id; writers leave such a list out.
QRLFC_EXPORT bool isEmptyList(const QRLEIDList& list);

// The key of a top-statistics query: the span in place (1063, 1064), the
// parameter (1017), the presence flags 1378 and 1346, and the environments
// (child 1899).
struct QRLFC_EXPORT QRLTopInfo {
  QRLTimeInterval interval;
  std::string parameterId;
  bool sortFlag = false;
  QRLEIDList eids;
  bool auxFlag = false;

  // -1 only without a readable 1017. Both flags are set from presence on
  // every read; a missing 1899 leaves the list as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLTopInfo& info) const;
  };
  // The span under makeTimeIntervalWriter (the node is stamped with the
  // span's type), 1017, the flags when true, 1899 when the list is not
  // empty. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLTopInfo& info) const;
  };
};

// The value of one environment (1866, 1018); the owning result says
// whether the 8 bytes are an integer or a double.
struct QRLFC_EXPORT QRLTopEntry {
  QRLEID eid;

  std::int64_t getInt() const { return m_value.getInt(); }
  double getDouble() const { return m_value.getDouble(); }
  void setInt(std::int64_t v) { m_value.setInt(v); }
  void setDouble(double v) { m_value.setDouble(v); }

 private:
  QRLPerfStatValue m_value;
};

// Reads or writes one entry, as integer or double.
struct TopSetReader {
  explicit TopSetReader(bool isInteger = true) : m_isInteger(isInteger) {}
  QRLFC_EXPORT int operator()(const QRLMessageIterator& it, QRLTopEntry& entry) const;
  bool m_isInteger;
};
struct TopSetWriter : QRLWriterBase {
  explicit TopSetWriter(bool isInteger = true) : m_isInteger(isInteger) {}
  QRLFC_EXPORT int operator()(QRLMessageIterator& it, const QRLTopEntry& entry) const;
  bool m_isInteger;
};

// The result of a top-statistics query: one 1179 child per entry, then the
// total (1040).
struct QRLFC_EXPORT QRLTopData {
  std::vector<QRLTopEntry> entries;
  QRLPerfStatValue total;
  bool isInteger = true;

  // Reads integers when built with true, doubles otherwise. -1 at the first
  // entry without a readable 1866 or 1018 (the entries before it kept,
  // isInteger and total untouched); else the iterator's own result for 1040,
  // with isInteger already set.
  struct QRLFC_EXPORT Reader {
    explicit Reader(bool isInteger = true) : m_isInteger(isInteger) {}
    int operator()(const QRLMessageIterator& it, QRLTopData& data) const;
    bool m_isInteger;
  };
  // The entries, then 1040, in the kind isInteger gives; the result of
  // writing 1040.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLTopData& data) const;
  };
};

}  // namespace QRL
