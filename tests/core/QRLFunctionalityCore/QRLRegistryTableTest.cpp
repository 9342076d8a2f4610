// What the registries of the polymorphic bases hold once the library is
// loaded: every registry, every registration (type key, class, default
// flag), grouped by the subsystem that owns the base.
//
// Rows of subsystems not built yet are present but disabled. The issue that
// builds a subsystem enables its rows and adds a probe for each of its bases
// to registryProbes(). An enabled registry must hold exactly its enabled
// rows; a registration whose row is still disabled is reported too.

#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "plugin/QRLTestShapes.h"

namespace {

struct RegistryRow {
  int subsystem;  // 0: test records
  const char* base;
  bool enabled;
};

struct RegistrationRow {
  const char* base;
  int nsId;
  int typeId;
  const char* className;
  bool isDefault;
  bool enabled;
};

const RegistryRow kRegistries[] = {
    {2, "QRLRealm", true},
    {2, "QRLDirControl", true},
    {3, "QRLConfiguration", true},
    {4, "QRLEnv", false},
    {4, "QRLEnvConfig", false},
    {4, "QRLVEnvConfig", false},
    {4, "QRLVtInfo", false},
    {4, "QRLVtSettings", false},
    {4, "QRLLogOptions", false},
    {4, "QRLNativeConfig", false},
    {5, "QRLEventData", false},
    {5, "QRLEvent", false},
    {5, "QRLRequestProgressData", false},
    {6, "QRLNetDevice", false},
    {6, "QRLCommonDevice", false},
    {7, "QRLBackupOptions", false},
    {7, "QRLRestoreOptions", false},
    {7, "QRLSelectiveRestoreOptions", false},
    {7, "QRLBackupGetInfoOptions", false},
    {7, "QRLBackupData", false},
    {7, "QRLNewBackupData", false},
    {7, "QRLDestroyedBackupsData", false},
    {7, "QRLSchedulerTrigger", false},
    {7, "QRLP2VMigrateOptions", false},
    {7, "QRLCalculateHWNodeNotes", false},
    {7, "QRLV2PMigrateOptions", false},
    {7, "QRLV2VMigrateOptions", false},
    {7, "QRLMigratorCloneOptions", false},
    {8, "QRLPackage", false},
    {8, "QRLPackageListModificationData", false},
    {8, "QRLResource", false},
    {8, "QRLResourcePool", false},
};

const RegistrationRow kRegistrations[] = {
    // Subsystem 2: identity, security, directory.
    {"QRLRealm", 292, 159, "QRLRealm", true, true},
    {"QRLRealm", 270, 182, "QRLDirRealm", false, true},
    {"QRLDirControl", 270, 181, "QRLDirControl", true, true},
    {"QRLDirControl", 270, 183, "QRLDirVlvControl", false, true},
    {"QRLDirControl", 270, 184, "QRLDirSortControl", false, true},
    // Subsystem 3: configuration.
    {"QRLConfiguration", 0, 50, "QRLConfiguration", true, true},
    // Subsystem 4: environment model.
    {"QRLEnv", 292, 122, "QRLEnv", true, false},
    {"QRLEnvConfig", 292, 121, "QRLVEnvConfig", false, false},
    {"QRLEnvConfig", 292, 120, "QRLEnvConfig", true, false},
    {"QRLVtInfo", 292, 151, "QRLVtInfo", true, false},
    {"QRLVtSettings", 292, 152, "QRLVtSettings", true, false},
    {"QRLLogOptions", 292, 311, "QRLLogOptions", true, false},
    {"QRLNativeConfig", 292, 309, "QRLNativeConfig", true, false},
    // Subsystem 5: events and alerts.
    {"QRLEventData", 292, 156, "QRLAnyEventData", true, false},
    {"QRLEventData", 285, 102, "QRLResourceAlertData", false, false},
    {"QRLEventData", 285, 300, "QRLServerGroupAlertData", false, false},
    {"QRLEvent", 292, 160, "QRLEvent", true, false},
    {"QRLRequestProgressData", 0, 50, "QRLRequestProgressData", true, false},
    // Subsystem 6: network devices and devices.
    {"QRLNetDevice", 292, 166, "QRLNetDevice", true, false},
    {"QRLNetDevice", 292, 167, "QRLNetNIC", false, false},
    {"QRLNetDevice", 299, 217, "QRLNetVLAN", false, false},
    {"QRLNetDevice", 299, 218, "QRLNetBridge", false, false},
    {"QRLCommonDevice", 278, 301, "QRLCommonDevice", true, false},
    {"QRLCommonDevice", 278, 302, "QRLWindowsDevice", false, false},
    {"QRLCommonDevice", 278, 303, "QRLScsiDevice", false, false},
    // Subsystem 7: backup, scheduling, migration.
    {"QRLBackupOptions", 282, 107, "QRLBackupOptions", true, false},
    {"QRLRestoreOptions", 282, 108, "QRLRestoreOptions", true, false},
    {"QRLSelectiveRestoreOptions", 282, 109, "QRLSelectiveRestoreOptions", true, false},
    {"QRLBackupGetInfoOptions", 282, 282, "QRLBackupGetInfoOptions", true, false},
    {"QRLBackupGetInfoOptions", 282, 283, "QRLBackupGetEnvInfoOptions", false, false},
    {"QRLBackupData", 282, 284, "QRLBackupData", true, false},
    {"QRLBackupData", 282, 285, "QRLEnvBackupData", false, false},
    {"QRLNewBackupData", 0, 50, "QRLNewBackupData", true, false},
    {"QRLDestroyedBackupsData", 0, 50, "QRLDestroyedBackupsData", true, false},
    {"QRLSchedulerTrigger", 283, 299, "QRLSchedulerOnceTrigger", false, false},
    {"QRLSchedulerTrigger", 283, 295, "QRLSchedulerDailyTrigger", false, false},
    {"QRLSchedulerTrigger", 283, 296, "QRLSchedulerWeeklyTrigger", false, false},
    {"QRLSchedulerTrigger", 283, 297, "QRLSchedulerMonthlyTrigger", false, false},
    {"QRLSchedulerTrigger", 283, 298, "QRLSchedulerMonthlyDayOfWeekTrigger", false, false},
    {"QRLP2VMigrateOptions", 294, 276, "QRLP2VMigrateOptions", true, false},
    {"QRLCalculateHWNodeNotes", 294, 307, "QRLCalculateHWNodeNotes", true, false},
    {"QRLV2PMigrateOptions", 294, 278, "QRLV2PMigrateOptions", true, false},
    {"QRLV2VMigrateOptions", 294, 277, "QRLV2VMigrateOptions", true, false},
    {"QRLMigratorCloneOptions", 294, 275, "QRLMigratorCloneOptions", true, false},
    // Subsystem 8: packages and resources.
    {"QRLPackage", 292, 155, "QRLPackage", true, false},
    {"QRLPackage", 302, 230, "QRLPackageRpm", false, false},
    {"QRLPackage", 302, 273, "QRLPackageDeb", false, false},
    {"QRLPackageListModificationData", 0, 50, "QRLPackageListModificationData", true, false},
    {"QRLResource", 281, 129, "QRLResource", true, false},
    {"QRLResource", 281, 251, "QRLRangedResource<unsigned int,1,0,1262,281,251>", false, false},
    {"QRLResourcePool", 281, 249, "QRLResourcePool", true, false},
    {"QRLResourcePool", 281, 250, "QRLRangedPool<unsigned int,0,QRLIPReader,QRLIPWriter,281,250>",
     false, false},
};

// The test hierarchy of libQRLTestShapes, checked the same way so that the
// check itself is known to work. Square is registered by the cross-module
// test of this program.
const RegistryRow kTestRegistries[] = {
    {0, "Shape", true},
};
const RegistrationRow kTestRegistrations[] = {
    {"Shape", qrltest::kShapeNS, qrltest::kShapeType, "Shape", true, true},
    {"Shape", qrltest::kShapeNS, qrltest::kCircleType, "Circle", false, true},
    {"Shape", qrltest::kShapeNS, qrltest::kSquareType, "Square", false, true},
};

// One registration as the registry holds it.
typedef std::tuple<std::string, std::string, bool> Entry;  // key, class, default

struct Snapshot {
  std::set<Entry> entries;
  std::vector<std::string> problems;
};

// The class as the table writes it: without namespaces, with no blank after
// the commas of template arguments.
std::string tableName(const char* typeName) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeName, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeName;
  std::free(demangled);
  for (const char* prefix : {"QRL::", "qrltest::"}) {
    for (std::size_t at; (at = name.find(prefix)) != std::string::npos;)
      name.erase(at, std::string(prefix).size());
  }
  for (std::size_t at; (at = name.find(", ")) != std::string::npos;) name.erase(at + 1, 1);
  return name;
}

template <class Base>
Snapshot snapshotOf() {
  typedef QRL::QRLDerivedParserFactory<Base> Registry;
  Snapshot snapshot;
  for (const auto& byKey : Registry::factories()) {
    const std::string& key = byKey.first;
    const Registry* const factory = byKey.second;
    std::string className;
    for (const auto& byType : Registry::factoriesByType()) {
      if (byType.second == factory) className = byType.first;
    }
    if (className.empty()) {
      snapshot.problems.push_back("'" + key + "' has no class entry");
      continue;
    }
    snapshot.entries.insert(
        Entry(key, tableName(className.c_str()), factory == Registry::defaultFactory()));
    const boost::shared_ptr<Base> made = factory->createShared();
    if (!made) {
      snapshot.problems.push_back("'" + key + "' creates nothing");
      continue;
    }
    const Base& record = *made;
    if (className != typeid(record).name()) {
      snapshot.problems.push_back("'" + key + "' creates a " + tableName(typeid(record).name()));
    }
  }
  if (Registry::factoriesByType().size() != Registry::factories().size()) {
    snapshot.problems.push_back("the two indexes differ in size");
  }
  return snapshot;
}

// A probe per base whose rows are enabled.
const std::map<std::string, Snapshot (*)()>& registryProbes() {
  static const std::map<std::string, Snapshot (*)()> probes = {
      {"Shape", &snapshotOf<qrltest::Shape>},
      {"QRLRealm", &snapshotOf<QRL::QRLRealm>},
      {"QRLDirControl", &snapshotOf<QRL::QRLDirControl>},
      {"QRLConfiguration", &snapshotOf<QRL::QRLConfiguration>},
  };
  return probes;
}

template <std::size_t R, std::size_t N>
void expectRegistriesHoldTheirRows(const RegistryRow (&registries)[R],
                                   const RegistrationRow (&rows)[N]) {
  for (const RegistryRow& registry : registries) {
    if (!registry.enabled) continue;
    SCOPED_TRACE(registry.base);
    const auto probe = registryProbes().find(registry.base);
    ASSERT_NE(probe, registryProbes().end()) << "no probe for an enabled registry";
    const Snapshot snapshot = probe->second();
    for (const std::string& problem : snapshot.problems) ADD_FAILURE() << problem;

    std::set<Entry> expected;
    std::set<Entry> disabled;
    for (const RegistrationRow& row : rows) {
      if (std::string(row.base) != registry.base) continue;
      const Entry entry(QRL::QRLDefaultMap::typeKey(row.nsId, row.typeId), row.className,
                        row.isDefault);
      (row.enabled ? expected : disabled).insert(entry);
    }
    for (const Entry& entry : snapshot.entries) {
      if (expected.count(entry) != 0) continue;
      ADD_FAILURE() << (disabled.count(entry) != 0 ? "registered, but its row is disabled: "
                                                   : "unexpected registration: ")
                    << std::get<1>(entry) << " '" << std::get<0>(entry) << "' default "
                    << std::get<2>(entry);
    }
    for (const Entry& entry : expected) {
      EXPECT_EQ(snapshot.entries.count(entry), 1u)
          << "missing registration: " << std::get<1>(entry) << " '" << std::get<0>(entry)
          << "' default " << std::get<2>(entry);
    }
  }
}

TEST(RegistryTable, EveryEnabledRegistryHoldsExactlyItsRows) {
  expectRegistriesHoldTheirRows(kRegistries, kRegistrations);
}

TEST(RegistryTable, TheTestRegistryHoldsExactlyItsRows) {
  expectRegistriesHoldTheirRows(kTestRegistries, kTestRegistrations);
}

// A typo in the table would make the check above pass or fail for nothing.
TEST(RegistryTable, TheTableIsConsistent) {
  std::map<std::string, const RegistryRow*> registries;
  for (const RegistryRow& registry : kRegistries) {
    EXPECT_TRUE(registries.emplace(registry.base, &registry).second) << "twice: " << registry.base;
  }
  EXPECT_EQ(registries.size(), 32u);

  std::map<std::string, int> defaults;
  std::set<std::pair<std::string, std::string> > keys;
  std::set<std::string> classes;
  int defaultCount = 0;
  for (const RegistrationRow& row : kRegistrations) {
    SCOPED_TRACE(row.className);
    const auto registry = registries.find(row.base);
    ASSERT_NE(registry, registries.end()) << "no registry " << row.base;
    EXPECT_TRUE(!row.enabled || registry->second->enabled) << "enabled row of a disabled registry";
    EXPECT_TRUE(keys.emplace(row.base, QRL::QRLDefaultMap::typeKey(row.nsId, row.typeId)).second)
        << "key twice";
    EXPECT_TRUE(classes.insert(row.className).second) << "class twice";
    if (row.isDefault) {
      ++defaultCount;
      EXPECT_EQ(++defaults[row.base], 1) << "second default of " << row.base;
    }
  }
  EXPECT_EQ(sizeof(kRegistrations) / sizeof(kRegistrations[0]), 52u);
  EXPECT_EQ(defaultCount, 30);
}

// Once every subsystem is built, the registries hold 52 registrations, 30 of
// them defaults, over 32 registries.
TEST(RegistryTable, AllRegistriesHoldTheFinalCounts) {
  for (const RegistryRow& registry : kRegistries) {
    if (!registry.enabled)
      GTEST_SKIP() << "not every subsystem is built yet (" << registry.base << ")";
  }
  for (const RegistrationRow& row : kRegistrations) {
    if (!row.enabled) GTEST_SKIP() << "not every subsystem is built yet (" << row.className << ")";
  }
  std::size_t registrations = 0;
  int defaults = 0;
  int probed = 0;
  for (const RegistryRow& registry : kRegistries) {
    const auto probe = registryProbes().find(registry.base);
    ASSERT_NE(probe, registryProbes().end()) << registry.base;
    ++probed;
    const Snapshot snapshot = probe->second();
    registrations += snapshot.entries.size();
    for (const Entry& entry : snapshot.entries) defaults += std::get<2>(entry) ? 1 : 0;
  }
  EXPECT_EQ(probed, 32);
  EXPECT_EQ(registrations, 52u);
  EXPECT_EQ(defaults, 30);
}

}  // namespace
