#pragma once
// The operation-log service: the progress of the requests the agent works
// on. Implemented by the agent's operation-log module.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLRequestProgress.h>

#include <string>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Requests are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLOpLogBase : public QRLFunctional {
 public:
  QRLOpLogBase() = default;
  QRLOpLogBase(const QRLOpLogBase&) = default;
  QRLOpLogBase& operator=(const QRLOpLogBase&) = default;
  virtual ~QRLOpLogBase();

  // Adds a progress record of its request (requestID) to the log.
  virtual int logProgress(const QRLRequestProgressData& progress) = 0;
  // The latest progress logged for the request.
  virtual int getProgress(const std::string& requestID, QRLRequestProgressData& progress) = 0;
};

}  // namespace QRL
