#include <QRLCommon/QRLTSS.h>
#include <QRLCommon/internal/QRLTLS.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLToken.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <win32/QRLWinSecurity.h>

#include <utility>

namespace QRL {

namespace {

constexpr int kGroups = 2011;            // the group SIDs (items 1911)
constexpr int kRestrictedGroups = 2012;  // the restricted group SIDs (items 1911)
constexpr int kStrings = 2013;           // the strings of a token
constexpr int kStringItem = 2014;        // item of the strings

// Built on first use, from the library's load hook or a thread's first
// token, so that it exists whatever order the units are built in.
QRLTLS<QRLToken>& tokenSlot() {
  static QRLTLS<QRLToken> slot;
  return slot;
}

// Marks the threads that the entry point has attached (or their first use
// did); a thread reset afterwards stays attached and gets a default token.
// A storage key rather than thread_local: the library leaves no dynamic TLS
// behind in threads that outlive an unload.
class AttachedMark {
 public:
  AttachedMark() : m_key(0), m_hasKey(TSS_key_create(&m_key, nullptr) == 0) {}
  ~AttachedMark() {
    if (m_hasKey) {
      TSS_key_delete(m_key);
    }
  }
  AttachedMark(const AttachedMark&) = delete;
  AttachedMark& operator=(const AttachedMark&) = delete;

  // Without a key every thread counts as attached: its first token is
  // then a default one, never an agent token put back over a later one.
  bool isSet() const { return !m_hasKey || TSS_get(m_key) != nullptr; }
  void set() {
    if (m_hasKey) {
      TSS_set(m_key, this);
    }
  }

 private:
  unsigned long m_key;
  bool m_hasKey;
};

AttachedMark& attachedMark() {
  static AttachedMark mark;
  return mark;
}

// The null SID is the user of every default token, and the empty SID no
// SID at all: neither may grant a right, whatever the SID functions say.
bool grantsNothing(const QRLSID& sid) {
  static const QRLSID nullSID = QRLSID::createWellKnownSID(QRLSID::NullSID);
  return sid.toBinary().empty() || sid == nullSID;
}

bool isBuiltinOrDomainAdministrators(const QRLSID& sid) {
  PSID raw = const_cast<unsigned char*>(sid.toBinary().data());
  return IsWellKnownSid(raw, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(raw, WinAccountAdministratorSid);
}

bool isLocalAdministratorsSID(const QRLSID& sid) {
  if (grantsNothing(sid)) {
    return false;
  }
  return sid.isWellKnownSID(QRLSID::LocalAdministrators) || isBuiltinOrDomainAdministrators(sid);
}

// envAdmins is empty when no environment is named.
bool isEnvAdministratorsSID(const QRLSID& sid, const QRLSID& envAdmins) {
  if (grantsNothing(sid)) {
    return false;
  }
  return (!envAdmins.toBinary().empty() && sid == envAdmins) ||
         isBuiltinOrDomainAdministrators(sid);
}

}  // namespace

QRLToken::QRLToken() : user(), groups(), restrictedGroups(), strings(), authName() {}
QRLToken::QRLToken(const QRLToken&) = default;
QRLToken& QRLToken::operator=(const QRLToken&) = default;
QRLToken::~QRLToken() = default;

bool QRLToken::isLocalAdministrators() const {
  if (isLocalAdministratorsSID(user)) {
    return true;
  }
  for (const QRLSID& group : groups) {
    if (isLocalAdministratorsSID(group)) {
      return true;
    }
  }
  return false;
}

bool QRLToken::isEnvAdministrators(const QRLEID& eid) const {
  QRLSID envAdmins;
  envAdmins.fromBinary(nullptr, 0);
  if (eid.isValid()) {
    envAdmins = QRLLocalSID(0, QRLLocalSID::LocalAdministrators, eid).getSID();
  }
  if (isEnvAdministratorsSID(user, envAdmins)) {
    return true;
  }
  for (const QRLSID& group : groups) {
    if (isEnvAdministratorsSID(group, envAdmins)) {
      return true;
    }
  }
  return false;
}

void QRLToken::restrict(const QRLToken& by) {
  // By itself: every step would add or remove nothing.
  if (&by == this) {
    return;
  }
  restrictedGroups.insert(by.restrictedGroups.begin(), by.restrictedGroups.end());
  for (const QRLSID& group : by.groups) {
    if (groups.count(group) == 0) {
      restrictedGroups.insert(group);
    }
  }
  for (auto i = groups.begin(); i != groups.end();) {
    if (by.groups.count(*i) == 0) {
      restrictedGroups.insert(*i);
      i = groups.erase(i);
    } else {
      ++i;
    }
  }
  for (auto i = strings.begin(); i != strings.end();) {
    if (by.strings.count(*i) == 0) {
      i = strings.erase(i);
    } else {
      ++i;
    }
  }
}

QRLToken& QRLToken::getCurrentInternal() {
  if (!attachedMark().isSet()) {
    // No thread-attach notification on this platform: a thread that
    // the entry point has not seen is attached now.
    attachThread();
  }
  return tokenSlot().get();
}

const QRLToken& QRLToken::getCurrent() { return getCurrentInternal(); }

QRLToken QRLToken::setCurrent(const QRLToken& token) {
  QRLToken& current = getCurrentInternal();
  QRLToken previous = current;
  current = token;
  return previous;
}

const QRLToken QRLToken::getAgentToken() {
  if (QRLConfiguration::getLocalEID().isValid()) {
    QRLToken agent;
    agent.user = QRLSID::createWellKnownSID(QRLSID::LocalAgent);
    agent.groups.insert(agent.user);
    agent.groups.insert(QRLSID::createWellKnownSID(QRLSID::LocalAdministrators));
    return agent;
  }
  static const QRLToken fallback = [] {
    QRLToken t;
    t.groups.insert(t.user);
    return t;
  }();
  return fallback;
}

void QRLToken::attachThread() {
  attachedMark().set();
  tokenSlot().set(getAgentToken());
}

void QRLToken::detachThread() {
  attachedMark().set();
  tokenSlot().reset();
}

int QRLToken::Reader::operator()(const QRLMessageIterator& it, QRLToken& token) const {
  // Straight into the token: a SID that fails to read leaves it as it was.
  const int rc = it.getObject(token.user, kElemUser);
  if (rc != 0) {
    return rc;
  }
  token.groups.clear();
  token.restrictedGroups.clear();
  token.strings.clear();
  // Not tested: a missing list, or one cut short by an unreadable item,
  // only leaves the token with fewer groups and so fewer rights.
  it.getObject(token.groups, makeListReader(token.groups, kElemSid, false), kGroups);
  it.getObject(token.restrictedGroups, makeListReader(token.restrictedGroups, kElemSid, false),
               kRestrictedGroups);
  it.getObject(token.strings,
               QRLReaderListT<int, QRLReaderSetDataT<TextReader> >(kStringItem, false), kStrings);
  if (it.seekPresence(kElemName) == 0) {
    // Straight into the token's name, with a copy to put back: a name
    // that fails half way leaves the old one.
    QRLAuthName& name = token.authName.value();
    const QRLAuthName old = name;
    if (it.getObject(name, kElemName) == 0) {
      token.authName.setIsSet(true);
    } else {
      name = old;
    }
  }
  return 0;
}

int QRLToken::Writer::operator()(QRLMessageIterator& it, const QRLToken& token) const {
  int rc = it.putObject(token.user, kElemUser);
  if (rc != 0) {
    return rc;
  }
  rc = it.putObject(token.groups, makeListWriter(token.groups, kElemSid), kGroups);
  if (rc != 0) {
    return rc;
  }
  rc = it.putObject(token.restrictedGroups, makeListWriter(token.restrictedGroups, kElemSid),
                    kRestrictedGroups);
  if (rc != 0) {
    return rc;
  }
  rc = it.putObject(token.strings, makeListWriter(TextWriter(), kStringItem), kStrings);
  if (rc != 0) {
    return rc;
  }
  if (token.authName.isSet()) {
    rc = it.putObject(token.authName.get(), kElemName);
  }
  return rc;
}

QRLTokenHolder::QRLTokenHolder(const QRLToken& token) : m_previous(QRLToken::setCurrent(token)) {}

QRLTokenHolder::QRLTokenHolder(const QRLTokenHolder& other) = default;

QRLTokenHolder& QRLTokenHolder::operator=(const QRLTokenHolder& other) = default;

QRLTokenHolder::~QRLTokenHolder() { QRLToken::setCurrent(m_previous); }

}  // namespace QRL
