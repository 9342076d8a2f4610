// What loading the library leaves behind, before anything else has used
// it: the registries hold exactly the rows of the registry table, the
// constants of the identity and directory units have their values, and the
// entry point has given the loading thread the agent token of load time.

#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLFunctionalityCore/QRLToken.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "QRLConfigTestSupport.h"
#include "QRLRegistryTable.h"

namespace {

using QRL::QRLEID;
using QRL::QRLGUID;
using QRL::QRLRealm;
using QRL::QRLSID;
using QRL::QRLToken;

TEST(Startup, RegistriesHoldExactlyTheirRows) {
  for (const std::string& problem : qrltest::libraryRegistryProblems()) ADD_FAILURE() << problem;
}

void expectHalves(const QRLGUID& id, std::uint64_t first, std::uint64_t second) {
  std::uint64_t a = 1;
  std::uint64_t b = 1;
  id.getData(a, b);
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, second);
}

TEST(Startup, IdentifiersHaveTheirValues) {
  EXPECT_EQ(QRLEID::EID_LOCAL, QRLEID(QRLGUID(0, 1)));
  expectHalves(QRLEID::EID_LOCAL, 0, 1);
  expectHalves(QRLEID::EID_INVALID, 0, 0);

  struct RealmId {
    const char* name;
    const QRLGUID& id;
    std::uint64_t topByte;
  };
  const RealmId realms[] = {
      {"autoRealmID", QRLRealm::autoRealmID, 7},
      {"internalRealmID", QRLRealm::internalRealmID, 6},
      {"sqlRealmID", QRLRealm::sqlRealmID, 5},
      {"externalSystemRealmID", QRLRealm::externalSystemRealmID, 4},
      {"foreignSecurityPrincipalRealmID", QRLRealm::foreignSecurityPrincipalRealmID, 3},
      {"sessionRealmID", QRLRealm::sessionRealmID, 2},
      {"systemRealmID", QRLRealm::systemRealmID, 0},
  };
  for (const RealmId& realm : realms) {
    SCOPED_TRACE(realm.name);
    expectHalves(realm.id, 0, realm.topByte << 56);
  }
}

TEST(Startup, TextConstantsHaveTheirValues) {
  EXPECT_EQ(QRLSID(), QRLSID("S-1-0-0"));
  EXPECT_EQ(QRLSID().toString(), "S-1-0-0");

  const std::pair<const std::string&, const char*> texts[] = {
      {QRL::QRLAlertData::subscriptionName, "alerts_subscription"},
      {QRL::QRLConfiguration::subscriptionName, "qrlconf_subscription"},
      {QRL::QRLAgentConnectionInfo::protocolAgent, "agent"},
      {QRLSID::SID_PREFIX, "S-1-1000-"},
      {QRL::QRLDirVlvControl::oid, "2.16.840.1.113730.3.4.9"},
      {QRL::QRLDirSortControl::oid, "1.2.840.113556.1.4.473"},
  };
  for (const auto& text : texts) EXPECT_EQ(text.first, text.second);
}

bool sameToken(const QRLToken& a, const QRLToken& b) {
  return a.user == b.user && a.groups == b.groups && a.restrictedGroups == b.restrictedGroups &&
         a.strings == b.strings && a.authName == b.authName;
}

// The loading thread was given its token when the library loaded, not on
// first use: once the agent token has changed since, it still holds the
// one of load time, while a thread asking for the first time now gets the
// new one.
class StartupToken : public qrltest::LocalConfigTest {};

TEST_F(StartupToken, TheLoadingThreadHoldsTheAgentTokenOfLoadTime) {
  ASSERT_FALSE(QRL::QRLConfiguration::getLocalEID().isValid())
      << "the library was loaded with a local configuration";
  const QRLToken atLoad = QRLToken::getAgentToken();

  setLocal(qrltest::testEID(1));
  const QRLToken now = QRLToken::getAgentToken();
  ASSERT_FALSE(sameToken(now, atLoad)) << "configuring a local id does not change the agent token";

  EXPECT_TRUE(sameToken(QRLToken::getCurrent(), atLoad));
  QRLToken later;
  std::thread([&later] { later = QRLToken::getCurrent(); }).join();
  EXPECT_TRUE(sameToken(later, now));
}

}  // namespace
