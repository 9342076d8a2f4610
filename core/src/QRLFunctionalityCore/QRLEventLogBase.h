#pragma once
// The event-log service: the events the agent has published, read back by
// span and environment. Implemented by the agent's event-log module.

#include <QRLFunctionalityCore/QRLEvent.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLLogInfo.h>

#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLEventLogBase : public QRLFunctional {
 public:
  QRLEventLogBase() = default;
  QRLEventLogBase(const QRLEventLogBase&) = default;
  QRLEventLogBase& operator=(const QRLEventLogBase&) = default;
  virtual ~QRLEventLogBase();

  // The logged events of the span and environment params name, oldest first.
  virtual int getEvents(const QRLLogParameters& params, std::vector<QRLEvent>& events) = 0;
};

}  // namespace QRL
