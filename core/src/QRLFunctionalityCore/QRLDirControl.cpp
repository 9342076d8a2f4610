/*
 * Carries directory controls through messages: a base control with an oid, a critical flag and a
 * value, and two derived ones that add list-view counts or a sort key and direction. The derived
 * readers and writers first run the base's Reader or Writer on the same object, seen as its base
 * type, and then handle their own elements. The base is lenient about its elements, whereas the
 * derived readers require each of theirs. The registrations tie the types to the base's registry
 * during start-up.
 */
#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kCritical = 1921;      // the control is critical (int 1 or 0)
constexpr int kBeforeCount = 1923;   // entries before the target of a list view
constexpr int kAfterCount = 1924;    // entries after the target of a list view
constexpr int kSortKey = 1926;       // the attribute a sort control sorts by
constexpr int kReverseOrder = 1927;  // sort in reverse (int 1 or 0)

// The constructors use these rather than the oid members, which another
// unit's start-up may reach before this unit's strings are built.
constexpr char kVlvOid[] = "2.16.840.1.113730.3.4.9";  // virtual list view control
constexpr char kSortOid[] = "1.2.840.113556.1.4.473";  // server-side sort control

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order. A registration builds no control, so it does not
// need the identifier strings.

QRL_DEFINE_DERIVED_REGISTRY(QRLDirControl);
// Statics of one unit are initialised in the order written, so the registrations stay below the
// registry they name.
QRL_REGISTER_DERIVED_PARSER(g_controlRegistration, true, QRLDirControl);
QRL_REGISTER_DERIVED_PARSER(g_vlvControlRegistration, false, QRLDirVlvControl, QRLDirControl);
const std::string QRLDirVlvControl::oid = kVlvOid;
QRL_REGISTER_DERIVED_PARSER(g_sortControlRegistration, false, QRLDirSortControl, QRLDirControl);
const std::string QRLDirSortControl::oid = kSortOid;

// ---------------------------------------------------------------------------
// QRLDirControl

QRLDirControl::QRLDirControl() : critical(true), value(), m_oid() {}

// A control starts out critical; a caller that wants it optional has to clear the flag.
QRLDirControl::QRLDirControl(const std::string& oid) : critical(true), value(), m_oid(oid) {}

QRLDirControl::QRLDirControl(const QRLDirControl&) = default;

// Copies m_oid as well, so assigning through the base type can give a derived control an oid other
// than its class's.
QRLDirControl& QRLDirControl::operator=(const QRLDirControl&) = default;

QRLDirControl::~QRLDirControl() = default;

QRLDirControl::Reader::Reader(bool require) : requireOid(require) {}

int QRLDirControl::Reader::operator()(const QRLMessageIterator& it, QRLDirControl& c) const {
  // The read stands left of the && so that it is tried in either mode; requireOid only decides
  // whether its failure counts. With true, a missing oid returns -1 before critical and value are
  // touched.
  if (it.getValue(c.m_oid, kElemType) != 0 && requireOid) return -1;
  // Both results are dropped: a control without a critical flag or value is still accepted.
  it.getValue(c.critical, kCritical);
  it.getValue(c.value, kElemValue);
  return 0;
}

int QRLDirControl::Writer::operator()(QRLMessageIterator& it, const QRLDirControl& c) const {
  it.putValue(c.m_oid, kElemType);
  // The conditional makes the flag an int, so it is written as 1 or 0.
  it.putValue(c.critical ? 1 : 0, kCritical);
  it.putValue(c.value, kElemValue);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDirVlvControl

QRLDirVlvControl::QRLDirVlvControl()
    : QRLDirControl(kVlvOid), beforeCount(0), afterCount(0), offset(0), contentCount(0) {}

QRLDirVlvControl::QRLDirVlvControl(const QRLDirVlvControl&) = default;

QRLDirVlvControl& QRLDirVlvControl::operator=(const QRLDirVlvControl&) = default;

QRLDirVlvControl::~QRLDirVlvControl() = default;

int QRLDirVlvControl::Reader::operator()(const QRLMessageIterator& it, QRLDirVlvControl& c) const {
  // Derived controls set their oid in the constructor, so the message need not carry one. The base
  // reader has no failing path when given false, so a failure here comes from getObject itself.
  if (it.getObject(static_cast<QRLDirControl&>(c), QRLDirControl::Reader(false), 0) != 0) {
    return -1;
  }
  if (it.getValue(c.beforeCount, kBeforeCount) != 0) return -1;
  if (it.getValue(c.afterCount, kAfterCount) != 0) return -1;
  // If the offset is missing, for example, the base part and the first two counts are already
  // replaced, while offset and contentCount keep their old values.
  if (it.getValue(c.offset, kElemOffset) != 0) return -1;
  if (it.getValue(c.contentCount, kElemCount) != 0) return -1;
  return 0;
}

int QRLDirVlvControl::Writer::operator()(QRLMessageIterator& it, const QRLDirVlvControl& c) const {
  // The base part goes first, and a failure returns before any of the four numbers is written.
  if (it.putObject(static_cast<const QRLDirControl&>(c), QRLDirControl::Writer(), 0) != 0) {
    return -1;
  }
  it.putValue(c.beforeCount, kBeforeCount);
  it.putValue(c.afterCount, kAfterCount);
  it.putValue(c.offset, kElemOffset);
  it.putValue(c.contentCount, kElemCount);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDirSortControl

QRLDirSortControl::QRLDirSortControl() : QRLDirControl(kSortOid), sortKey(), reverseOrder(false) {}

QRLDirSortControl::QRLDirSortControl(const QRLDirSortControl&) = default;

QRLDirSortControl& QRLDirSortControl::operator=(const QRLDirSortControl&) = default;

QRLDirSortControl::~QRLDirSortControl() = default;

int QRLDirSortControl::Reader::operator()(const QRLMessageIterator& it,
                                          QRLDirSortControl& c) const {
  if (it.getObject(static_cast<QRLDirControl&>(c), QRLDirControl::Reader(false), 0) != 0) {
    return -1;
  }
  if (it.getValue(c.sortKey, kSortKey) != 0) return -1;
  // Required, unlike the base's critical flag. On failure the new sortKey is already stored.
  if (it.getValue(c.reverseOrder, kReverseOrder) != 0) return -1;
  return 0;
}

int QRLDirSortControl::Writer::operator()(QRLMessageIterator& it,
                                          const QRLDirSortControl& c) const {
  if (it.putObject(static_cast<const QRLDirControl&>(c), QRLDirControl::Writer(), 0) != 0) {
    return -1;
  }
  it.putValue(c.sortKey, kSortKey);
  // A false flag is written as 0 rather than left out, because the Reader rejects a control
  // without this element.
  it.putValue(c.reverseOrder ? 1 : 0, kReverseOrder);
  return 0;
}

}  // namespace QRL
