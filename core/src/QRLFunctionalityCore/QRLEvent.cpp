#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLEvent.h>
#include <QRLFunctionalityCore/QRLToken.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <ctime>

namespace QRL {

namespace {

constexpr int kElemPayload = QRLEventData::eventTag;  // the payload node inside holder 1307

}  // namespace

QRL_DEFINE_DERIVED_REGISTRY(QRLEvent);
QRL_REGISTER_DERIVED_PARSER(g_eventRegistration, true, QRLEvent);

const std::string QRLEvent::subscriptionName = "events_subscription";

QRLEvent::QRLEvent(const std::string& eventSource)
    : eid(), time(0), source(eventSource), category(), sid(), count(0), id(), info(), data() {
  id.generate();
  count = 1;
  eid = QRLConfiguration::getLocalEID();
  sid = QRLToken::getCurrent().user;
  time = static_cast<std::int64_t>(std::time(nullptr));
}

QRLEvent::QRLEvent(const QRLEvent&) = default;

QRLEvent& QRLEvent::operator=(const QRLEvent&) = default;

QRLEvent::~QRLEvent() = default;

int QRLEvent::Writer::operator()(QRLMessageIterator& it, const QRLEvent& e) const {
  int r = it.putObject(e.eid, kElemEnvId);
  if (r != 0) return r;
  if ((r = it.putValueTime(e.time, kElemTime)) != 0) return r;
  if ((r = it.putValue(e.source, kElemSource)) != 0) return r;
  if ((r = it.putValue(e.category, kElemCategory)) != 0) return r;
  if ((r = it.putObject(e.sid, kElemSid)) != 0) return r;
  if ((r = it.putValue(e.count, kElemCount)) != 0) return r;
  if ((r = it.putObject(e.id, kElemId)) != 0) return r;
  if (e.data) {
    if (it.seek(kElemData) == 0 && (r = it.deleteFromChild()) != 0) {
      it.seekUp();
      return r;
    }
    if ((r = it.newChild(kElemData)) != 0) return r;
    if ((r = it.newChild(kElemPayload)) != 0) {
      it.seekUp();
      return r;
    }
    r = QRLWriterDerived<QRLEventData>()(it, e.data);
    it.seekUp();
    it.seekUp();
    if (r != 0) return r;
  }
  return it.putObject(e.info, kElemInfo);
}

int QRLEvent::Reader::operator()(const QRLMessageIterator& it, QRLEvent& e) const {
  if (it.getObject(e.eid, kElemEnvId) != 0) return -1;
  if (it.getValueTime(e.time, kElemTime) != 0) {
    const QRLMessage* const msg = it.getMessage();
    if (msg != nullptr) msg->getTime(e.time);
  }
  if (it.getValue(e.source, kElemSource) != 0) return -1;
  if (it.getValue(e.category, kElemCategory) != 0) return -1;
  if (it.getValue(e.count, kElemCount) != 0) return -1;
  if (it.getObject(e.id, kElemId) != 0) return -1;
  it.getObject(e.sid, kElemSid);
  if (it.seek(kElemData) == 0) {
    if (it.seek(kElemPayload) == 0) {
      // An unknown or unreadable payload leaves data as it was.
      QRLReaderDerived<QRLEventData>(false)(it, e.data);
      it.seekUp();
    }
    it.seekUp();
  }
  return it.getObject(e.info, kElemInfo) == 0 ? 0 : -1;
}

}  // namespace QRL
