#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLRequestProgress.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

namespace QRL {

namespace {

constexpr int kNamespace = 296;      // namespace the body's elements are written in
constexpr int kElemParent = 1914;    // the parent request's id
constexpr int kElemProgress = 1397;  // progress counter
constexpr int kElemSession = 1962;   // the session of the request

}  // namespace

QRL_DEFINE_DERIVED_REGISTRY(QRLRequestProgressData);
QRL_REGISTER_DERIVED_PARSER(g_requestProgressRegistration, true, QRLRequestProgressData);

const std::string QRLRequestProgressData::subscriptionName = "log_subscription";

QRLRequestProgressData::QRLRequestProgressData(const std::string& text)
    : requestID(),
      parentRequestID(),
      info(text, std::string(), true),
      operation(),
      progress(0),
      status(0),
      time(0),
      eids(),
      sessionID(),
      originEID(QRLConfiguration::getLocalEID()) {}

QRLRequestProgressData::QRLRequestProgressData(const QRLRequestProgressData&) = default;

QRLRequestProgressData& QRLRequestProgressData::operator=(const QRLRequestProgressData&) = default;

QRLRequestProgressData::~QRLRequestProgressData() = default;

int QRLRequestProgressData::addSubscription(const QRLRequestProgressData& data, QRLMessage* msg) {
  if (msg == nullptr) return -1;
  std::string id;
  if (msg->getID(id) != 0 || id.empty()) msg->setID(data.requestID, false);
  return msg->addTarget(subscriptionName);
}

int QRLRequestProgressData::Writer::operator()(QRLMessageIterator& it,
                                               const QRLRequestProgressData& d) const {
  // Our message writes fail only on a broken cursor: the single results are
  // not looked at.
  it.saveNamespace(kNamespace);
  if (!d.requestID.empty()) it.putValue(d.requestID, kElemId);
  if (!d.parentRequestID.empty()) it.putValue(d.parentRequestID, kElemParent);
  if (!d.info.message.empty()) it.putObject(d.info, kElemInfoText);
  if (!d.operation.empty()) it.putValue(d.operation, kElemOperation);
  if (d.progress > 0) it.putValue(d.progress, kElemProgress);
  if (d.status != 0) it.putValue(d.status, kElemStatusCode);
  if (d.time != 0) it.putValueTime(d.time, kElemTime);
  if (!d.eids.empty()) {
    bool clear = true;
    if (it.seek(kElemEnvList) == 0 && it.deleteFromChild() != 0) {
      it.seekUp();
      clear = false;
    }
    if (clear && it.newChild(kElemEnvList) == 0) {
      QRLEIDList::Writer()(it, d.eids);
      it.seekUp();
    }
  }
  if (!d.sessionID.empty()) it.putValue(d.sessionID, kElemSession);
  it.saveNamespace(0);
  return 0;
}

int QRLRequestProgressData::Reader::operator()(const QRLMessageIterator& it,
                                               QRLRequestProgressData& d) const {
  QRLMessage* const msg = it.getMessage();
  if (it.getValue(d.requestID, kElemId) != 0) {
    if (msg == nullptr || msg->getID(d.requestID) != 0) return -1;
  }
  it.getValue(d.parentRequestID, kElemParent);
  it.getValue(d.operation, kElemOperation);
  std::int64_t t = 0;
  if (it.getValueTime(t, kElemTime) == 0 && t > 0) {
    d.time = t;
  } else if (msg != nullptr) {
    msg->getTime(d.time);
  }
  if (it.seek(kElemInfoText) == 0) {
    QRLInfo::Reader()(it, d.info);
    it.seekUp();
  }
  it.getValue(d.progress, kElemProgress);
  d.status = 0;
  it.getValue(d.status, kElemStatusCode);
  if (it.seek(kElemEnvList) == 0) {
    QRLEIDList::Reader()(it, d.eids);
    it.seekUp();
  }
  if (it.getValue(d.sessionID, kElemSession) != 0 && msg != nullptr) msg->getSession(d.sessionID);

  const std::string::size_type slash = d.requestID.rfind('/');
  if (slash != std::string::npos) {
    const std::string prefix = d.requestID.substr(0, slash);
    if (!d.parentRequestID.empty() && d.parentRequestID != prefix) return -1;
    d.parentRequestID = prefix;
  }

  std::string origin;
  if (msg != nullptr && msg->getOrigin(origin) == 0) {
    d.originEID.fromString(origin);  // another text keeps the previous value
  }
  return 0;
}

}  // namespace QRL
