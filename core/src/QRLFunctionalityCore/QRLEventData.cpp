#include <QRLFunctionalityCore/QRLEventData.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

namespace QRL {

// ---------------------------------------------------------------------------
// Statics, in load order.

QRL_DEFINE_DERIVED_REGISTRY(QRLEventData);
QRL_REGISTER_DERIVED_PARSER(g_anyEventDataRegistration, true, QRLAnyEventData, QRLEventData);

// ---------------------------------------------------------------------------
// QRLEventData

QRLEventData::QRLEventData() = default;

QRLEventData::QRLEventData(const QRLEventData&) = default;

QRLEventData& QRLEventData::operator=(const QRLEventData&) = default;

QRLEventData::~QRLEventData() = default;

// ---------------------------------------------------------------------------
// QRLAnyEventData

QRLAnyEventData::QRLAnyEventData() : QRLEventData(), data(kElemData) {}

QRLAnyEventData::QRLAnyEventData(const QRLAnyEventData&) = default;

QRLAnyEventData& QRLAnyEventData::operator=(const QRLAnyEventData&) = default;

QRLAnyEventData::~QRLAnyEventData() = default;

void QRLAnyEventData::toInfo(QRLInfo&) const {}

int QRLAnyEventData::addSubscriptionName(QRLMessage* msg) { return addSubscription(*this, msg); }

int QRLAnyEventData::addSubscription(const QRLAnyEventData&, QRLMessage*) { return 0; }

int QRLAnyEventData::Reader::operator()(const QRLMessageIterator& it, QRLAnyEventData& e) const {
  // The holder's own reader: a missing child fails and touches nothing.
  return QRLAnyData::Reader(false)(it, e.data) == 0 ? 0 : -1;
}

int QRLAnyEventData::Writer::operator()(QRLMessageIterator& it, const QRLAnyEventData& e) const {
  return QRLAnyData::Writer()(it, e.data);
}

}  // namespace QRL
