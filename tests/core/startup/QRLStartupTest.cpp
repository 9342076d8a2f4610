// What loading the library leaves behind, before anything else has used
// it: the registries hold exactly the rows of the registry table, the
// constants and name tables of the units have their values, no environment
// cache is open yet, and the entry point has given the loading thread the
// agent token of load time.

#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLBackupMBase.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLEvent.h>
#include <QRLFunctionalityCore/QRLEventData.h>
#include <QRLFunctionalityCore/QRLFilerBase.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLNetDevice.h>
#include <QRLFunctionalityCore/QRLPackage.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLRequestProgress.h>
#include <QRLFunctionalityCore/QRLResource.h>
#include <QRLFunctionalityCore/QRLResourceAlert.h>
#include <QRLFunctionalityCore/QRLSID.h>
#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <QRLFunctionalityCore/QRLToken.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "QRLConfigTestSupport.h"
#include "QRLRegistryTable.h"
#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace {

using QRL::QRLEID;
using QRL::QRLGUID;
using QRL::QRLRealm;
using QRL::QRLSID;
using QRL::QRLToken;

TEST(Startup, RegistriesHoldExactlyTheirRows) {
  for (const std::string& problem : qrltest::libraryRegistryProblems()) ADD_FAILURE() << problem;
}

TEST(Startup, RegistriesHoldTheFinalCounts) {
  const qrltest::RegistryCounts counts =
      qrltest::registryCounts(qrltest::kRegistries, qrltest::libraryRegistryProbes());
  for (const std::string& base : counts.unprobed) ADD_FAILURE() << "no probe: " << base;
  EXPECT_EQ(counts.registries, 32);
  EXPECT_EQ(counts.registrations, 52u);
  EXPECT_EQ(counts.defaults, 30);
}

template <class Base>
std::vector<std::string> registryKeys() {
  std::vector<std::string> keys;
  for (const auto& entry : QRL::QRLDerivedParserFactory<Base>::factories())
    keys.push_back(entry.first);
  return keys;
}

// What callers of these registries rely on: the triggers have no default
// kind to fall back to, all four network device kinds are there, and the
// event payloads that stamp no type are keyed by their bare type name.
// The class a registry's default creates, as the table names it; empty
// without a default.
template <class Base>
std::string defaultClass() {
  const auto* factory = QRL::QRLDerivedParserFactory<Base>::defaultFactory();
  if (factory == nullptr) return std::string();
  const boost::shared_ptr<Base> made = factory->createShared();
  if (!made) return "<nothing>";
  const Base& record = *made;
  return qrltest::registryTableName(typeid(record).name());
}

TEST(Startup, RegistriesKeepTheShapeCallersRelyOn) {
  // The virtual configuration registers in the configuration's registry
  // before the configuration does, and does not become its default; its
  // own registry stays empty.
  EXPECT_EQ(defaultClass<QRL::QRLEnvConfig>(), "QRLEnvConfig");
  EXPECT_EQ(registryKeys<QRL::QRLEnvConfig>().size(), 2u);
  EXPECT_TRUE(registryKeys<QRL::QRLVEnvConfig>().empty());
  EXPECT_EQ(QRL::QRLDerivedParserFactory<QRL::QRLVEnvConfig>::defaultFactory(), nullptr);
  EXPECT_EQ(defaultClass<QRL::QRLEventData>(), "QRLAnyEventData");

  EXPECT_EQ(QRL::QRLDerivedParserFactory<QRL::QRLSchedulerTrigger>::defaultFactory(), nullptr);
  EXPECT_EQ(registryKeys<QRL::QRLNetDevice>().size(), 4u);

  const std::vector<std::string> unstamped[] = {
      registryKeys<QRL::QRLPackageListModificationData>(),
      registryKeys<QRL::QRLNewBackupData>(),
      registryKeys<QRL::QRLDestroyedBackupsData>(),
  };
  for (const std::vector<std::string>& keys : unstamped) {
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].find(':'), std::string::npos) << keys[0];
  }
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
      {QRL::QRLEvent::subscriptionName, "events_subscription"},
      {QRL::QRLResourceAlertData::subscriptionName, "resource_alerts_subscription"},
      {QRL::QRLResourceAlertData::category, "resource_alert"},
      {QRL::QRLResourceAlertData::anyInstance, "ANY_INSTANCE"},
      {QRL::QRLServerGroupAlertData::subscriptionName, "server_group_alerts_subscription"},
      {QRL::QRLServerGroupAlertData::category, "server_group_alert"},
      {QRL::QRLRequestProgressData::subscriptionName, "log_subscription"},
      {QRL::QRLAgentConnectionInfo::protocolAgent, "agent"},
      {QRLSID::SID_PREFIX, "S-1-1000-"},
      {QRL::QRLDirVlvControl::oid, "2.16.840.1.113730.3.4.9"},
      {QRL::QRLDirSortControl::oid, "1.2.840.113556.1.4.473"},
      {QRL::QRLFilerBase::SESSION_DIR, "$SESSION$"},
      {QRL::QRLPackageListModificationData::subscriptionName, "package_list_subscription"},
      {QRL::QRLPackageListModificationData::eventTag, "package_list_modification"},
      {QRL::QRLNewBackupData::subscriptionName, "new_backup_subscription"},
      {QRL::QRLNewBackupData::eventTag, "new_backup"},
      {QRL::QRLDestroyedBackupsData::subscriptionName, "destroyed_backups_subscription"},
      {QRL::QRLDestroyedBackupsData::eventTag, "destroyed_backups"},
  };
  for (const auto& text : texts) EXPECT_EQ(text.first, text.second);

  EXPECT_STREQ(QRL::QRLEnv::type.c_str(), "generic");
  EXPECT_EQ(QRL::QRLQoS::unlimited, INT64_C(9223372036854775807));
}

// The cache handle and its path stay empty until a process asks for them.
TEST(Startup, NoEnvironmentCacheIsOpenBeforeFirstUse) { EXPECT_FALSE(QRL::envCache()); }

// The name tables, seen through their users: the backup kinds by
// getBackupTypeString, the resource kinds by the pool's reader and writer
// (the kind name at 1007).
TEST(Startup, NameTablesHaveTheirRows) {
  const std::pair<int, const char*> backupKinds[] = {
      {0, "full"}, {1, "incremental"}, {2, "differential"}, {-1, "unknown"}, {3, "unknown"},
  };
  for (const auto& kind : backupKinds)
    EXPECT_STREQ(QRL::QRLBackupMBase::getBackupTypeString(kind.first), kind.second);

  constexpr int kKindName = qrltest::wire::kType;  // the kind, by its name
  const std::pair<int, const char*> resourceKinds[] = {{1, "resource_ip"}, {0, ""}};
  for (const auto& kind : resourceKinds) {
    SCOPED_TRACE(kind.second);
    qrltest::TestMessage m;
    ASSERT_EQ(m.it().putObject(QRL::QRLResourcePool(kind.first), 0), 0);
    std::string name = "unset";
    EXPECT_EQ(m.it().getValue(name, kKindName), 0);
    EXPECT_EQ(name, kind.second);

    qrltest::TestMessage named;
    named.it().putValue(std::string(kind.second), kKindName);
    QRL::QRLResourcePool back(7);
    EXPECT_EQ(named.it().getObject(back, 0), 0);
    EXPECT_EQ(back.kind, kind.first);
  }
  qrltest::TestMessage unnamed;
  EXPECT_EQ(unnamed.it().putObject(QRL::QRLResourcePool(2), 0), -1) << "a kind without a name";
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
