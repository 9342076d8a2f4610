#include <QRLCommon/QRLError.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLMessage/QRLMessageContainers.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLAgentConnectionInfo;
using QRL::QRLAuthName;
using QRL::QRLConnectionInfo;
using QRL::QRLGUID;
using QRL::QRLOptionalProperty;
using QRL::QRLRealm;
using QRL::QRLSecurityPrincipal;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;

// ---------------------------------------------------------------------------
// Authentication names

// Every combination of flag and text over a small alphabet, an unset value
// still holding text included.
std::vector<QRLOptionalProperty<std::string> > optionalTexts() {
  std::vector<QRLOptionalProperty<std::string> > values;
  for (const char* text : {"", "a", "b"}) {
    QRLOptionalProperty<std::string> unset;
    unset.value() = text;
    values.push_back(unset);
    values.push_back(QRLOptionalProperty<std::string>(text));
  }
  return values;
}

std::vector<QRLAuthName> generatedNames() {
  std::vector<QRLAuthName> names;
  for (const QRLOptionalProperty<std::string>& d : optionalTexts()) {
    for (const QRLOptionalProperty<std::string>& n : optionalTexts()) {
      QRLAuthName name;
      name.domain = d;
      name.name = n;
      names.push_back(name);
    }
  }
  return names;
}

TEST(AuthName, OrderIsAStrictWeakOrder) {
  const std::vector<QRLAuthName> names = generatedNames();
  auto equivalent = [](const QRLAuthName& a, const QRLAuthName& b) { return !(a < b) && !(b < a); };
  for (const QRLAuthName& a : names) {
    EXPECT_FALSE(a < a);
    for (const QRLAuthName& b : names) {
      if (a < b) {
        EXPECT_FALSE(b < a);
      }
      for (const QRLAuthName& c : names) {
        if (a < b && b < c) {
          EXPECT_TRUE(a < c);
        }
        if (equivalent(a, b) && equivalent(b, c)) {
          EXPECT_TRUE(equivalent(a, c));
        }
      }
    }
  }
}

TEST(AuthName, OrderAndEquality) {
  QRLAuthName unsetDomain("user", "");
  QRLAuthName emptyDomain("user", "");
  emptyDomain.domain.set("");
  // Different, and both kept by a set.
  EXPECT_NE(unsetDomain, emptyDomain);
  EXPECT_TRUE(unsetDomain < emptyDomain);
  EXPECT_EQ(2u, (std::set<QRLAuthName>{unsetDomain, emptyDomain}.size()));

  // Domain first, whatever the names.
  EXPECT_TRUE(QRLAuthName("zz", "d1") < QRLAuthName("aa", "d2"));
  EXPECT_FALSE(QRLAuthName("aa", "d2") < QRLAuthName("zz", "d1"));

  // The realm plays no part.
  QRLAuthName inRealm("user", "dom");
  inRealm.realm = QRLRealm::sqlRealmID;
  EXPECT_EQ(QRLAuthName("user", "dom"), inRealm);
  EXPECT_EQ(1u, (std::set<QRLAuthName>{QRLAuthName("user", "dom"), inRealm}.size()));

  const QRLAuthName empty("", "");
  EXPECT_TRUE(empty.name.isSet());
  EXPECT_FALSE(empty.domain.isSet());
}

TEST(AuthName, RoundTripKeepsAnyBytes) {
  Msg m;
  QRLAuthName written(std::string("us\0er\n", 6), std::string("d\xff\0m", 4));
  written.realm = QRLGUID(5, 6);
  ASSERT_EQ(0, m.it().putObject(written, 10));
  ASSERT_EQ(0, m.it().seek(10));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 148), m.it().curType());
  EXPECT_EQ((Ids{1374, 1026, 1957}), childIds(m.it()));
  m.it().seekUp();

  QRLAuthName read;
  ASSERT_EQ(0, m.it().getObject(read, 10));
  EXPECT_EQ(written, read);
  EXPECT_EQ(written.name.get(), read.name.get());
  EXPECT_EQ(written.realm, read.realm);
}

TEST(AuthName, ReaderWithoutRealmFailsAfterStoringNameAndDomain) {
  Msg m;
  m.it().putValueBase64("user", 1026);
  m.it().putValueBase64("dom", 1374);
  QRLAuthName read;
  EXPECT_EQ(-1, m.it().getObject(read, QRLAuthName::Reader(), 0));
  EXPECT_EQ(QRLAuthName("user", "dom"), read);
}

TEST(AuthName, AbsentDomainKeepsItsFlag) {
  Msg m;
  m.it().putValueBase64("user", 1026);
  m.it().putObject(QRLGUID(1, 2), 1957);

  QRLAuthName wasSet("old", "olddom");
  ASSERT_EQ(0, m.it().getObject(wasSet, QRLAuthName::Reader(), 0));
  EXPECT_TRUE(wasSet.domain.isSet());
  EXPECT_EQ("olddom", wasSet.domain.get());
  EXPECT_EQ("user", wasSet.name.get());
  EXPECT_EQ(QRLGUID(1, 2), wasSet.realm);

  QRLAuthName wasUnset;
  ASSERT_EQ(0, m.it().getObject(wasUnset, QRLAuthName::Reader(), 0));
  EXPECT_FALSE(wasUnset.domain.isSet());
}

// ---------------------------------------------------------------------------
// Realms

QRLRealm realm(const QRLGUID& id, int type, const std::string& name, bool readOnly) {
  QRLRealm r;
  r.id = id;
  r.type = type;
  r.name = name;
  r.readOnly = readOnly;
  return r;
}

TEST(Realm, WellKnownIds) {
  const std::pair<const QRLGUID*, std::int64_t> ids[] = {
      {&QRLRealm::systemRealmID, 0},
      {&QRLRealm::sessionRealmID, 0x0200000000000000LL},
      {&QRLRealm::foreignSecurityPrincipalRealmID, 0x0300000000000000LL},
      {&QRLRealm::externalSystemRealmID, 0x0400000000000000LL},
      {&QRLRealm::sqlRealmID, 0x0500000000000000LL},
      {&QRLRealm::internalRealmID, 0x0600000000000000LL},
      {&QRLRealm::autoRealmID, 0x0700000000000000LL},
  };
  for (const auto& id : ids) EXPECT_EQ(QRLGUID(0, id.second), *id.first);
  EXPECT_EQ(QRLRealm::systemRealmID, QRLRealm().id);
}

TEST(Realm, SetChangesOnlyTheNameWhenAllowed) {
  const QRLGUID id(1, 1);
  struct Case {
    const char* what;
    QRLRealm target;
    QRLRealm other;
    bool allowed;
  } cases[] = {
      {"same kind and id", realm(id, 3, "old", false), realm(id, 3, "new", false), true},
      {"another id", realm(id, 3, "old", false), realm(QRLGUID(1, 2), 3, "new", false), false},
      {"another kind", realm(id, 3, "old", false), realm(id, 4, "new", false), false},
      {"target read-only", realm(id, 3, "old", true), realm(id, 3, "new", false), false},
      {"other read-only", realm(id, 3, "old", false), realm(id, 3, "new", true), false},
  };
  for (Case& c : cases) {
    QRL::clearErrorMessage();
    const QRLRealm before = c.target;
    const int result = c.target.set(c.other);
    if (c.allowed) {
      EXPECT_EQ(0, result) << c.what;
      EXPECT_EQ("new", c.target.name) << c.what;
      EXPECT_EQ("", QRL::lastErrorMessage()) << c.what;
    } else {
      EXPECT_EQ(-1, result) << c.what;
      EXPECT_EQ("Couldn't change read-only parameters", QRL::lastErrorMessage()) << c.what;
      EXPECT_EQ(before.name, c.target.name) << c.what;
    }
    EXPECT_EQ(before.id, c.target.id) << c.what;
    EXPECT_EQ(before.type, c.target.type) << c.what;
    EXPECT_EQ(before.readOnly, c.target.readOnly) << c.what;
  }
}

TEST(Realm, RoundTripAndReadOnlyFlag) {
  Msg m;
  const QRLRealm written = realm(QRLGUID(7, 8), 5, "corp", true);
  ASSERT_EQ(0, m.it().putObject(written, QRLRealm::Writer(), 0));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 159), m.it().curType());
  EXPECT_EQ((Ids{2116, 1026, 1007, 1010}), childIds(m.it()));
  QRLRealm read;
  ASSERT_EQ(0, m.it().getObject(read, QRLRealm::Reader(), 0));
  EXPECT_EQ(written.id, read.id);
  EXPECT_EQ(5, read.type);
  EXPECT_EQ("corp", read.name);
  EXPECT_TRUE(read.readOnly);

  Msg plain;
  ASSERT_EQ(0, plain.it().putObject(realm(QRLGUID(7, 8), 5, "corp", false), QRLRealm::Writer(), 0));
  QRLRealm wasReadOnly = realm(QRLGUID(), 0, "", true);
  ASSERT_EQ(0, plain.it().getObject(wasReadOnly, QRLRealm::Reader(), 0));
  EXPECT_FALSE(wasReadOnly.readOnly);
}

TEST(Realm, ReaderNeedsNameAndTypeButNotId) {
  {
    Msg m;
    m.it().putValue("n", 1026);
    m.it().putValue(2, 1007);
    QRLRealm r = realm(QRLGUID(3, 4), 0, "", false);
    EXPECT_EQ(0, m.it().getObject(r, QRLRealm::Reader(), 0));
    EXPECT_EQ(QRLGUID(3, 4), r.id);
  }
  for (int missing : {1026, 1007}) {
    Msg m;
    if (missing != 1026) m.it().putValue("n", 1026);
    if (missing != 1007) m.it().putValue(2, 1007);
    QRLRealm r;
    EXPECT_NE(0, m.it().getObject(r, QRLRealm::Reader(), 0)) << missing;
  }
}

// ---------------------------------------------------------------------------
// Connection records

TEST(ConnectionInfo, Constructors) {
  const QRLConnectionInfo c("host", "admin", "pw");
  EXPECT_EQ("SSL", c.protocol);
  EXPECT_EQ("host", c.address);
  EXPECT_EQ(4434, c.port);
  EXPECT_EQ(QRLAuthName("admin", ""), c.credentials);
  EXPECT_EQ("pw", c.secret);
  EXPECT_EQ(QRLGUID(), c.credentials.realm);

  const QRLConnectionInfo inRealm("host", "admin", "pw", QRLRealm::internalRealmID);
  EXPECT_EQ(QRLRealm::internalRealmID, inRealm.credentials.realm);
  EXPECT_EQ(c, inRealm);  // the realm id is not compared

  const QRLAgentConnectionInfo agent(QRL::QRLEID::EID_LOCAL);
  EXPECT_EQ("agent", agent.protocol);
  EXPECT_EQ(QRL::QRLEID::EID_LOCAL.toString(), agent.address);
  EXPECT_EQ(0, agent.port);
}

TEST(ConnectionInfo, WriterWithoutAddressWritesNothing) {
  Msg m;
  QRLConnectionInfo c("", "admin", "pw");
  EXPECT_EQ(-1, m.it().putObject(c, QRLConnectionInfo::Writer(), 0));
  EXPECT_TRUE(childIds(m.it()).empty());
}

TEST(ConnectionInfo, OptionalFieldsAreWrittenOnlyWhenPresent) {
  struct Case {
    const char* protocol;
    int port;
    const char* secret;
    Ids written;
  } cases[] = {
      {"SSL", 4434, "pw", {1195, 1704, 1032, 1630, 1687}},
      {"", 4434, "pw", {1704, 1032, 1630, 1687}},
      {"SSL", 0, "pw", {1195, 1032, 1630, 1687}},
      {"SSL", 4434, "", {1195, 1704, 1630, 1687}},
      {"", 0, "", {1630, 1687}},
  };
  for (const Case& c : cases) {
    Msg m;
    QRLConnectionInfo info("host", "admin", c.secret);
    info.protocol = c.protocol;
    info.port = c.port;
    ASSERT_EQ(0, m.it().putObject(info, QRLConnectionInfo::Writer(), 0)) << c.protocol << c.port;
    EXPECT_EQ(c.written, childIds(m.it())) << c.protocol << c.port << c.secret;

    QRLConnectionInfo read;
    ASSERT_EQ(0, m.it().getObject(read, QRLConnectionInfo::Reader(), 0));
    EXPECT_EQ(info, read);
  }
}

TEST(ConnectionInfo, SecretTravelsAsBase64) {
  Msg m;
  const std::string secret("p\0w\xfe\n", 5);
  ASSERT_EQ(0, m.it().putObject(QRLConnectionInfo("host", "admin", secret), 5));
  ASSERT_EQ(0, m.it().seek(5));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 149), m.it().curType());
  std::string raw;
  ASSERT_EQ(0, m.it().getValueBase64(raw, 1032));
  EXPECT_EQ(secret, raw);
  m.it().seekUp();
  QRLConnectionInfo read;
  ASSERT_EQ(0, m.it().getObject(read, 5));
  EXPECT_EQ(secret, read.secret);
}

TEST(ConnectionInfo, ReaderRequiresOnlyTheAddress) {
  QRLConnectionInfo held("old", "olduser", "oldpw");
  {
    Msg m;
    m.it().putValue("SSL", 1195);
    m.it().putValue(1, 1704);
    QRLConnectionInfo target = held;
    EXPECT_NE(0, m.it().getObject(target, QRLConnectionInfo::Reader(), 0));
  }
  Msg m;
  m.it().putValue("newhost", 1687);
  QRLConnectionInfo target = held;
  ASSERT_EQ(0, m.it().getObject(target, QRLConnectionInfo::Reader(), 0));
  EXPECT_EQ("newhost", target.address);
  target.address = held.address;
  EXPECT_EQ(held, target);
  EXPECT_EQ(held.port, target.port);
}

TEST(ConnectionInfo, MasterAndLocalAreOneObjectEachAcrossThreads) {
  const int kThreads = 16;
  std::vector<const QRLConnectionInfo*> masters(kThreads);
  std::vector<const QRLConnectionInfo*> locals(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &masters, &locals] {
      masters[i] = &QRLAgentConnectionInfo::masterConnectionInfo();
      locals[i] = &QRLAgentConnectionInfo::localConnectionInfo();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(masters[0], masters[i]);
    EXPECT_EQ(locals[0], locals[i]);
  }
  EXPECT_NE(masters[0], locals[0]);
  EXPECT_EQ("agent", masters[0]->protocol);
  EXPECT_EQ("master", masters[0]->address);
  EXPECT_EQ("agent", locals[0]->protocol);
  EXPECT_EQ("local", locals[0]->address);
  EXPECT_EQ("agent", QRLAgentConnectionInfo::protocolAgent);
}

// ---------------------------------------------------------------------------
// Security principals

boost::shared_ptr<QRL::QRLNamedOpStrListProperty> attribute(const std::string& name,
                                                            const std::string& value) {
  auto p = boost::make_shared<QRL::QRLNamedOpStrListProperty>(name);
  p->get().push_back(value);
  return p;
}

QRLSecurityPrincipal principal() {
  QRLSecurityPrincipal p;
  static_cast<QRLAuthName&>(p) = QRLAuthName("alice", "corp");
  p.realm = QRLGUID(9, 9);
  p.groups = {QRLAuthName("admins", "corp"), QRLAuthName("users", "corp")};
  p.names1737 = {QRLAuthName("a1737", "")};
  p.names2121 = {QRLAuthName("b2121", "x"), QRLAuthName("c2121", "x")};
  p.attributes = {attribute("mail", "alice@corp"), attribute("cn", "Alice")};
  return p;
}

void expectSameNames(const QRLSecurityPrincipal& a, const QRLSecurityPrincipal& b) {
  EXPECT_EQ(static_cast<const QRLAuthName&>(a), static_cast<const QRLAuthName&>(b));
  EXPECT_EQ(a.realm, b.realm);
  EXPECT_EQ(a.groups, b.groups);
  EXPECT_EQ(a.names1737, b.names1737);
  EXPECT_EQ(a.names2121, b.names2121);
}

TEST(SecurityPrincipal, RoundTripWithEitherAttributeItem) {
  for (bool alternate : {false, true}) {
    Msg m;
    const QRLSecurityPrincipal written = principal();
    ASSERT_EQ(0, m.it().putObject(written, QRLSecurityPrincipal::Writer(alternate), 3));
    ASSERT_EQ(0, m.it().seek(3));
    EXPECT_EQ(QRL::QRLDefaultMap::typeKey(292, 148), m.it().curType());
    ASSERT_EQ(0, m.it().seek(1307));
    const int item = alternate ? 1930 : 1918;
    EXPECT_EQ((Ids{item, item}), childIds(m.it())) << alternate;
    m.it().seekRoot();

    QRLSecurityPrincipal read;
    ASSERT_EQ(0, m.it().getObject(read, QRLSecurityPrincipal::Reader(alternate), 3));
    expectSameNames(written, read);
    ASSERT_EQ(2u, read.attributes.size());
    auto it = read.attributes.begin();
    EXPECT_EQ("cn", (*it)->name);
    EXPECT_EQ(std::vector<std::string>{"Alice"}, (*it)->get());
    EXPECT_EQ("mail", (*++it)->name);

    // Read with the other flag, the attributes are not found.
    QRLSecurityPrincipal other;
    ASSERT_EQ(0, m.it().getObject(other, QRLSecurityPrincipal::Reader(!alternate), 3));
    EXPECT_TRUE(other.attributes.empty());
  }
}

TEST(SecurityPrincipal, ReadingAppendsToWhatIsHeld) {
  Msg m;
  QRLSecurityPrincipal written = principal();
  written.attributes.clear();
  ASSERT_EQ(0, m.it().putObject(written, QRLSecurityPrincipal::Writer(), 0));
  const Ids ids = childIds(m.it());
  EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), 1307));

  QRLSecurityPrincipal target;
  target.groups = {QRLAuthName("admins", "corp"), QRLAuthName("old", "corp")};
  target.attributes = {attribute("kept", "v")};
  ASSERT_EQ(0, m.it().getObject(target, QRLSecurityPrincipal::Reader(), 0));
  EXPECT_EQ((std::set<QRLAuthName>{QRLAuthName("admins", "corp"), QRLAuthName("old", "corp"),
                                   QRLAuthName("users", "corp")}),
            target.groups);
  EXPECT_EQ(written.names2121, target.names2121);
  EXPECT_EQ(1u, target.attributes.size());
}

TEST(SecurityPrincipal, BadItemFailsBeforeTheName) {
  Msg m;
  m.it().newChild(1029);  // a group without its realm element
  m.it().putValueBase64("g", 1026);
  m.it().seekUp();
  m.it().putValueBase64("alice", 1026);
  m.it().putObject(QRLGUID(1, 1), 1957);
  QRLSecurityPrincipal target;
  EXPECT_EQ(-1, m.it().getObject(target, QRLSecurityPrincipal::Reader(), 0));
  EXPECT_TRUE(target.groups.empty());
  EXPECT_FALSE(target.name.isSet());
}

}  // namespace
