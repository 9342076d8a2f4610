#pragma once
// The process-monitor service: environments ranked by one statistic (the
// top). Implemented by the agent's process-monitor module.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLTopData.h>

#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLProcessMonitorBase : public QRLFunctional {
 public:
  QRLProcessMonitorBase() = default;
  QRLProcessMonitorBase(const QRLProcessMonitorBase&) = default;
  QRLProcessMonitorBase& operator=(const QRLProcessMonitorBase&) = default;
  virtual ~QRLProcessMonitorBase();

  // The value of each environment of the query for its parameter and span.
  virtual int getTop(const QRLTopInfo& query, QRLTopData& top) = 0;
  // getTop for each query; on 0 one result per query, in query order.
  virtual int getTops(const std::vector<QRLTopInfo>& queries, std::vector<QRLTopData>& tops) = 0;
};

}  // namespace QRL
