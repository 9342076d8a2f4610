/*
 * Builds one fixed sample token, flattens tokens into plain values that can be compared, and moves
 * them through a message in binary or text form. The write, serialize, parse and read steps chain
 * in that order, and the text pair can stand in for the middle two. Checks registered through
 * addValueCheck collect in one list that runValueChecks walks later.
 */
#include "BenchToken.h"

#include <QRLFunctionalityCore/QRLSID.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace QRL {
namespace bench {

namespace {

QRLToken makeToken() {
  const QRLEID eid(QRLGUID(0x1122334455667788LL, 0x0102030405060708LL));
  const std::string domain = "S-1-5-21-3623811015-3361044348-30300820-";

  QRLToken t;
  t.user = QRLLocalSID(1001, QRLLocalSID::LocalType1, eid).getSID();
  t.groups.insert(QRLLocalSID(0, QRLLocalSID::LocalAdministrators, eid).getSID());
  t.groups.insert(QRLLocalSID(0, QRLLocalSID::LocalAgent, eid).getSID());
  t.groups.insert(QRLSID("S-1-5-32-544"));
  t.groups.insert(QRLSID("S-1-5-32-545"));
  t.groups.insert(QRLSID("S-1-1-0"));
  t.groups.insert(QRLSID("S-1-5-11"));
  // Counts on the set's size, not on iterations, since a set drops duplicates. With the six SIDs
  // above all distinct, this adds fourteen, ending in 1100 to 1113.
  for (int rid = 1100; t.groups.size() < 20; ++rid) {
    t.groups.insert(QRLSID(domain + std::to_string(rid)));
  }
  t.restrictedGroups.insert(QRLSID("S-1-5-32-551"));
  t.restrictedGroups.insert(QRLSID(domain + "512"));
  t.strings.insert("backup.read");
  t.strings.insert("env.manage");
  t.strings.insert("session:7f3a9c");
  QRLAuthName name("alice.admin", "CORP.EXAMPLE.COM");
  name.realm = QRLGUID(0x0a0b0c0d0e0f1011LL, 0x1213141516171819LL);
  t.authName.set(name);
  return t;
}

// The string is a byte container with its own length, so zero bytes inside a SID survive.
std::string bytesOf(const QRLSID& sid) {
  const std::vector<unsigned char>& b = sid.toBinary();
  return std::string(b.begin(), b.end());
}

std::vector<std::string> bytesOf(const std::set<QRLSID>& sids) {
  std::vector<std::string> out;
  out.reserve(sids.size());
  for (const QRLSID& sid : sids) {
    out.push_back(bytesOf(sid));
  }
  return out;
}

// Keeps an unset property distinct from one set to an empty string.
std::optional<std::string> optionalOf(const QRLOptionalProperty<std::string>& p) {
  return p.isSet() ? std::optional<std::string>(p.get()) : std::nullopt;
}

// A function-local static is constructed on first use, so checks can be registered from static
// initialisers of other source files whatever order those run in.
std::vector<std::pair<const char*, ValueCheck> >& checks() {
  static std::vector<std::pair<const char*, ValueCheck> > all;
  return all;
}

}  // namespace

// The token is built on the first call and then shared; a call made before timing keeps that cost
// out of the measurement.
const QRLToken& benchToken() {
  static const QRLToken token = makeToken();
  return token;
}

PlainToken plainOf(const QRLToken& token) {
  PlainToken p;
  p.user = bytesOf(token.user);
  p.groups = bytesOf(token.groups);
  p.restrictedGroups = bytesOf(token.restrictedGroups);
  p.strings.assign(token.strings.begin(), token.strings.end());
  if (token.authName.isSet()) {
    const QRLAuthName& n = token.authName.get();
    PlainAuthName a;
    a.name = optionalOf(n.name);
    a.domain = optionalOf(n.domain);
    n.realm.getData(a.realmFirst, a.realmSecond);
    p.authName = a;
  }
  return p;
}

std::string differenceOf(const PlainToken& e, const PlainToken& a) {
  if (e.user != a.user) return "user";
  if (e.groups != a.groups) return "groups";
  if (e.restrictedGroups != a.restrictedGroups) return "restrictedGroups";
  if (e.strings != a.strings) return "strings";
  if (e.authName.has_value() != a.authName.has_value()) return "authName presence";
  // Presence is already known to be equal here, so testing the expected side covers both
  // dereferences.
  if (e.authName) {
    if (e.authName->name != a.authName->name) return "authName.name";
    if (e.authName->domain != a.authName->domain) return "authName.domain";
    if (e.authName->realmFirst != a.authName->realmFirst ||
        e.authName->realmSecond != a.authName->realmSecond) {
      return "authName.realm";
    }
  }
  return "";
}

// The caller owns the returned message and ends it with destroy(), as the failure path here does.
QRLMessage* writeTokenMessage(const QRLToken& token) {
  QRLMessage* msg = QRLMsgFactory::createNew();
  if (msg == nullptr) return nullptr;
  std::unique_ptr<QRLMessageIterator> it(msg->newIterator());
  if (!it || it->putObject(token, kTokenElement) != 0) {
    // The iterator works on the message, so it is released before the message is destroyed.
    it.reset();
    msg->destroy();
    return nullptr;
  }
  return msg;
}

int serializeMessage(const QRLMessage& msg, std::string& bytes) {
  char* buffer = nullptr;
  int size = 0;
  if (msg.serialize(&buffer, &size, nullptr, QRL_MESSAGE_VERSION) != 0) return -1;
  // The explicit size matters because binary output may contain zero bytes.
  bytes.assign(buffer, static_cast<std::size_t>(size));
  std::free(buffer);
  return 0;
}

QRLMessage* parseMessage(const std::string& bytes) {
  return QRLMsgFactory::createNew(bytes.data(), static_cast<int>(bytes.size()));
}

int readTokenMessage(QRLMessage& msg, QRLToken& token) {
  std::unique_ptr<QRLMessageIterator> it(msg.newIterator());
  if (!it) return -1;
  return it->getObject(token, kTokenElement);
}

// On failure the caller's text is left unchanged. The returned buffer is released with free, not
// delete.
int messageToText(const QRLMessage& msg, std::string& text) {
  char* buffer = msg.toText(nullptr, "", QRL_MESSAGE_VERSION);
  if (buffer == nullptr) return -1;
  text.assign(buffer);
  std::free(buffer);
  return 0;
}

QRLMessage* messageFromText(const std::string& text) {
  QRLMessage* msg = QRLMsgFactory::createNew();
  if (msg == nullptr) return nullptr;
  if (msg->fromText(text.c_str(), nullptr) != 0) {
    msg->destroy();
    return nullptr;
  }
  return msg;
}

// Only the name pointer is stored, so the name must outlive the list, as a literal does. The
// constant true lets a call initialise a namespace-scope variable.
bool addValueCheck(const char* name, ValueCheck check) {
  checks().emplace_back(name, std::move(check));
  return true;
}

// A failure doesn't stop the loop, so one run reports every mismatch; an empty list gives 0.
int runValueChecks() {
  int failed = 0;
  for (const auto& c : checks()) {
    const std::string why = c.second();
    if (!why.empty()) {
      std::fprintf(stderr, "value check %s: %s\n", c.first, why.c_str());
      ++failed;
    }
  }
  return failed;
}

}  // namespace bench
}  // namespace QRL
