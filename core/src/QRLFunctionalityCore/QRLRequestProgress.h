#pragma once
// The progress report of a request the agent works on, published on the log
// subscription.

#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLInfo.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <cstdint>
#include <string>

namespace QRL {

// The progress of a request the agent works on. Fields the body does not
// hold come from the header of the message that carries it; the origin is
// taken as the sender wrote it, not checked.
struct QRLFC_EXPORT QRLRequestProgressData {
  // The element id of a progress node, for the code that puts reports into
  // messages; the Writer and Reader work on the node they are given.
  static constexpr int eventTag = 1175;
  static const std::string subscriptionName;

  std::string requestID;
  std::string parentRequestID;
  QRLInfo info;
  std::string operation;
  int progress;
  int status;
  std::int64_t time;
  QRLEIDList eids;
  QRLSessionID sessionID;
  QRLEID originEID;

  explicit QRLRequestProgressData(const std::string& text = std::string());
  QRLRequestProgressData(const QRLRequestProgressData&);
  QRLRequestProgressData& operator=(const QRLRequestProgressData&);
  ~QRLRequestProgressData();

  // Gives the message the request id when it has none, then adds the log
  // subscription; the result is that of the latter.
  static int addSubscription(const QRLRequestProgressData& data, QRLMessage* msg);

  // Requires a request id: element 1010, else the message id; without
  // either -1 before anything else is read. Every other field is optional:
  // time and session fall back to the message's, an absent element leaves
  // its field as it was (status becomes 0 first). -1 too, after all fields
  // are read, when a parent id (1914) contradicts the request id's prefix
  // before its last "/"; the fields read keep their new values.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRequestProgressData& d) const;
  };
  // Writes only the fields that hold a value, in its own namespace (296);
  // the node itself gets no stamp. Always returns 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLRequestProgressData& d) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLRequestProgressData);

}  // namespace QRL
