// The service interfaces: their special members, and the number and order
// of their operations. Each test implementation overrides every operation,
// marked override, and is concrete: an interface with an operation more
// would leave it abstract, one with an operation less would not compile.
// Each operation answers with its place in the interface, so calls through
// the interface show the order too.

#include <QRLFunctionalityCore/QRLAuthMBase.h>
#include <QRLFunctionalityCore/QRLDirMBase.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLSSOBase.h>
#include <QRLFunctionalityCore/QRLSecurityMBase.h>
#include <QRLFunctionalityCore/QRLSessionMBase.h>
#include <QRLFunctionalityCore/QRLUserMBase.h>
#include <QRLFunctionalityCore/QRLUserProfileBase.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "QRLInterfaceTestSupport.h"

namespace {

using namespace QRL;
using qrltest::Calls;

template <class T, class = void>
struct CanDelete : std::false_type {};
template <class T>
struct CanDelete<T, std::void_t<decltype(delete std::declval<T*>())> > : std::true_type {};

// The root is its virtual table pointer and nothing else, and an object is
// never deleted through it.
static_assert(!std::is_destructible<QRLFunctional>::value, "the root's destructor is public");
static_assert(!CanDelete<QRLFunctional>::value, "deletable through the root");
static_assert(std::has_virtual_destructor<QRLFunctional>::value, "no virtual destructor");
static_assert(std::is_polymorphic<QRLFunctional>::value && !std::is_abstract<QRLFunctional>::value,
              "the root has no pure operation");
static_assert(sizeof(QRLFunctional) == sizeof(void*), "the root holds data");
static_assert(std::is_copy_assignable<QRLFunctional>::value, "the root cannot be assigned");

template <class I>
constexpr bool isInterface() {
  return std::is_abstract<I>::value && std::is_base_of<QRLFunctional, I>::value &&
         std::is_destructible<I>::value && CanDelete<I>::value &&
         std::has_virtual_destructor<I>::value && std::is_copy_assignable<I>::value &&
         sizeof(I) == sizeof(void*);
}
static_assert(isInterface<QRLDirMBase>(), "QRLDirMBase");
static_assert(isInterface<QRLAuthMBase>(), "QRLAuthMBase");
static_assert(isInterface<QRLSecurityMBase>(), "QRLSecurityMBase");
static_assert(isInterface<QRLSessionMBase>(), "QRLSessionMBase");
static_assert(isInterface<QRLUserMBase>(), "QRLUserMBase");
static_assert(isInterface<QRLSSOBase>(), "QRLSSOBase");
static_assert(isInterface<QRLUserProfileBase>(), "QRLUserProfileBase");

class Dir : public QRLDirMBase, public Calls {
 public:
  using Calls::Calls;
  int getRealms(std::vector<QRLDirRealm>&) override { return hit(1); }
  int getRealm(const QRLGUID&, QRLDirRealm&) override { return hit(2); }
  int addRealm(const QRLDirRealm&, QRLGUID&) override { return hit(3); }
  int updateRealm(const QRLDirRealm&) override { return hit(4); }
  int removeRealm(const QRLGUID&) override { return hit(5); }
  int search(const QRLGUID&, const std::string&, const std::string&,
             const std::vector<std::string>&, const QRLDirControlList&, std::vector<QRLDirEntry>&,
             QRLDirControlList&) override {
    return hit(6);
  }
  int getEntry(const QRLGUID&, const std::string&, const std::vector<std::string>&,
               QRLDirEntry&) override {
    return hit(7);
  }
  int addEntry(const QRLGUID&, const QRLDirEntry&) override { return hit(8); }
  int modifyEntry(const QRLGUID&, const std::string&, const std::vector<QRLDirMod>&) override {
    return hit(9);
  }
  int removeEntry(const QRLGUID&, const std::string&) override { return hit(10); }
};

class Auth : public QRLAuthMBase, public Calls {
 public:
  using Calls::Calls;
  int getRealms(std::vector<boost::shared_ptr<QRLRealm> >&) override { return hit(1); }
  int getRealm(const QRLGUID&, boost::shared_ptr<QRLRealm>&) override { return hit(2); }
  int findRealm(const std::string&, boost::shared_ptr<QRLRealm>&) override { return hit(3); }
  int addRealm(const QRLRealm&, QRLGUID&) override { return hit(4); }
  int updateRealm(const QRLRealm&) override { return hit(5); }
  int removeRealm(const QRLGUID&) override { return hit(6); }
  int authenticate(const QRLAuthName&, const std::string&, QRLToken&) override { return hit(7); }
  int getToken(const QRLAuthName&, QRLToken&) override { return hit(8); }
  int changeSecret(const QRLAuthName&, const std::string&, const std::string&) override {
    return hit(9);
  }
  int getPrincipal(const QRLAuthName&, QRLSecurityPrincipal&) override { return hit(10); }
  int getPrincipalBySID(const QRLSID&, QRLSecurityPrincipal&) override { return hit(11); }
  int findPrincipals(const QRLGUID&, const std::string&,
                     std::vector<QRLSecurityPrincipal>&) override {
    return hit(12);
  }
  int getGroups(const QRLAuthName&, std::set<QRLAuthName>&) override { return hit(13); }
  int nameToSID(const QRLAuthName&, QRLSID&) override { return hit(14); }
  int sidToName(const QRLSID&, QRLAuthName&) override { return hit(15); }
  int getConnectionInfo(const QRLEID&, QRLConnectionInfo&) override { return hit(16); }
  int setConnectionInfo(const QRLEID&, const QRLConnectionInfo&) override { return hit(17); }
  int removeConnectionInfo(const QRLEID&) override { return hit(18); }
  int getConnections(std::map<QRLEID, QRLConnectionInfo>&) override { return hit(19); }
  int checkConnection(const QRLConnectionInfo&) override { return hit(20); }
};

class Security : public QRLSecurityMBase, public Calls {
 public:
  using Calls::Calls;
  int getRoles(std::vector<QRLRole>&) override { return hit(1); }
  int getRole(const std::string&, QRLRole&) override { return hit(2); }
  int addRole(const QRLRole&) override { return hit(3); }
  int updateRole(const QRLRole&) override { return hit(4); }
  int removeRole(const std::string&) override { return hit(5); }
  int getRoleAssignments(const QRLSID&, std::vector<QRLRoleAssignment>&) override { return hit(6); }
  int setRoleAssignments(const std::vector<QRLRoleAssignment>&,
                         const std::vector<QRLRoleAssignment>&) override {
    return hit(7);
  }
  int getAces(const QRLGUID&, std::vector<QRLAce>&) override { return hit(8); }
  int setAces(const QRLGUID&, const std::vector<QRLAce>&) override { return hit(9); }
  int checkAccess(const QRLToken&, const QRLCheck&, bool&) override { return hit(10); }
};

class Sessions : public QRLSessionMBase, public Calls {
 public:
  using Calls::Calls;
  int openSession(QRLSession&) override { return hit(1); }
  int getSession(const std::string&, QRLSession&) override { return hit(2); }
  int getSessions(std::vector<QRLSession>&) override { return hit(3); }
  int updateSession(const QRLSession&) override { return hit(4); }
  int touchSession(const std::string&) override { return hit(5); }
  int closeSession(const std::string&) override { return hit(6); }
  int closeSessions(const QRLAuthName&) override { return hit(7); }
  int getSessionValue(const std::string&, const std::string&, QRLSession::ValueData&) override {
    return hit(8);
  }
  int setSessionValue(const std::string&, const std::string&,
                      const QRLSession::ValueData&) override {
    return hit(9);
  }
  int removeSessionValue(const std::string&, const std::string&) override { return hit(10); }
  int getRegisteredClients(std::vector<QRLRegisteredClient>&) override { return hit(11); }
  int registerClient(const std::string&) override { return hit(12); }
  int unregisterClient(const std::string&) override { return hit(13); }
};

class Users : public QRLUserMBase, public Calls {
 public:
  using Calls::Calls;
  int getUsers(std::vector<QRLUser>&) override { return hit(1); }
  int getUser(const UserNameID&, QRLUser&) override { return hit(2); }
  int addUser(QRLUser&) override { return hit(3); }
  int updateUser(const QRLUser&) override { return hit(4); }
  int removeUser(const UserNameID&) override { return hit(5); }
  int setPassword(const UserNameID&, const std::string&) override { return hit(6); }
  int getUserGroups(const UserNameID&, std::vector<GroupNameID>&) override { return hit(7); }
  int getGroups(std::vector<QRLGroup>&) override { return hit(8); }
  int getGroup(const GroupNameID&, QRLGroup&) override { return hit(9); }
  int addGroup(QRLGroup&) override { return hit(10); }
  int updateGroup(const QRLGroup&) override { return hit(11); }
  int removeGroup(const GroupNameID&) override { return hit(12); }
  int getIDLimits(QRLUGIDLimits&) override { return hit(13); }
};

class SSO : public QRLSSOBase, public Calls {
 public:
  using Calls::Calls;
  int getServerConfig(QRLSSOServerConfig&) override { return hit(1); }
  int setServerConfig(const QRLSSOServerConfig&) override { return hit(2); }
  int getServiceProviders(std::vector<QRLSSOServiceProviderConfig>&) override { return hit(3); }
  int getServiceProvider(const std::string&, QRLSSOServiceProviderConfig&) override {
    return hit(4);
  }
  int setServiceProvider(const QRLSSOServiceProviderConfig&) override { return hit(5); }
  int removeServiceProvider(const std::string&) override { return hit(6); }
};

class Profiles : public QRLUserProfileBase, public Calls {
 public:
  using Calls::Calls;
  int getProfile(const QRLProfile&, QRLProfile&) override { return hit(1); }
  int setProfile(const QRLProfile&) override { return hit(2); }
  int removeProfile(const QRLProfile&) override { return hit(3); }
};

static_assert(!std::is_abstract<Dir>::value && !std::is_abstract<Auth>::value &&
                  !std::is_abstract<Security>::value && !std::is_abstract<Sessions>::value &&
                  !std::is_abstract<Users>::value && !std::is_abstract<SSO>::value &&
                  !std::is_abstract<Profiles>::value,
              "an interface has an operation its test implementation does not override");

// Calls every operation of an implementation through its interface, in the
// interface's order: each must reach the implementation and answer with its
// own place, and there must be as many as the interface states.
template <class I, class Impl>
void expectOperationsInOrder(std::size_t stated,
                             const std::vector<std::function<int(I&)> >& operations) {
  Impl impl;
  I& service = impl;
  ASSERT_EQ(operations.size(), stated);
  std::vector<int> expected;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const int slot = static_cast<int>(i) + 1;
    expected.push_back(slot);
    EXPECT_EQ(operations[i](service), slot) << typeid(I).name() << " operation " << slot;
  }
  EXPECT_EQ(impl.made(), expected);
  // Deleting through the interface reaches the implementation's destructor
  // (the sanitizer build would report a partial delete).
  I* owned = new Impl();
  delete owned;
}

TEST(ServiceInterfaces, DirectoryHasItsTenOperationsInOrder) {
  const QRLGUID id;
  const std::string text;
  const std::vector<std::string> names;
  std::vector<QRLDirRealm> realms;
  QRLDirRealm realm;
  QRLGUID out;
  QRLDirControlList controls;
  std::vector<QRLDirEntry> entries;
  QRLDirEntry entry;
  const std::vector<QRLDirMod> mods;
  expectOperationsInOrder<QRLDirMBase, Dir>(
      10, {
              [&](QRLDirMBase& s) { return s.getRealms(realms); },
              [&](QRLDirMBase& s) { return s.getRealm(id, realm); },
              [&](QRLDirMBase& s) { return s.addRealm(realm, out); },
              [&](QRLDirMBase& s) { return s.updateRealm(realm); },
              [&](QRLDirMBase& s) { return s.removeRealm(id); },
              [&](QRLDirMBase& s) {
                return s.search(id, text, text, names, controls, entries, controls);
              },
              [&](QRLDirMBase& s) { return s.getEntry(id, text, names, entry); },
              [&](QRLDirMBase& s) { return s.addEntry(id, entry); },
              [&](QRLDirMBase& s) { return s.modifyEntry(id, text, mods); },
              [&](QRLDirMBase& s) { return s.removeEntry(id, text); },
          });
}

TEST(ServiceInterfaces, AuthenticationHasItsTwentyOperationsInOrder) {
  const QRLGUID id;
  const QRLEID eid;
  const std::string text;
  std::vector<boost::shared_ptr<QRLRealm> > realms;
  boost::shared_ptr<QRLRealm> realm;
  const QRLRealm plain;
  QRLGUID out;
  const QRLAuthName name;
  QRLAuthName outName;
  QRLToken token;
  QRLSecurityPrincipal principal;
  std::vector<QRLSecurityPrincipal> principals;
  std::set<QRLAuthName> groups;
  QRLSID sid;
  QRLConnectionInfo info;
  std::map<QRLEID, QRLConnectionInfo> connections;
  typedef QRLAuthMBase A;
  expectOperationsInOrder<A, Auth>(20,
                                   {
                                       [&](A& s) { return s.getRealms(realms); },
                                       [&](A& s) { return s.getRealm(id, realm); },
                                       [&](A& s) { return s.findRealm(text, realm); },
                                       [&](A& s) { return s.addRealm(plain, out); },
                                       [&](A& s) { return s.updateRealm(plain); },
                                       [&](A& s) { return s.removeRealm(id); },
                                       [&](A& s) { return s.authenticate(name, text, token); },
                                       [&](A& s) { return s.getToken(name, token); },
                                       [&](A& s) { return s.changeSecret(name, text, text); },
                                       [&](A& s) { return s.getPrincipal(name, principal); },
                                       [&](A& s) { return s.getPrincipalBySID(sid, principal); },
                                       [&](A& s) { return s.findPrincipals(id, text, principals); },
                                       [&](A& s) { return s.getGroups(name, groups); },
                                       [&](A& s) { return s.nameToSID(name, sid); },
                                       [&](A& s) { return s.sidToName(sid, outName); },
                                       [&](A& s) { return s.getConnectionInfo(eid, info); },
                                       [&](A& s) { return s.setConnectionInfo(eid, info); },
                                       [&](A& s) { return s.removeConnectionInfo(eid); },
                                       [&](A& s) { return s.getConnections(connections); },
                                       [&](A& s) { return s.checkConnection(info); },
                                   });
}

TEST(ServiceInterfaces, SecurityHasItsTenOperationsInOrder) {
  const QRLGUID id;
  const std::string text;
  std::vector<QRLRole> roles;
  QRLRole role;
  const QRLSID sid;
  std::vector<QRLRoleAssignment> assignments;
  std::vector<QRLAce> aces;
  const QRLToken token;
  const QRLCheck check;
  bool granted = false;
  typedef QRLSecurityMBase S;
  expectOperationsInOrder<S, Security>(
      10, {
              [&](S& s) { return s.getRoles(roles); },
              [&](S& s) { return s.getRole(text, role); },
              [&](S& s) { return s.addRole(role); },
              [&](S& s) { return s.updateRole(role); },
              [&](S& s) { return s.removeRole(text); },
              [&](S& s) { return s.getRoleAssignments(sid, assignments); },
              [&](S& s) { return s.setRoleAssignments(assignments, assignments); },
              [&](S& s) { return s.getAces(id, aces); },
              [&](S& s) { return s.setAces(id, aces); },
              [&](S& s) { return s.checkAccess(token, check, granted); },
          });
}

TEST(ServiceInterfaces, SessionsHaveTheirThirteenOperationsInOrder) {
  const std::string text;
  QRLSession session;
  std::vector<QRLSession> sessions;
  const QRLAuthName name;
  QRLSession::ValueData value;
  std::vector<QRLRegisteredClient> clients;
  typedef QRLSessionMBase S;
  expectOperationsInOrder<S, Sessions>(
      13, {
              [&](S& s) { return s.openSession(session); },
              [&](S& s) { return s.getSession(text, session); },
              [&](S& s) { return s.getSessions(sessions); },
              [&](S& s) { return s.updateSession(session); },
              [&](S& s) { return s.touchSession(text); },
              [&](S& s) { return s.closeSession(text); },
              [&](S& s) { return s.closeSessions(name); },
              [&](S& s) { return s.getSessionValue(text, text, value); },
              [&](S& s) { return s.setSessionValue(text, text, value); },
              [&](S& s) { return s.removeSessionValue(text, text); },
              [&](S& s) { return s.getRegisteredClients(clients); },
              [&](S& s) { return s.registerClient(text); },
              [&](S& s) { return s.unregisterClient(text); },
          });
}

TEST(ServiceInterfaces, UsersHaveTheirThirteenOperationsInOrder) {
  const std::string text;
  std::vector<QRLUser> users;
  QRLUser user;
  const QRLUserMBase::UserNameID userKey("root", 0);
  const QRLUserMBase::GroupNameID groupKey("wheel");
  std::vector<QRLUserMBase::GroupNameID> memberOf;
  std::vector<QRLGroup> groups;
  QRLGroup group;
  QRLUGIDLimits limits;
  typedef QRLUserMBase U;
  expectOperationsInOrder<U, Users>(13,
                                    {
                                        [&](U& s) { return s.getUsers(users); },
                                        [&](U& s) { return s.getUser(userKey, user); },
                                        [&](U& s) { return s.addUser(user); },
                                        [&](U& s) { return s.updateUser(user); },
                                        [&](U& s) { return s.removeUser(userKey); },
                                        [&](U& s) { return s.setPassword(userKey, text); },
                                        [&](U& s) { return s.getUserGroups(userKey, memberOf); },
                                        [&](U& s) { return s.getGroups(groups); },
                                        [&](U& s) { return s.getGroup(groupKey, group); },
                                        [&](U& s) { return s.addGroup(group); },
                                        [&](U& s) { return s.updateGroup(group); },
                                        [&](U& s) { return s.removeGroup(groupKey); },
                                        [&](U& s) { return s.getIDLimits(limits); },
                                    });
}

TEST(ServiceInterfaces, SignOnHasItsSixOperationsAndProfilesTheirThree) {
  const std::string text;
  QRLSSOServerConfig server;
  std::vector<QRLSSOServiceProviderConfig> providers;
  QRLSSOServiceProviderConfig provider;
  expectOperationsInOrder<QRLSSOBase, SSO>(
      6, {
             [&](QRLSSOBase& s) { return s.getServerConfig(server); },
             [&](QRLSSOBase& s) { return s.setServerConfig(server); },
             [&](QRLSSOBase& s) { return s.getServiceProviders(providers); },
             [&](QRLSSOBase& s) { return s.getServiceProvider(text, provider); },
             [&](QRLSSOBase& s) { return s.setServiceProvider(provider); },
             [&](QRLSSOBase& s) { return s.removeServiceProvider(text); },
         });

  const QRLProfile filter;
  QRLProfile profile;
  typedef QRLUserProfileBase P;
  expectOperationsInOrder<P, Profiles>(3, {
                                              [&](P& s) { return s.getProfile(filter, profile); },
                                              [&](P& s) { return s.setProfile(profile); },
                                              [&](P& s) { return s.removeProfile(filter); },
                                          });
}

// Assigning through an interface (or the root) copies nothing: each object
// keeps its own state and its calls still reach it alone.
TEST(ServiceInterfaces, AssignmentThroughAnInterfaceChangesNeitherObject) {
  Users a(1);
  Users b(2);
  QRLUserMBase& ra = a;
  QRLUserMBase& rb = b;
  QRLUserMBase& assigned = (ra = rb);
  EXPECT_EQ(&assigned, &ra);
  QRLFunctional& fa = a;
  fa = static_cast<QRLFunctional&>(b);
  EXPECT_EQ(a.tag(), 1);
  EXPECT_EQ(b.tag(), 2);

  std::vector<QRLUser> users;
  ra.getUsers(users);
  EXPECT_EQ(a.made(), std::vector<int>{1});
  EXPECT_TRUE(b.made().empty());

  // Copying an implementation copies its own state; the interface part adds
  // none.
  const Users copy(a);
  EXPECT_EQ(copy.tag(), 1);
  EXPECT_EQ(copy.made(), std::vector<int>{1});
}

}  // namespace
