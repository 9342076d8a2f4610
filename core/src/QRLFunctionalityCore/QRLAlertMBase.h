#pragma once
// The alert service: the alerts raised for each environment, who receives
// them, and their acknowledgement. Implemented by the agent's alert module.

#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Alerts come as their own kinds
// (resource, server group, ...), all deriving QRLAlertData.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLAlertMBase : public QRLFunctional {
 public:
  QRLAlertMBase() = default;
  QRLAlertMBase(const QRLAlertMBase&) = default;
  QRLAlertMBase& operator=(const QRLAlertMBase&) = default;
  virtual ~QRLAlertMBase();

  // The alerts standing for the environment, each as its own kind.
  virtual int getAlerts(const QRLEID& eid,
                        std::vector<boost::shared_ptr<QRLAlertData> >& alerts) = 0;
  // Publishes the alerts of the listed environments (an empty list: all)
  // under the subscription name (QRLAlertData::subscriptionName or a kind's).
  virtual int subscribe(const QRLEIDList& eids, const std::string& subscriptionName) = 0;
  // Marks the alert that alert names (compareID) as seen.
  virtual int acknowledge(const QRLAlertData& alert) = 0;
};

}  // namespace QRL
