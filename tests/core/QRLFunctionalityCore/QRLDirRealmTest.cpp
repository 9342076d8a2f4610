/*
 * Checks directory realms and directory entries: their validity rule, their form in a message, and
 * how one realm takes over the settings of another. A realm goes out and comes back through the
 * registry of its base class, and the validity rule is enforced at writing, at reading and in set.
 * The failure cases start from a valid realm and spoil one thing, so that the result can be put
 * down to that change. The entry tests at the end cover attribute values of arbitrary bytes and
 * what remains in an entry after a failed read.
 */
#include <QRLCommon/QRLError.h>
#include <QRLFunctionalityCore/QRLDirRealm.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <functional>
#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLDirAttribute;
using QRL::QRLDirEntry;
using QRL::QRLDirRealm;
using QRL::QRLGUID;
using QRL::QRLRealm;
using qrltest::childIds;
using Msg = qrltest::TestMessage;

typedef std::vector<int> Ids;
typedef std::vector<std::string> Strings;

// Gives a realm that passes isValid, with a fixed id so that two results can be used as source and
// target of set. Only the name part of the login is set; its domain and realm stay unset, which
// the login tests depend on. Callers that pass their own names must keep the entry under the base
// to stay valid.
QRLDirRealm dirRealm(const std::string& baseDN = "o=base",
                     const std::string& entryDN = "cn=admin,o=base") {
  QRLDirRealm r;
  r.id = QRLGUID(4, 2);
  r.name = "directory";
  r.host = "ldap.example";
  r.port = 389;
  r.baseDN = baseDN;
  r.entryDN = entryDN;
  r.login.name.set("admin");
  return r;
}

TEST(DirRealm, Defaults) {
  const QRLDirRealm r;
  EXPECT_EQ(1, r.type);
  EXPECT_EQ(QRLGUID(), r.id);
  EXPECT_FALSE(r.readOnly);
  EXPECT_EQ(0, r.port);
  EXPECT_FALSE(r.login.name.isSet());
  EXPECT_FALSE(r.login.domain.isSet());
  EXPECT_FALSE(r.login.realm.isSet());
}

// Host and port must be given. With an empty base any entry name will do; otherwise the entry must
// end in the base, compared without regard to case, so "CN=Admin,O=Base" fits "o=base". An entry
// equal to the base passes, and "base", shorter than "o=base", does not.
TEST(DirRealm, IsValid) {
  struct Case {
    const char* host;
    int port;
    const char* baseDN;
    const char* entryDN;
    bool valid;
  } cases[] = {
      {"h", 389, "", "", true},
      {"h", 389, "", "anything", true},
      {"h", 389, "o=base", "CN=Admin,O=Base", true},
      {"h", 389, "o=base", "o=base", true},
      {"h", 389, "o=base", "cn=admin,o=other", false},
      {"h", 389, "o=base", "base", false},
      {"", 389, "", "", false},
      {"h", 0, "", "", false},
  };
  for (const Case& c : cases) {
    QRLDirRealm r;
    r.host = c.host;
    r.port = c.port;
    r.baseDN = c.baseDN;
    r.entryDN = c.entryDN;
    EXPECT_EQ(c.valid, r.isValid())
        << c.host << ":" << c.port << " " << c.baseDN << " / " << c.entryDN;
  }
}

TEST(DirRealm, RoundTripThroughTheRealmRegistry) {
  Msg m;
  QRLDirRealm written = dirRealm();
  written.readOnly = true;
  written.login.domain.set("CORP");
  written.login.realm.set(QRLGUID(8, 8));
  // Held by a pointer to the base class, so the writer has to find the directory realm from the
  // object's dynamic type.
  const boost::shared_ptr<QRLRealm> held(new QRLDirRealm(written));
  ASSERT_EQ(0, m.it().putObject(held, QRL::QRLWriterDerived<QRLRealm>(), 7));
  ASSERT_EQ(0, m.it().seek(7));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(270, 182), m.it().curType());
  // 1630 is the login child. The last four are the host, the port, the base name and the entry
  // name.
  EXPECT_EQ((Ids{1630, 2116, 1026, 1007, 1010, 1687, 1704, 1958, 1959}), childIds(m.it()));
  // The read below looks for child 7 from its parent, so the iterator must leave the node first.
  m.it().seekUp();

  boost::shared_ptr<QRLRealm> read;
  ASSERT_EQ(0, m.it().getObject(read, QRL::QRLReaderDerived<QRLRealm>(false), 7));
  const QRLDirRealm* r = dynamic_cast<const QRLDirRealm*>(read.get());
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(written.id, r->id);
  EXPECT_EQ("directory", r->name);
  EXPECT_TRUE(r->readOnly);
  EXPECT_EQ("ldap.example", r->host);
  EXPECT_EQ(389, r->port);
  EXPECT_EQ("o=base", r->baseDN);
  EXPECT_EQ("cn=admin,o=base", r->entryDN);
  EXPECT_EQ("admin", r->login.name.get());
  EXPECT_EQ("CORP", r->login.domain.get());
  EXPECT_EQ(QRLGUID(8, 8), r->login.realm.get());
  EXPECT_TRUE(r->login.realm.isSet());
}

TEST(DirRealm, LoginWithNothingSetIsAnEmptyChild) {
  Msg m;
  QRLDirRealm r = dirRealm();
  r.login = QRLDirRealm::LoginType();
  ASSERT_EQ(0, m.it().putObject(r, QRLDirRealm::Writer(), 0));
  // The login node is written even with no part set; seek would fail if it had been left out.
  ASSERT_EQ(0, m.it().seek(1630));
  EXPECT_TRUE(childIds(m.it()).empty());
  m.it().seekUp();

  // An absent part keeps the flag it had.
  QRLDirRealm read;
  // Set beforehand to show that reading does not reset the login: the node has no domain, so both
  // flag and text survive. A caller reusing a realm object keeps such old parts.
  read.login.domain.set("kept");
  ASSERT_EQ(0, m.it().getObject(read, QRLDirRealm::Reader(), 0));
  EXPECT_TRUE(read.login.domain.isSet());
  EXPECT_EQ("kept", read.login.domain.get());
  EXPECT_FALSE(read.login.name.isSet());
}

TEST(DirRealm, ReaderRejectsBadNodes) {
  struct Case {
    const char* what;
    std::function<void(QRLDirRealm&)> spoil;
  } cases[] = {
      {"realm type 2", [](QRLDirRealm& r) { r.type = 2; }},
      {"port 0", [](QRLDirRealm& r) { r.port = 0; }},
      {"empty host", [](QRLDirRealm& r) { r.host.clear(); }},
      {"entry outside the base", [](QRLDirRealm& r) { r.entryDN = "cn=x,o=other"; }},
  };
  for (const Case& c : cases) {
    // Written field by field, since the writer refuses what is invalid; the
    // node is stamped as a directory realm first, as its writer would.
    QRLDirRealm bad = dirRealm();
    // One change to a valid realm for each case, so no other rule can be the cause of the refusal.
    c.spoil(bad);
    Msg m;
    m.it().setComplexType(270, 182);
    // The cast limits this to the base fields, among them the type that the first case spoils. The
    // directory fields are then added by hand, past the check in the directory writer.
    m.it().putObject(static_cast<const QRLRealm&>(bad), QRLRealm::Writer(), 0);
    m.it().putValue(bad.host, 1687);
    m.it().putValue(bad.port, 1704);
    m.it().putValue(bad.baseDN, 1958);
    m.it().putValue(bad.entryDN, 1959);
    QRLDirRealm read;
    EXPECT_EQ(-1, m.it().getObject(read, QRLDirRealm::Reader(), 0)) << c.what;

    // The same node read through the registry must fail too and hand out no half-read realm.
    boost::shared_ptr<QRLRealm> held;
    EXPECT_EQ(-1, QRL::QRLReaderDerived<QRLRealm>(true)(m.it(), held)) << c.what;
    EXPECT_FALSE(held) << c.what;
  }
}

TEST(DirRealm, WriterRefusesAnInvalidRealm) {
  Msg m;
  QRLDirRealm r = dirRealm();
  r.port = 0;
  EXPECT_EQ(-1, m.it().putObject(r, QRLDirRealm::Writer(), 0));
  // The check comes before the first field, so a refused realm leaves nothing behind in the
  // message.
  EXPECT_TRUE(childIds(m.it()).empty());
}

TEST(DirRealm, SetChecksEverythingBeforeChangingAnything) {
  QRLDirRealm validOther = dirRealm("o=new", "cn=x,o=new");
  validOther.host = "new.host";
  validOther.name = "renamed";
  QRLDirRealm noHost = validOther;
  noHost.host.clear();
  QRLDirRealm otherId = validOther;
  otherId.id = QRLGUID(9, 9);
  // Given the target's id and type 1, the plain realm can be refused only for its class: set needs
  // a directory realm, not just the matching type number.
  QRLRealm plain;
  plain.id = validOther.id;
  plain.type = 1;

  struct Case {
    const char* what;
    const QRLRealm* other;
    const char* message;
  } cases[] = {
      {"plain realm", &plain, "Invalid realm type"},
      {"invalid directory realm", &noHost, "Invalid realm parameters"},
      {"another id", &otherId, "Couldn't change read-only parameters"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left, so the message compared below comes from this call.
    QRL::clearErrorMessage();
    QRLDirRealm target = dirRealm();
    EXPECT_EQ(-1, target.set(*c.other)) << c.what;
    EXPECT_EQ(c.message, QRL::lastErrorMessage()) << c.what;
    // The source differs from the target in name, host and base, so a partial copy before the
    // refusal would show here. The login realm must not have received its default either.
    EXPECT_EQ("directory", target.name) << c.what;
    EXPECT_EQ("ldap.example", target.host) << c.what;
    EXPECT_EQ("o=base", target.baseDN) << c.what;
    EXPECT_FALSE(target.login.realm.isSet()) << c.what;
  }

  // The source is one that would otherwise be accepted; the flag on the target alone makes set
  // fail.
  QRLDirRealm readOnly = dirRealm();
  readOnly.readOnly = true;
  EXPECT_EQ(-1, readOnly.set(validOther));
  EXPECT_EQ("ldap.example", readOnly.host);
}

TEST(DirRealm, SetTakesTheOtherAndDefaultsTheLoginRealm) {
  QRLDirRealm other = dirRealm("o=new", "cn=x,o=new");
  other.host = "new.host";
  other.port = 636;
  other.name = "renamed";

  QRLDirRealm target = dirRealm();
  ASSERT_EQ(0, target.set(other));
  EXPECT_EQ("renamed", target.name);
  EXPECT_EQ("new.host", target.host);
  EXPECT_EQ(636, target.port);
  EXPECT_EQ("o=new", target.baseDN);
  EXPECT_EQ("cn=x,o=new", target.entryDN);
  ASSERT_TRUE(target.login.realm.isSet());
  // The source left its login realm unset, so set fills it with the source's id, here QRLGUID(4,
  // 2).
  EXPECT_EQ(other.id, target.login.realm.get());

  // A login realm given by the source wins over that default, and replaces the one the first call
  // stored.
  other.login.realm.set(QRLGUID(5, 5));
  ASSERT_EQ(0, target.set(other));
  EXPECT_EQ(QRLGUID(5, 5), target.login.realm.get());
}

// ---------------------------------------------------------------------------
// Directory entries

QRLDirAttribute attribute(const std::string& name, const Strings& values) {
  QRLDirAttribute a(name);
  a.get() = values;
  return a;
}

TEST(DirEntry, RoundTripKeepsAnyBytes) {
  QRLDirEntry written;
  written.dn = "cn=alice,o=base";
  written.attributes.push_back(attribute("objectClass", {"person", "top"}));
  // The length 4 is needed: built from the literal alone, the string would end at its leading zero
  // byte and be empty. The second value is an empty string, which must not vanish from the list.
  written.attributes.push_back(attribute("photo", {std::string("\0\x01\xff\0", 4), ""}));
  written.attributes.push_back(attribute("empty", {}));

  Msg m;
  ASSERT_EQ(0, m.it().putObject(written, 2));
  ASSERT_EQ(0, m.it().seek(2));
  // One name, 1928, then one 1918 node for each attribute, including the one without values.
  EXPECT_EQ((Ids{1928, 1918, 1918, 1918}), childIds(m.it()));
  m.it().seekUp();

  QRLDirEntry read;
  // The reader appends to the attributes already there: one held plus three read makes four, which
  // is why the loop compares index i with i + 1.
  read.attributes.push_back(attribute("held", {"x"}));
  ASSERT_EQ(0, m.it().getObject(read, 2));
  EXPECT_EQ(written.dn, read.dn);
  ASSERT_EQ(4u, read.attributes.size());
  EXPECT_EQ("held", read.attributes[0].name);
  for (size_t i = 0; i < written.attributes.size(); ++i) {
    EXPECT_EQ(written.attributes[i].name, read.attributes[i + 1].name);
    EXPECT_EQ(written.attributes[i].get(), read.attributes[i + 1].get());
  }
}

// The middle attribute has a value but no name. Reading stops there with the first one kept and
// the third never reached, so callers must not take a filled list as a sign of success.
TEST(DirEntry, AttributeWithoutNameFailsKeepingTheEarlierOnes) {
  Msg m;
  m.it().putValue("cn=bob", 1928);
  m.it().newChild(1918);
  m.it().putValue("first", 1026);
  m.it().seekUp();
  m.it().newChild(1918);
  m.it().putValueBase64("orphan", 1018);
  m.it().seekUp();
  m.it().newChild(1918);
  m.it().putValue("third", 1026);
  m.it().seekUp();

  QRLDirEntry read;
  EXPECT_EQ(-1, m.it().getObject(read, QRLDirEntry::Reader(), 0));
  ASSERT_EQ(1u, read.attributes.size());
  EXPECT_EQ("first", read.attributes[0].name);

  // The entry's own name is required as well; an empty node is not read as an empty entry.
  Msg noDn;
  QRLDirEntry other;
  EXPECT_EQ(-1, noDn.it().getObject(other, QRLDirEntry::Reader(), 0));
}

}  // namespace
