#include <QRLCommon/QRLError.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kReadOnly = 2116;                // the realm is read-only (empty element)
constexpr int kNames2121Item = 2121;           // item of a principal's third name set
constexpr int kAlternateAttributeItem = 1930;  // an attribute item in the other form

// Used by the functions below rather than protocolAgent, which another
// unit's start-up may reach before this unit's strings are built.
constexpr char kProtocolAgent[] = "agent";
constexpr char kDefaultProtocol[] = "SSL";  // protocol of a connection that names none
constexpr int kDefaultPort = 4434;          // port of a connection that names none

// A realm id from its second half, n in the top byte.
constexpr QRLGUID wellKnownRealm(std::int64_t n) { return QRLGUID(0, n << 56); }

QRLConnectionInfo agentConnectionInfo(const char* address) {
  QRLConnectionInfo info;
  info.protocol = kProtocolAgent;
  info.address = address;
  return info;
}

int readBase64(const QRLMessageIterator& it, QRLOptionalProperty<std::string>& field, int id) {
  // Straight into the value: a failed read leaves it as it was.
  if (it.getValueBase64(field.value(), id) != 0) return -1;
  field.setIsSet(true);
  return 0;
}

int attributeItemId(bool alternateItems) {
  return alternateItems ? kAlternateAttributeItem : kElemAttribute;
}

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order.

QRL_DEFINE_DERIVED_REGISTRY(QRLRealm);
QRL_REGISTER_DERIVED_PARSER(g_realmRegistration, true, QRLRealm);

const QRLGUID QRLRealm::autoRealmID = wellKnownRealm(7);
const QRLGUID QRLRealm::internalRealmID = wellKnownRealm(6);
const QRLGUID QRLRealm::sqlRealmID = wellKnownRealm(5);
const QRLGUID QRLRealm::externalSystemRealmID = wellKnownRealm(4);
const QRLGUID QRLRealm::foreignSecurityPrincipalRealmID = wellKnownRealm(3);
const QRLGUID QRLRealm::sessionRealmID = wellKnownRealm(2);
const QRLGUID QRLRealm::systemRealmID;

const std::string QRLAgentConnectionInfo::protocolAgent = kProtocolAgent;

// ---------------------------------------------------------------------------
// QRLAuthName

QRLAuthName::QRLAuthName() : name(), domain(), realm() {}

QRLAuthName::QRLAuthName(const std::string& n, const std::string& d) : name(n), domain(), realm() {
  if (!d.empty()) domain.set(d);
}

bool QRLAuthName::operator==(const QRLAuthName& o) const {
  return name == o.name && domain == o.domain;
}

bool QRLAuthName::operator<(const QRLAuthName& o) const {
  // An unset domain and one set to "" hold the same text; the flags break
  // that tie so that neither name hides the other in a set.
  if (domain.get() != o.domain.get()) return domain.get() < o.domain.get();
  if (domain.isSet() != o.domain.isSet()) return !domain.isSet();
  if (name.get() != o.name.get()) return name.get() < o.name.get();
  return !name.isSet() && o.name.isSet();
}

int QRLAuthName::Reader::operator()(const QRLMessageIterator& it, QRLAuthName& n) const {
  readBase64(it, n.name, kElemName);
  readBase64(it, n.domain, kElemDomain);
  return it.getObject(n.realm, kElemRealm);
}

int QRLAuthName::Writer::operator()(QRLMessageIterator& it, const QRLAuthName& n) const {
  if (n.domain.isSet()) it.putValueBase64(n.domain.get(), kElemDomain);
  if (n.name.isSet()) it.putValueBase64(n.name.get(), kElemName);
  return it.putObject(n.realm, kElemRealm);
}

// ---------------------------------------------------------------------------
// QRLRealm

QRLRealm::QRLRealm() : id(), type(0), name(), readOnly(false) {}

QRLRealm::QRLRealm(const QRLRealm&) = default;

QRLRealm& QRLRealm::operator=(const QRLRealm&) = default;

QRLRealm::~QRLRealm() = default;

int QRLRealm::set(const QRLRealm& other) {
  if (type != other.type || id != other.id || readOnly || other.readOnly) {
    setErrorMessage("Couldn't change read-only parameters");
    return -1;
  }
  name = other.name;
  return 0;
}

int QRLRealm::Reader::operator()(const QRLMessageIterator& it, QRLRealm& r) const {
  // A missing or bad id leaves the id as it was.
  it.getObject(r.id, kElemId);
  if (it.getValue(r.name, kElemName) != 0) return -1;
  r.readOnly = it.seekPresence(kReadOnly) == 0;
  return it.getValue(r.type, kElemType);
}

int QRLRealm::Writer::operator()(QRLMessageIterator& it, const QRLRealm& r) const {
  if (r.readOnly) it.putChild(kReadOnly);
  if (it.putValue(r.name, kElemName) != 0) return -1;
  if (it.putValue(r.type, kElemType) != 0) return -1;
  it.putObject(r.id, kElemId);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLConnectionInfo

QRLConnectionInfo::QRLConnectionInfo() : QRLConnectivityInfo(), credentials(), secret() {}

QRLConnectionInfo::QRLConnectionInfo(const std::string& addr, const std::string& user,
                                     const std::string& s)
    : QRLConnectivityInfo(kDefaultProtocol, addr, kDefaultPort),
      credentials(user, std::string()),
      secret(s) {}

QRLConnectionInfo::QRLConnectionInfo(const std::string& addr, const std::string& user,
                                     const std::string& s, const QRLGUID& realmId)
    : QRLConnectionInfo(addr, user, s) {
  credentials.realm = realmId;
}

QRLConnectionInfo::QRLConnectionInfo(const QRLConnectionInfo&) = default;

QRLConnectionInfo& QRLConnectionInfo::operator=(const QRLConnectionInfo&) = default;

QRLConnectionInfo::~QRLConnectionInfo() = default;

bool QRLConnectionInfo::operator==(const QRLConnectionInfo& o) const {
  return QRLConnectivityInfo::operator==(o) && credentials == o.credentials && secret == o.secret;
}

bool QRLConnectionInfo::operator<(const QRLConnectionInfo& o) const {
  if (QRLConnectivityInfo::operator<(o)) return true;
  if (o.QRLConnectivityInfo::operator<(*this)) return false;
  if (credentials < o.credentials) return true;
  if (o.credentials < credentials) return false;
  return secret < o.secret;
}

int QRLConnectionInfo::Reader::operator()(const QRLMessageIterator& it,
                                          QRLConnectionInfo& c) const {
  it.getValue(c.protocol, kElemProtocol);
  it.getObject(c.credentials, kElemLogin);
  it.getValueBase64(c.secret, kElemSecret);
  it.getValue(c.port, kElemPort);
  return it.getValue(c.address, kElemAddress);
}

int QRLConnectionInfo::Writer::operator()(QRLMessageIterator& it,
                                          const QRLConnectionInfo& c) const {
  if (c.address.empty()) return -1;
  if (!c.protocol.empty()) it.putValue(c.protocol, kElemProtocol);
  if (c.port != 0) it.putValue(c.port, kElemPort);
  if (!c.secret.empty()) it.putValueBase64(c.secret, kElemSecret);
  it.putObject(c.credentials, kElemLogin);
  return it.putValue(c.address, kElemAddress);
}

// ---------------------------------------------------------------------------
// QRLAgentConnectionInfo

QRLAgentConnectionInfo::QRLAgentConnectionInfo(const QRLEID& eid) : QRLConnectionInfo() {
  protocol = kProtocolAgent;
  address = eid.toString();
}

QRLAgentConnectionInfo::QRLAgentConnectionInfo(const QRLAgentConnectionInfo&) = default;

QRLAgentConnectionInfo& QRLAgentConnectionInfo::operator=(const QRLAgentConnectionInfo&) = default;

QRLAgentConnectionInfo::~QRLAgentConnectionInfo() = default;

const QRLConnectionInfo& QRLAgentConnectionInfo::masterConnectionInfo() {
  // Built whole on the first call; the language serialises concurrent
  // first calls, and nothing writes to it afterwards.
  static const QRLConnectionInfo info = agentConnectionInfo("master");
  return info;
}

const QRLConnectionInfo& QRLAgentConnectionInfo::localConnectionInfo() {
  static const QRLConnectionInfo info = agentConnectionInfo("local");
  return info;
}

// ---------------------------------------------------------------------------
// QRLSecurityPrincipal

QRLSecurityPrincipal::Reader::Reader() : alternateItems(false) {}
QRLSecurityPrincipal::Reader::Reader(bool alternate) : alternateItems(alternate) {}

int QRLSecurityPrincipal::Reader::operator()(const QRLMessageIterator& it,
                                             QRLSecurityPrincipal& p) const {
  int result = it.getObject(p.groups, makeListReader(p.groups, kElemGroup, false), 0);
  if (result != 0) return result;
  result = it.getObject(p.names1737, makeListReader(p.names1737, kElemNames1737, false), 0);
  if (result != 0) return result;
  result = it.getObject(p.names2121, makeListReader(p.names2121, kNames2121Item, false), 0);
  if (result != 0) return result;
  if (it.seek(kElemData) == 0) {
    result = it.getObject(p.attributes,
                          makeListReader(p.attributes, attributeItemId(alternateItems), false), 0);
    it.seekUp();
    if (result != 0) return result;
  }
  return it.getObject(static_cast<QRLAuthName&>(p), QRLAuthName::Reader(), 0);
}

QRLSecurityPrincipal::Writer::Writer() : alternateItems(false) {}
QRLSecurityPrincipal::Writer::Writer(bool alternate) : alternateItems(alternate) {}

int QRLSecurityPrincipal::Writer::operator()(QRLMessageIterator& it,
                                             const QRLSecurityPrincipal& p) const {
  int result = it.putObject(p.groups, makeListWriter(p.groups, kElemGroup), 0);
  if (result != 0) return result;
  result = it.putObject(p.names1737, makeListWriter(p.names1737, kElemNames1737), 0);
  if (result != 0) return result;
  result = it.putObject(p.names2121, makeListWriter(p.names2121, kNames2121Item), 0);
  if (result != 0) return result;
  if (!p.attributes.empty()) {
    result = it.putObject(p.attributes,
                          makeListWriter(p.attributes, attributeItemId(alternateItems)), kElemData);
    if (result != 0) return result;
  }
  return it.putObject(static_cast<const QRLAuthName&>(p), QRLAuthName::Writer(), 0);
}

}  // namespace QRL
