#pragma once

#include <QRLFunctionalityCore/QRLEventData.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLInfo.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

namespace QRL {

// The envelope an event is published in: where and when it happened, who
// caused it, an id, a readable text and one polymorphic payload. Copies share
// the payload. The sender's eid and sid are carried as written, not checked.
struct QRLFC_EXPORT QRLEvent {
  static constexpr int eventTag = 1612;
  static const std::string subscriptionName;

  QRLEID eid;
  std::int64_t time;
  std::string source;
  std::string category;
  QRLSID sid;
  int count;
  QRLGUID id;
  QRLInfo info;
  boost::shared_ptr<QRLEventData> data;

  // Stamped with the local environment, the current time, the calling
  // thread's user SID, count 1 and a fresh id.
  explicit QRLEvent(const std::string& eventSource = "agent");
  QRLEvent(const QRLEvent&);
  QRLEvent& operator=(const QRLEvent&);
  ~QRLEvent();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEvent& e) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 160; }
    int operator()(QRLMessageIterator& it, const QRLEvent& e) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLEvent);

}  // namespace QRL
