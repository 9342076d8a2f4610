#pragma once
// Log queries: the classes of logged data, the selection of logged data by
// span, environment and classes, and a class name paired with a number.
// Plain values; copy them freely. No locks, no log lines.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLPerfData.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <string>
#include <vector>

namespace QRL {

// The writer of a span inside a query: the start only when it is not 0, the
// end only when it is not open (2147483647).
QRLFC_EXPORT QRLTimeInterval::Writer makeTimeIntervalWriter(const QRLTimeInterval& interval);

// One class of logged data (1026), optionally narrowed to an instance (1905)
// and a counter (1906).
struct QRLFC_EXPORT QRLLogClass {
  std::string name;
  std::string instance;
  std::string counter;

  // -1 without a readable 1026; the instance and counter are optional.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLLogClass& logClass) const;
  };
  // 1026, then 1905 and 1906 only when non-empty. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLLogClass& logClass) const;
  };
};

// A selection of logged data: the span in place (1063, 1064), the
// environment (1866), a number (1089) and one 1094 child per class.
struct QRLFC_EXPORT QRLLogParameters {
  QRLTimeInterval interval;
  QRLEID eid;
  std::vector<QRLLogClass> classes;
  int value = 0;

  // -1 only without a readable 1866. The span and the number are read as
  // far as they go; classes are appended, up to the first bad one.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLLogParameters& params) const;
  };
  // 1866, the span under makeTimeIntervalWriter (the node is stamped with
  // the span's type even when neither end is written), 1089 when not 0,
  // then the classes. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLLogParameters& params) const;
  };
};

// A class name (1026 inside a child 1094) and a number (1089).
struct QRLFC_EXPORT QRLLogInfo {
  std::string className;
  int value = 0;

  // -1 when the 1094 child, its 1026 or the 1089 is missing or unreadable.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLLogInfo& info) const;
  };
  // Adds a new 1094 child (an earlier one stays), then 1089. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLLogInfo& info) const;
  };
};

}  // namespace QRL
