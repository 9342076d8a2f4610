#pragma once
// What the registries of the polymorphic bases hold once the library is
// loaded: every registry, every registration (type key, class, default
// flag), grouped by the subsystem that owns the base, and a check of the
// registries against these rows. Shared by the table test, the load test and
// the unload probe, so all three hold the library to the same rows. Free of
// GoogleTest: the probe module reports through its result.
//
// Every row is enabled: the final-count test fails on a disabled one. Each
// base has a probe in libraryRegistryProbes(), and each registry must hold
// exactly its rows.

#include <QRLFunctionalityCore/QRLBackupMBase.h>
#include <QRLFunctionalityCore/QRLCommonDevice.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLEnvStatus.h>
#include <QRLFunctionalityCore/QRLEvent.h>
#include <QRLFunctionalityCore/QRLEventData.h>
#include <QRLFunctionalityCore/QRLMigratorBase.h>
#include <QRLFunctionalityCore/QRLNetDevice.h>
#include <QRLFunctionalityCore/QRLPackage.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLRequestProgress.h>
#include <QRLFunctionalityCore/QRLResource.h>
#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace qrltest {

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

inline const RegistryRow kRegistries[] = {
    {2, "QRLRealm", true},
    {2, "QRLDirControl", true},
    {3, "QRLConfiguration", true},
    {4, "QRLEnv", true},
    {4, "QRLEnvConfig", true},
    {4, "QRLVEnvConfig", true},
    {4, "QRLVtInfo", true},
    {4, "QRLVtSettings", true},
    {4, "QRLLogOptions", true},
    {4, "QRLNativeConfig", true},
    {5, "QRLEventData", true},
    {5, "QRLEvent", true},
    {5, "QRLRequestProgressData", true},
    {6, "QRLNetDevice", true},
    {6, "QRLCommonDevice", true},
    {7, "QRLBackupOptions", true},
    {7, "QRLRestoreOptions", true},
    {7, "QRLSelectiveRestoreOptions", true},
    {7, "QRLBackupGetInfoOptions", true},
    {7, "QRLBackupData", true},
    {7, "QRLNewBackupData", true},
    {7, "QRLDestroyedBackupsData", true},
    {7, "QRLSchedulerTrigger", true},
    {7, "QRLP2VMigrateOptions", true},
    {7, "QRLCalculateHWNodeNotes", true},
    {7, "QRLV2PMigrateOptions", true},
    {7, "QRLV2VMigrateOptions", true},
    {7, "QRLMigratorCloneOptions", true},
    {8, "QRLPackage", true},
    {8, "QRLPackageListModificationData", true},
    {8, "QRLResource", true},
    {8, "QRLResourcePool", true},
};

inline const RegistrationRow kRegistrations[] = {
    // Subsystem 2: identity, security, directory.
    {"QRLRealm", 292, 159, "QRLRealm", true, true},
    {"QRLRealm", 270, 182, "QRLDirRealm", false, true},
    {"QRLDirControl", 270, 181, "QRLDirControl", true, true},
    {"QRLDirControl", 270, 183, "QRLDirVlvControl", false, true},
    {"QRLDirControl", 270, 184, "QRLDirSortControl", false, true},
    // Subsystem 3: configuration.
    {"QRLConfiguration", 0, 50, "QRLConfiguration", true, true},
    // Subsystem 4: environment model.
    {"QRLEnv", 292, 122, "QRLEnv", true, true},
    {"QRLEnvConfig", 292, 121, "QRLVEnvConfig", false, true},
    {"QRLEnvConfig", 292, 120, "QRLEnvConfig", true, true},
    {"QRLVtInfo", 292, 151, "QRLVtInfo", true, true},
    {"QRLVtSettings", 292, 152, "QRLVtSettings", true, true},
    {"QRLLogOptions", 292, 311, "QRLLogOptions", true, true},
    {"QRLNativeConfig", 292, 309, "QRLNativeConfig", true, true},
    // Subsystem 5: events and alerts.
    {"QRLEventData", 292, 156, "QRLAnyEventData", true, true},
    {"QRLEventData", 285, 102, "QRLResourceAlertData", false, true},
    {"QRLEventData", 285, 300, "QRLServerGroupAlertData", false, true},
    {"QRLEvent", 292, 160, "QRLEvent", true, true},
    {"QRLRequestProgressData", 0, 50, "QRLRequestProgressData", true, true},
    // Subsystem 6: network devices and devices.
    {"QRLNetDevice", 292, 166, "QRLNetDevice", true, true},
    {"QRLNetDevice", 292, 167, "QRLNetNIC", false, true},
    {"QRLNetDevice", 299, 217, "QRLNetVLAN", false, true},
    {"QRLNetDevice", 299, 218, "QRLNetBridge", false, true},
    {"QRLCommonDevice", 278, 301, "QRLCommonDevice", true, true},
    {"QRLCommonDevice", 278, 302, "QRLWindowsDevice", false, true},
    {"QRLCommonDevice", 278, 303, "QRLScsiDevice", false, true},
    // Subsystem 7: backup, scheduling, migration.
    {"QRLBackupOptions", 282, 107, "QRLBackupOptions", true, true},
    {"QRLRestoreOptions", 282, 108, "QRLRestoreOptions", true, true},
    {"QRLSelectiveRestoreOptions", 282, 109, "QRLSelectiveRestoreOptions", true, true},
    {"QRLBackupGetInfoOptions", 282, 282, "QRLBackupGetInfoOptions", true, true},
    {"QRLBackupGetInfoOptions", 282, 283, "QRLBackupGetEnvInfoOptions", false, true},
    {"QRLBackupData", 282, 284, "QRLBackupData", true, true},
    {"QRLBackupData", 282, 285, "QRLEnvBackupData", false, true},
    {"QRLNewBackupData", 0, 50, "QRLNewBackupData", true, true},
    {"QRLDestroyedBackupsData", 0, 50, "QRLDestroyedBackupsData", true, true},
    {"QRLSchedulerTrigger", 283, 299, "QRLSchedulerOnceTrigger", false, true},
    {"QRLSchedulerTrigger", 283, 295, "QRLSchedulerDailyTrigger", false, true},
    {"QRLSchedulerTrigger", 283, 296, "QRLSchedulerWeeklyTrigger", false, true},
    {"QRLSchedulerTrigger", 283, 297, "QRLSchedulerMonthlyTrigger", false, true},
    {"QRLSchedulerTrigger", 283, 298, "QRLSchedulerMonthlyDayOfWeekTrigger", false, true},
    {"QRLP2VMigrateOptions", 294, 276, "QRLP2VMigrateOptions", true, true},
    {"QRLCalculateHWNodeNotes", 294, 307, "QRLCalculateHWNodeNotes", true, true},
    {"QRLV2PMigrateOptions", 294, 278, "QRLV2PMigrateOptions", true, true},
    {"QRLV2VMigrateOptions", 294, 277, "QRLV2VMigrateOptions", true, true},
    {"QRLMigratorCloneOptions", 294, 275, "QRLMigratorCloneOptions", true, true},
    // Subsystem 8: packages and resources.
    {"QRLPackage", 292, 155, "QRLPackage", true, true},
    {"QRLPackage", 302, 230, "QRLPackageRpm", false, true},
    {"QRLPackage", 302, 273, "QRLPackageDeb", false, true},
    {"QRLPackageListModificationData", 0, 50, "QRLPackageListModificationData", true, true},
    {"QRLResource", 281, 129, "QRLResource", true, true},
    {"QRLResource", 281, 251, "QRLRangedResource<unsigned int,1,0,1262,281,251>", false, true},
    {"QRLResourcePool", 281, 249, "QRLResourcePool", true, true},
    {"QRLResourcePool", 281, 250, "QRLRangedPool<unsigned int,0,QRLIPReader,QRLIPWriter,281,250>",
     false, true},
};

// One registration as the registry holds it.
typedef std::tuple<std::string, std::string, bool> RegistryEntry;  // key, class, default

struct RegistrySnapshot {
  std::set<RegistryEntry> entries;
  std::vector<std::string> problems;
};

// The class as the table writes it: without namespaces, with no blank after
// the commas of template arguments.
inline std::string registryTableName(const char* typeName) {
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
RegistrySnapshot registrySnapshot() {
  typedef QRL::QRLDerivedParserFactory<Base> Registry;
  RegistrySnapshot snapshot;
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
    snapshot.entries.insert(RegistryEntry(key, registryTableName(className.c_str()),
                                          factory == Registry::defaultFactory()));
    const boost::shared_ptr<Base> made = factory->createShared();
    if (!made) {
      snapshot.problems.push_back("'" + key + "' creates nothing");
      continue;
    }
    const Base& record = *made;
    if (className != typeid(record).name()) {
      snapshot.problems.push_back("'" + key + "' creates a " +
                                  registryTableName(typeid(record).name()));
    }
  }
  if (Registry::factoriesByType().size() != Registry::factories().size()) {
    snapshot.problems.push_back("the two indexes differ in size");
  }
  return snapshot;
}

typedef RegistrySnapshot (*RegistryProbe)();
typedef std::map<std::string, RegistryProbe> RegistryProbes;

// A probe per base of the library whose rows are enabled.
inline RegistryProbes libraryRegistryProbes() {
  return {
      {"QRLRealm", &registrySnapshot<QRL::QRLRealm>},
      {"QRLDirControl", &registrySnapshot<QRL::QRLDirControl>},
      {"QRLConfiguration", &registrySnapshot<QRL::QRLConfiguration>},
      {"QRLEnv", &registrySnapshot<QRL::QRLEnv>},
      {"QRLEnvConfig", &registrySnapshot<QRL::QRLEnvConfig>},
      {"QRLVEnvConfig", &registrySnapshot<QRL::QRLVEnvConfig>},
      {"QRLVtInfo", &registrySnapshot<QRL::QRLVtInfo>},
      {"QRLVtSettings", &registrySnapshot<QRL::QRLVtSettings>},
      {"QRLLogOptions", &registrySnapshot<QRL::QRLLogOptions>},
      {"QRLNativeConfig", &registrySnapshot<QRL::QRLNativeConfig>},
      {"QRLEventData", &registrySnapshot<QRL::QRLEventData>},
      {"QRLEvent", &registrySnapshot<QRL::QRLEvent>},
      {"QRLRequestProgressData", &registrySnapshot<QRL::QRLRequestProgressData>},
      {"QRLNetDevice", &registrySnapshot<QRL::QRLNetDevice>},
      {"QRLCommonDevice", &registrySnapshot<QRL::QRLCommonDevice>},
      {"QRLBackupOptions", &registrySnapshot<QRL::QRLBackupOptions>},
      {"QRLRestoreOptions", &registrySnapshot<QRL::QRLRestoreOptions>},
      {"QRLSelectiveRestoreOptions", &registrySnapshot<QRL::QRLSelectiveRestoreOptions>},
      {"QRLBackupGetInfoOptions", &registrySnapshot<QRL::QRLBackupGetInfoOptions>},
      {"QRLBackupData", &registrySnapshot<QRL::QRLBackupData>},
      {"QRLNewBackupData", &registrySnapshot<QRL::QRLNewBackupData>},
      {"QRLDestroyedBackupsData", &registrySnapshot<QRL::QRLDestroyedBackupsData>},
      {"QRLSchedulerTrigger", &registrySnapshot<QRL::QRLSchedulerTrigger>},
      {"QRLPackage", &registrySnapshot<QRL::QRLPackage>},
      {"QRLPackageListModificationData", &registrySnapshot<QRL::QRLPackageListModificationData>},
      {"QRLP2VMigrateOptions", &registrySnapshot<QRL::QRLP2VMigrateOptions>},
      {"QRLCalculateHWNodeNotes", &registrySnapshot<QRL::QRLCalculateHWNodeNotes>},
      {"QRLV2PMigrateOptions", &registrySnapshot<QRL::QRLV2PMigrateOptions>},
      {"QRLV2VMigrateOptions", &registrySnapshot<QRL::QRLV2VMigrateOptions>},
      {"QRLMigratorCloneOptions", &registrySnapshot<QRL::QRLMigratorCloneOptions>},
      {"QRLResource", &registrySnapshot<QRL::QRLResource>},
      {"QRLResourcePool", &registrySnapshot<QRL::QRLResourcePool>},
  };
}

inline std::string describe(const RegistryEntry& entry) {
  return std::get<1>(entry) + " '" + std::get<0>(entry) + "' default " +
         (std::get<2>(entry) ? "1" : "0");
}

// Every way in which the enabled registries differ from their enabled rows,
// one text each, naming the registry; empty when they match.
template <std::size_t R, std::size_t N>
std::vector<std::string> registryTableProblems(const RegistryRow (&registries)[R],
                                               const RegistrationRow (&rows)[N],
                                               const RegistryProbes& probes) {
  std::vector<std::string> problems;
  for (const RegistryRow& registry : registries) {
    if (!registry.enabled) continue;
    const std::string where = std::string(registry.base) + ": ";
    const auto probe = probes.find(registry.base);
    if (probe == probes.end()) {
      problems.push_back(where + "no probe for an enabled registry");
      continue;
    }
    const RegistrySnapshot snapshot = probe->second();
    for (const std::string& problem : snapshot.problems) problems.push_back(where + problem);

    std::set<RegistryEntry> expected;
    std::set<RegistryEntry> disabled;
    for (const RegistrationRow& row : rows) {
      if (std::string(row.base) != registry.base) continue;
      const RegistryEntry entry(QRL::QRLDefaultMap::typeKey(row.nsId, row.typeId), row.className,
                                row.isDefault);
      (row.enabled ? expected : disabled).insert(entry);
    }
    for (const RegistryEntry& entry : snapshot.entries) {
      if (expected.count(entry) != 0) continue;
      problems.push_back(where +
                         (disabled.count(entry) != 0 ? "registered, but its row is disabled: "
                                                     : "unexpected registration: ") +
                         describe(entry));
    }
    for (const RegistryEntry& entry : expected) {
      if (snapshot.entries.count(entry) == 0)
        problems.push_back(where + "missing registration: " + describe(entry));
    }
  }
  return problems;
}

struct RegistryCounts {
  int registries = 0;  // probed
  std::size_t registrations = 0;
  int defaults = 0;
  std::vector<std::string> unprobed;
};

// What the registries of the given bases hold, counted.
template <std::size_t R>
RegistryCounts registryCounts(const RegistryRow (&registries)[R], const RegistryProbes& probes) {
  RegistryCounts counts;
  for (const RegistryRow& registry : registries) {
    const auto probe = probes.find(registry.base);
    if (probe == probes.end()) {
      counts.unprobed.push_back(registry.base);
      continue;
    }
    ++counts.registries;
    const RegistrySnapshot snapshot = probe->second();
    counts.registrations += snapshot.entries.size();
    for (const RegistryEntry& entry : snapshot.entries)
      counts.defaults += std::get<2>(entry) ? 1 : 0;
  }
  return counts;
}

// The library's registries against the library's rows.
inline std::vector<std::string> libraryRegistryProblems() {
  return registryTableProblems(kRegistries, kRegistrations, libraryRegistryProbes());
}

}  // namespace qrltest
