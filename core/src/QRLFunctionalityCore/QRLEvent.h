#pragma once
// The event envelope the agent publishes: where, when and by whom an event
// happened, with a readable text and one polymorphic payload.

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
  // The element id of an event node, for the code that puts events into
  // messages; the Writer and Reader work on the node they are given.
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

  // Requires eid (1866), source (1803), category (1264), count (1259), id
  // (1010) and info (1134): a missing or unreadable one gives -1, and the
  // fields read before it keep their new values. A missing time (1004)
  // takes the enclosing message's time; a missing sid (1911) and a payload
  // that cannot be read (holder 1307, node 1913) leave those fields as they
  // were and never fail the read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEvent& e) const;
  };
  // Stops at the first failing step with its result; what is written stays.
  // A payload of an unregistered class fails after the holder 1307 and its
  // payload node are made, so the node then has 1307 without info (1134).
  // Stamps nothing itself; the registry stamps 292/160.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 160; }
    int operator()(QRLMessageIterator& it, const QRLEvent& e) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLEvent);

}  // namespace QRL
