#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLResourceAlert.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <charconv>
#include <memory>

namespace QRL {

namespace {

constexpr int kElemCode = 1405;  // failure code

// The vocabulary's "value_type" of the counter: 1 integer, 0 double, -1 not said.
int vocValueType(const boost::shared_ptr<QRLVocMap>& map, const std::string& resourceId) {
  if (!map) return -1;
  const std::unique_ptr<QRLVocMapIterator> param(map->readParameter(resourceId));
  if (!param) return -1;
  int value = 0;
  if (param->getValue(value, "value_type") != 0) return -1;
  return value != 0 ? 1 : 0;
}

bool present(const QRLMessageIterator& it, int id) {
  if (it.seek(id) != 0) return false;
  it.seekUp();
  return true;
}

int readValue(const QRLMessageIterator& it, int id, bool isInteger,
              QRLResourceAlertData::Value& v) {
  if (it.seek(id) != 0) return -1;
  const int r = isInteger ? it.getValueLongLong(v.i, 0) : it.getValueDouble(v.d, 0);
  it.seekUp();
  return r == 0 ? 0 : -1;
}

int writeValue(QRLMessageIterator& it, int id, bool isInteger,
               const QRLResourceAlertData::Value& v) {
  if (it.seek(id) == 0 && it.deleteFromChild() != 0) {
    it.seekUp();
    return -1;
  }
  if (it.newChild(id) != 0) return -1;
  const int r = isInteger ? it.putValueLongLong(v.i, 0) : it.putValueDouble(v.d, 0);
  it.seekUp();
  return r == 0 ? 0 : -1;
}

std::string valueText(const QRLResourceAlertData::Value& v, bool isInteger) {
  if (isInteger) return longlongToStr(v.i);
  // The shortest text that reads back to the same double.
  char buffer[64];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v.d);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

template <class Alert>
int addBothTargets(QRLMessage* msg) {
  if (msg == nullptr) return -1;
  if (msg->addTarget(QRLAlertData::subscriptionName) != 0) return -1;
  return msg->addTarget(Alert::subscriptionName);
}

}  // namespace

QRL_REGISTER_DERIVED_PARSER(g_resourceAlertRegistration, false, QRLResourceAlertData, QRLEventData);
QRL_REGISTER_DERIVED_PARSER(g_serverGroupAlertRegistration, false, QRLServerGroupAlertData,
                            QRLEventData);

const std::string QRLResourceAlertData::subscriptionName = "resource_alerts_subscription";
const std::string QRLResourceAlertData::category = "resource_alert";
const std::string QRLResourceAlertData::anyInstance = "ANY_INSTANCE";
const std::string QRLServerGroupAlertData::subscriptionName = "server_group_alerts_subscription";
const std::string QRLServerGroupAlertData::category = "server_group_alert";

// ---------------------------------------------------------------------------
// Resource alert

QRLResourceAlertData::QRLResourceAlertData()
    : QRLAlertData(),
      className(),
      instance(),
      resourceId(),
      isInteger(true),
      current(),
      hardLimit(),
      softLimit(),
      softLimitSet(false) {
  current.i = 0;
  hardLimit.i = 0;
  softLimit.i = 0;
}

QRLResourceAlertData::QRLResourceAlertData(const QRLResourceAlertData&) = default;

QRLResourceAlertData& QRLResourceAlertData::operator=(const QRLResourceAlertData&) = default;

QRLResourceAlertData::~QRLResourceAlertData() = default;

void QRLResourceAlertData::toInfo(QRLInfo& info) const {
  info = QRLInfo(
      "Resource %id% %type% alert on environment %env% current value: %cur% soft limit: %soft% "
      "hard limit: %hard%",
      std::string(), true);
  QRLAlertData::toInfo(info);
  info.setParameter(QRLInfo(resourceId, "id", false));
  info.setParameter(QRLInfo(valueText(current, isInteger), "cur", false));
  info.setParameter(
      QRLInfo(softLimitSet ? valueText(softLimit, isInteger) : std::string(), "soft", false));
  info.setParameter(QRLInfo(valueText(hardLimit, isInteger), "hard", false));
}

int QRLResourceAlertData::addSubscriptionName(QRLMessage* msg) {
  return addSubscription(*this, msg);
}

int QRLResourceAlertData::addSubscription(const QRLResourceAlertData&, QRLMessage* msg) {
  return addBothTargets<QRLResourceAlertData>(msg);
}

bool QRLResourceAlertData::compareID(boost::shared_ptr<QRLAlertData> other) const {
  const QRLResourceAlertData* const o = dynamic_cast<const QRLResourceAlertData*>(other.get());
  if (o == nullptr || !QRLAlertData::compareID(other) || className != o->className) return false;
  const bool instancesMatch = instance == o->instance ||
                              (instance.isSet() && instance.get() == anyInstance) ||
                              (o->instance.isSet() && o->instance.get() == anyInstance);
  return instancesMatch && resourceId == o->resourceId;
}

bool QRLResourceAlertData::operator==(const QRLResourceAlertData& o) const {
  if (!QRLAlertData::operator==(o) || className != o.className) return false;
  const bool instancesMatch = instance == o.instance ||
                              (instance.isSet() && instance.get() == anyInstance) ||
                              (o.instance.isSet() && o.instance.get() == anyInstance);
  return instancesMatch && resourceId == o.resourceId;
}

int QRLResourceAlertData::Reader::operator()(const QRLMessageIterator& it,
                                             QRLResourceAlertData& a) const {
  int r = QRLAlertData::Reader()(it, a);
  if (r != 0) return r;
  if ((r = it.getValue(a.className, kElemClass1094)) != 0) return r;
  std::string text;
  if (it.getValue(text, kElemInstance1905) == 0) a.instance = text;
  if ((r = it.getValue(a.resourceId, kElemCounter1906)) != 0) return r;

  const int vocType = vocValueType(map, a.resourceId);
  a.isInteger = vocType != 0;
  Value soft;
  soft.i = 0;
  bool softRead = readValue(it, kElemSoftLimit, a.isInteger, soft) == 0;
  const bool currentRead = readValue(it, kElemValue1065, a.isInteger, a.current) == 0;
  const bool hardRead = readValue(it, kElemHardLimit, a.isInteger, a.hardLimit) == 0;
  // Without a vocabulary a double writer's values do not read as integers:
  // a value present that fails as an integer makes all three doubles.
  if (vocType < 0 && (!currentRead || !hardRead || !softRead)) {
    const bool anyPresentFailed = (!currentRead && present(it, kElemValue1065)) ||
                                  (!hardRead && present(it, kElemHardLimit)) ||
                                  (!softRead && present(it, kElemSoftLimit));
    if (anyPresentFailed) {
      Value c, h, s;
      c.d = h.d = s.d = 0;
      const bool cd = readValue(it, kElemValue1065, false, c) == 0;
      const bool hd = readValue(it, kElemHardLimit, false, h) == 0;
      const bool sd = readValue(it, kElemSoftLimit, false, s) == 0;
      a.isInteger = false;
      if (cd) a.current = c;
      if (hd) a.hardLimit = h;
      softRead = sd;
      soft = s;
      if (!cd || !hd) return -1;
      if (softRead) {
        a.softLimit = soft;
        a.softLimitSet = true;
      }
      return 0;
    }
  }
  if (softRead) {
    a.softLimit = soft;
    a.softLimitSet = true;
  }
  return currentRead && hardRead ? 0 : -1;
}

int QRLResourceAlertData::Writer::operator()(QRLMessageIterator& it,
                                             const QRLResourceAlertData& a) const {
  int r = QRLAlertData::Writer()(it, a);
  if (r != 0) return r;
  if ((r = it.putValue(a.className, kElemClass1094)) != 0) return r;
  if (a.instance.isSet() && (r = it.putValue(a.instance.get(), kElemInstance1905)) != 0) return r;
  if ((r = it.putValue(a.resourceId, kElemCounter1906)) != 0) return r;

  const int vocType = vocValueType(map, a.resourceId);
  const bool asInteger = vocType < 0 ? a.isInteger : vocType != 0;
  bool failed = writeValue(it, kElemValue1065, asInteger, a.current) != 0;
  if (a.softLimitSet)
    failed = writeValue(it, kElemSoftLimit, asInteger, a.softLimit) != 0 || failed;
  failed = writeValue(it, kElemHardLimit, asInteger, a.hardLimit) != 0 || failed;
  return failed ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Server-group alert

QRLServerGroupAlertData::QRLServerGroupAlertData()
    : QRLAlertData(), reason(), code(0), subsystem() {}

QRLServerGroupAlertData::QRLServerGroupAlertData(const QRLServerGroupAlertData&) = default;

QRLServerGroupAlertData& QRLServerGroupAlertData::operator=(const QRLServerGroupAlertData&) =
    default;

QRLServerGroupAlertData::~QRLServerGroupAlertData() = default;

void QRLServerGroupAlertData::toInfo(QRLInfo& info) const {
  info = QRLInfo(
      "Kestrova group problem with %env%. Subsystem: %subsystem% failed, reason %reason% [code "
      "%code%].",
      std::string(), true);
  QRLAlertData::toInfo(info);
  info.setParameter(QRLInfo(subsystem, "subsystem", true));
  info.setParameter(QRLInfo(reason, "reason", true));
  info.setParameter(QRLInfo(intToStr(code), "code", false));
  info.setParameter(QRLInfo(eid.toString(), "env", false));
}

int QRLServerGroupAlertData::addSubscriptionName(QRLMessage* msg) {
  return addSubscription(*this, msg);
}

int QRLServerGroupAlertData::addSubscription(const QRLServerGroupAlertData&, QRLMessage* msg) {
  return addBothTargets<QRLServerGroupAlertData>(msg);
}

bool QRLServerGroupAlertData::compareID(boost::shared_ptr<QRLAlertData> other) const {
  const auto* const o = dynamic_cast<const QRLServerGroupAlertData*>(other.get());
  return o != nullptr && QRLAlertData::compareID(other) && subsystem == o->subsystem;
}

bool QRLServerGroupAlertData::compareData(boost::shared_ptr<QRLAlertData> other) const {
  const auto* const o = dynamic_cast<const QRLServerGroupAlertData*>(other.get());
  return o != nullptr && code == o->code && reason == o->reason && subsystem == o->subsystem;
}

bool QRLServerGroupAlertData::operator==(const QRLServerGroupAlertData& o) const {
  return QRLAlertData::operator==(o) && subsystem == o.subsystem;
}

int QRLServerGroupAlertData::Reader::operator()(const QRLMessageIterator& it,
                                                QRLServerGroupAlertData& a) const {
  const int r = QRLAlertData::Reader()(it, a);
  if (r != 0) return r;
  it.getValue(a.code, kElemCode);
  it.getValue(a.reason, kElemDescription);
  it.getValue(a.subsystem, kElemClass1094);
  return 0;
}

int QRLServerGroupAlertData::Writer::operator()(QRLMessageIterator& it,
                                                const QRLServerGroupAlertData& a) const {
  const int r = QRLAlertData::Writer()(it, a);
  if (r != 0) return r;
  // Our message writes fail only on a broken cursor.
  it.putValue(a.code, kElemCode);
  it.putValue(a.reason, kElemDescription);
  it.putValue(a.subsystem, kElemClass1094);
  return 0;
}

}  // namespace QRL
