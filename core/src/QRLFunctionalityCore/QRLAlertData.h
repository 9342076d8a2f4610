#pragma once
// Alerts: an environment has reached a severity level. The base of the
// alert payloads of events, with the severity and reason enumerations that
// the environment record keeps per reason.

#include <QRLFunctionalityCore/QRLEventData.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLInfo.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <string>

namespace QRL {

// The severity (type, element 1007) of one environment (eid, element 1866).
// Not registered itself: written through the QRLEventData registry a plain
// QRLAlertData gives -1; the concrete alerts derive from it and read and
// write these two fields with its Reader and Writer.
struct QRLFC_EXPORT QRLAlertData : public QRLEventData {
  // Ordered by severity. Held as an int: a value outside the four named
  // ones may come from a message or a record image, and is then data, not
  // undefined behaviour; the readers refuse it.
  enum AlertType : int { GREEN = 0, YELLOW = 1, RED = 2, BLACK = 3 };
  // Indexes the per-reason alert types of an environment record.
  enum AlertReason : int { REASON_0 = 0, REASON_1 = 1, REASON_2 = 2, REASON_3 = 3, REASON_4 = 4 };
  static constexpr int ALERT_REASON_COUNT = 5;

  // "alerts_subscription"
  static const std::string subscriptionName;

  AlertType type;
  QRLEID eid;

  // Green, for the invalid environment id.
  QRLAlertData();
  QRLAlertData(const QRLAlertData&);
  QRLAlertData& operator=(const QRLAlertData&);

  // Sets the parameter "type" (replacing every one of that name) to the
  // severity's text, "green" to "black", with the translate flag; a value
  // outside the four gives its decimal number. Other parameters stay.
  void toInfo(QRLInfo& info) const override;
  ~QRLAlertData() override;
  // The same as addSubscription(*this, msg).
  int addSubscriptionName(QRLMessage* msg) override;
  // The same environment; an empty pointer gives false.
  virtual bool compareID(boost::shared_ptr<QRLAlertData> other) const;
  // The same severity; an empty pointer gives false.
  virtual bool compareData(boost::shared_ptr<QRLAlertData> other) const;

  // The same severity; the environment is compareID's business.
  bool operator==(const QRLAlertData& o) const { return type == o.type; }

  // Adds the target "alerts_subscription" to msg: the message's result, -1
  // for a null message.
  static int addSubscription(const QRLAlertData& alert, QRLMessage* msg);

  // The type (1007, a value 0 to 3), then the environment id (1866); either
  // missing or unreadable gives -1. A refused type is left as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLAlertData& a) const;
  };
  // The environment id (1866), then the type (1007), each replacing an
  // earlier child of its id; the first failure gives -1.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 140; }
    int operator()(QRLMessageIterator& it, const QRLAlertData& a) const;
  };
};

// The current node's int value as an alert type. A failed read or a value
// outside 0 to 3 gives -1 and leaves the type unchanged.
struct QRLFC_EXPORT QRLAlertTypeReader {
  int operator()(const QRLMessageIterator& it, QRLAlertData::AlertType& type) const;
};

// The type as the current node's int value; the iterator's result.
struct QRLFC_EXPORT QRLAlertTypeWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const QRLAlertData::AlertType& type) const;
};

}  // namespace QRL
