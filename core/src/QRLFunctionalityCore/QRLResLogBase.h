#pragma once
// The resource-log service: the resource statistics the agent has logged
// for each environment. Implemented by the agent's resource-log module.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLLogInfo.h>
#include <QRLFunctionalityCore/QRLPerfData.h>

#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. A selection (QRLLogParameters)
// names the span, the environment and the classes (none: all).
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLResLogBase : public QRLFunctional {
 public:
  QRLResLogBase() = default;
  QRLResLogBase(const QRLResLogBase&) = default;
  QRLResLogBase& operator=(const QRLResLogBase&) = default;
  virtual ~QRLResLogBase();

  // The classes, instances and counters logged for the environment.
  virtual int getLogClasses(const QRLEID& eid, std::vector<QRLLogClass>& classes) = 0;
  // Per class of the selection, how many records the log holds for it.
  virtual int getLogInfo(const QRLLogParameters& params, std::vector<QRLLogInfo>& info) = 0;
  // The logged statistics of the selection, one record per span, oldest first.
  virtual int getLogData(const QRLLogParameters& params, std::vector<QRLMonitorData>& data) = 0;
  // Drops the logged records of the selection.
  virtual int removeLogData(const QRLLogParameters& params) = 0;
};

}  // namespace QRL
