#include <QRLCommon/QRLError.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLDirRealm.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <string>
#include <vector>

namespace QRL {

namespace {

// Element ids.
constexpr int kBaseDN = 1958;   // the base DN of a directory realm
constexpr int kEntryDN = 1959;  // the entry DN; ends with the base DN
constexpr int kDn = 1928;       // the DN of a directory entry

constexpr int kDirectoryRealmType = 1;  // the realm type of a directory realm

int readBase64(const QRLMessageIterator& it, QRLOptionalProperty<std::string>& field, int id) {
  std::string text;
  if (it.getValueBase64(text, id) != 0) return -1;
  field.set(text);
  return 0;
}

}  // namespace

// Built after the directory controls and their identifiers.
QRL_REGISTER_DERIVED_PARSER(g_dirRealmRegistration, false, QRLDirRealm, QRLRealm);

// ---------------------------------------------------------------------------
// QRLDirRealm::LoginType

int QRLDirRealm::LoginType::Reader::operator()(const QRLMessageIterator& it, LoginType& l) const {
  readBase64(it, l.domain, kElemDomain);
  readBase64(it, l.name, kElemName);
  QRLGUID id;
  if (it.getObject(id, kElemRealm) == 0) l.realm.set(id);
  return 0;
}

int QRLDirRealm::LoginType::Writer::operator()(QRLMessageIterator& it, const LoginType& l) const {
  if (l.domain.isSet()) it.putValueBase64(l.domain.get(), kElemDomain);
  if (l.name.isSet()) it.putValueBase64(l.name.get(), kElemName);
  if (l.realm.isSet()) it.putObject(l.realm.get(), kElemRealm);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDirRealm

QRLDirRealm::QRLDirRealm() : QRLRealm(), host(), port(0), baseDN(), entryDN(), login() {
  type = kDirectoryRealmType;
}

QRLDirRealm::QRLDirRealm(const QRLDirRealm&) = default;

QRLDirRealm& QRLDirRealm::operator=(const QRLDirRealm&) = default;

QRLDirRealm::~QRLDirRealm() = default;

bool QRLDirRealm::isValid() const {
  if (host.empty()) return false;
  if (port == 0) return false;
  if (entryDN.size() < baseDN.size()) return false;
  return compareNoCase(baseDN, entryDN.substr(entryDN.size() - baseDN.size()), -1) == 0;
}

int QRLDirRealm::set(const QRLRealm& other) {
  const QRLDirRealm* const dir = dynamic_cast<const QRLDirRealm*>(&other);
  if (dir == nullptr) {
    setErrorMessage("Invalid realm type");
    return -1;
  }
  if (!dir->isValid()) {
    setErrorMessage("Invalid realm parameters");
    return -1;
  }
  // The last check: it changes only the name, and only when it succeeds.
  const int result = QRLRealm::set(other);
  if (result != 0) return result;
  host = dir->host;
  baseDN = dir->baseDN;
  entryDN = dir->entryDN;
  port = dir->port;
  login = dir->login;
  if (!login.realm.isSet()) login.realm.set(dir->id);
  return 0;
}

int QRLDirRealm::Reader::operator()(const QRLMessageIterator& it, QRLDirRealm& r) const {
  // A missing login keeps the one held; reading a present one never fails.
  it.getObject(r.login, kElemLogin);
  if (it.getObject(static_cast<QRLRealm&>(r), QRLRealm::Reader(), 0) != 0) return -1;
  if (r.type != kDirectoryRealmType) return -1;
  if (it.getValue(r.host, kElemAddress) != 0 || r.host.empty()) return -1;
  if (it.getValue(r.port, kElemPort) != 0 || r.port == 0) return -1;
  if (it.getValue(r.baseDN, kBaseDN) != 0) return -1;
  if (it.getValue(r.entryDN, kEntryDN) != 0) return -1;
  return r.isValid() ? 0 : -1;
}

int QRLDirRealm::Writer::operator()(QRLMessageIterator& it, const QRLDirRealm& r) const {
  if (!r.isValid()) return -1;
  it.putObject(r.login, kElemLogin);
  if (it.putObject(static_cast<const QRLRealm&>(r), QRLRealm::Writer(), 0) != 0) return -1;
  if (it.putValue(r.host, kElemAddress) != 0) return -1;
  if (it.putValue(r.port, kElemPort) != 0) return -1;
  if (it.putValue(r.baseDN, kBaseDN) != 0) return -1;
  return it.putValue(r.entryDN, kEntryDN);
}

// ---------------------------------------------------------------------------
// QRLDirMod

QRLDirMod::QRLDirMod() : QRLNamedOpStrListProperty() {}

QRLDirMod::QRLDirMod(const QRLNamedOpStrListProperty& p) : QRLNamedOpStrListProperty(p) {}

QRLDirMod::QRLDirMod(const QRLDirMod&) = default;

QRLDirMod& QRLDirMod::operator=(const QRLDirMod&) = default;

QRLDirMod::~QRLDirMod() = default;

// ---------------------------------------------------------------------------
// QRLDirAttribute and QRLDirEntry

QRLDirAttribute::QRLDirAttribute(const std::string& n)
    : QRLProperty<std::vector<std::string> >(), name(n) {}

int QRLDirAttributeReader::operator()(const QRLMessageIterator& it, QRLDirAttribute& a) const {
  if (it.getValue(a.name, kElemName) != 0) return -1;
  const QRLReaderListT<int, QRLReaderListDataT<Base64Reader> > values(kElemValue, false);
  return values(it, a.get()) == 0 ? 0 : -1;
}

int QRLDirAttributeWriter::operator()(QRLMessageIterator& it, const QRLDirAttribute& a) const {
  it.putValue(a.name, kElemName);
  makeListWriter(Base64Writer(), kElemValue)(it, a.get());
  return 0;
}

int QRLDirEntry::Reader::operator()(const QRLMessageIterator& it, QRLDirEntry& e) const {
  if (it.getValue(e.dn, kDn) != 0) return -1;
  const QRLReaderListT<int, QRLReaderListDataT<QRLDirAttributeReader> > items(kElemAttribute,
                                                                              false);
  return it.getObject(e.attributes, items, 0) == 0 ? 0 : -1;
}

int QRLDirEntry::Writer::operator()(QRLMessageIterator& it, const QRLDirEntry& e) const {
  if (it.putValue(e.dn, kDn) != 0) return -1;
  return it.putObject(e.attributes, makeListWriter(QRLDirAttributeWriter(), kElemAttribute), 0);
}

}  // namespace QRL
