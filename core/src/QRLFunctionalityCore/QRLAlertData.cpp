#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <string>

namespace QRL {

namespace {

// Used by the functions below rather than subscriptionName, which another
// unit's start-up may reach before this unit's strings are built.
constexpr char kSubscriptionName[] = "alerts_subscription";

// The readable text of each valid severity, indexed by its value.
// Constant-initialised: nothing to build, nothing to race on.
constexpr int kAlertTypeCount = 4;
static const char* const kAlertTypeTexts[kAlertTypeCount] = {"green", "yellow", "red", "black"};

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order.

const std::string QRLAlertData::subscriptionName = kSubscriptionName;

// ---------------------------------------------------------------------------
// QRLAlertData

QRLAlertData::QRLAlertData() : QRLEventData(), type(GREEN), eid(QRLEID::EID_INVALID) {}

QRLAlertData::QRLAlertData(const QRLAlertData&) = default;

QRLAlertData& QRLAlertData::operator=(const QRLAlertData&) = default;

QRLAlertData::~QRLAlertData() = default;

void QRLAlertData::toInfo(QRLInfo& info) const {
  // The type is a public field and record images carry alert types read
  // from a shared file: look the text up only within the table.
  const int value = static_cast<int>(type);
  const std::string text =
      value >= 0 && value < kAlertTypeCount ? kAlertTypeTexts[value] : std::to_string(value);
  info.setParameter(QRLEnvInfo(eid));
  info.setParameter(QRLInfo(text, "type", true));
}

int QRLAlertData::addSubscriptionName(QRLMessage* msg) { return addSubscription(*this, msg); }

bool QRLAlertData::compareID(boost::shared_ptr<QRLAlertData> other) const {
  return other && other->eid == eid;
}

bool QRLAlertData::compareData(boost::shared_ptr<QRLAlertData> other) const {
  return other && other->type == type;
}

int QRLAlertData::addSubscription(const QRLAlertData&, QRLMessage* msg) {
  if (msg == nullptr) return -1;
  return msg->addTarget(kSubscriptionName);
}

int QRLAlertData::Reader::operator()(const QRLMessageIterator& it, QRLAlertData& a) const {
  if (it.getObject(a.type, QRLAlertTypeReader(), kElemType) != 0) return -1;
  return it.getObject(a.eid, kElemEnvId);
}

int QRLAlertData::Writer::operator()(QRLMessageIterator& it, const QRLAlertData& a) const {
  if (it.putObject(a.eid, kElemEnvId) != 0) return -1;
  return it.putObject(a.type, QRLAlertTypeWriter(), kElemType);
}

// ---------------------------------------------------------------------------
// Alert type functors

int QRLAlertTypeReader::operator()(const QRLMessageIterator& it,
                                   QRLAlertData::AlertType& type) const {
  int value = 0;
  if (it.getValue(value, 0) != 0) return -1;
  if (value < 0 || value >= kAlertTypeCount) return -1;
  type = static_cast<QRLAlertData::AlertType>(value);
  return 0;
}

int QRLAlertTypeWriter::operator()(QRLMessageIterator& it,
                                   const QRLAlertData::AlertType& type) const {
  return it.putValue(static_cast<int>(type), 0);
}

}  // namespace QRL
