// The element, namespace and type vocabulary. Each table is a bijection
// between ids and names: a curated name where one helps readers of the text
// form, else the generated "_<id>". Curated names never take the generated
// shape, and "_<id>" is accepted for every id, so curating a name later never
// breaks files written before.

#include <QRLMessage/QRLMsg.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "QRLNode.h"

namespace QRL {

namespace {

struct Entry {
  int id;
  const char* name;
};

// Element names. 1307 and 1021 are fixed: the global configuration file is
// addressed by the path "/data/<section>/configuration/<key>", and the
// configuration records address the same nodes by these ids.
constexpr Entry kElements[] = {
    {1007, "type"},          {1010, "id"},     {1017, "parameter"},  {1018, "value"},
    {1021, "configuration"}, {1026, "name"},   {1223, "version"},    {1264, "category"},
    {1307, "data"},          {1390, "option"}, {1871, "vocabulary"},
};

constexpr Entry kNamespaces[] = {
    {270, "dir"}, {278, "dev"},    {281, "res"},  {282, "bkp"},    {283, "sched"}, {285, "alert"},
    {286, "ds"},  {292, "qrl"},    {294, "migr"}, {296, "log"},    {299, "net"},   {302, "pkg"},
    {305, "sso"}, {306, "ippool"}, {308, "img"},  {311, "sample"},
};

constexpr Entry kTypes[] = {
    {102, "ResourceAlertData"},
    {107, "BackupOptions"},
    {108, "RestoreOptions"},
    {109, "SelectiveRestoreOptions"},
    {115, "SSOServerConfig"},
    {117, "OS"},
    {118, "EnvStatus"},
    {120, "EnvConfig"},
    {121, "VEnvConfig"},
    {122, "Env"},
    {129, "Resource"},
    {130, "TimeInterval"},
    {132, "FirewallNetAddress"},
    {134, "IPRange"},
    {135, "SampleConf"},
    {136, "NetInterface"},
    {138, "ProcessList"},
    {140, "AlertData"},
    {143, "IPPool"},
    {144, "UsageStats"},
    {147, "Token"},
    {148, "AuthName"},
    {149, "ConnectionInfo"},
    {151, "VtInfo"},
    {152, "VtSettings"},
    {153, "User"},
    {154, "Group"},
    {155, "Package"},
    {156, "AnyEventData"},
    {159, "Realm"},
    {160, "Event"},
    {161, "Info"},
    {166, "NetDevice"},
    {167, "NetNIC"},
    {175, "DSObjectInfo"},
    {181, "DirControl"},
    {182, "DirRealm"},
    {183, "DirVlvControl"},
    {184, "DirSortControl"},
    {217, "NetVLAN"},
    {218, "NetBridge"},
    {230, "PackageRpm"},
    {249, "ResourcePool"},
    {250, "RangedPool"},
    {251, "RangedResource"},
    {254, "MonitorData"},
    {272, "PackageLinux"},
    {273, "PackageDeb"},
    {275, "MigratorCloneOptions"},
    {276, "P2VMigrateOptions"},
    {277, "V2VMigrateOptions"},
    {278, "V2PMigrateOptions"},
    {282, "BackupGetInfoOptions"},
    {283, "BackupGetEnvInfoOptions"},
    {284, "BackupData"},
    {285, "EnvBackupData"},
    {294, "SchedulerTrigger"},
    {295, "DailyTrigger"},
    {296, "WeeklyTrigger"},
    {297, "MonthlyTrigger"},
    {298, "MonthlyDayOfWeekTrigger"},
    {299, "OnceTrigger"},
    {300, "ServerGroupAlertData"},
    {301, "CommonDevice"},
    {302, "WindowsDevice"},
    {303, "ScsiDevice"},
    {307, "CalculateHWNodeNotes"},
    {309, "NativeConfig"},
    {311, "LogOptions"},
    {318, "SSOServiceProviderConfig"},
    {374, "FileShare"},
    {375, "DiskImage"},
    {376, "ImageInfo"},
    {384, "EnvSample"},
    {385, "FileListType"},
};

// One table with its lookups both ways. Built once (thread-safe static
// initialisation) and only read afterwards.
class Table {
 public:
  template <std::size_t N>
  explicit Table(const Entry (&entries)[N]) : byId_(entries, entries + N), byName_(byId_) {
    std::sort(byId_.begin(), byId_.end(),
              [](const Entry& a, const Entry& b) { return a.id < b.id; });
    std::sort(byName_.begin(), byName_.end(),
              [](const Entry& a, const Entry& b) { return std::strcmp(a.name, b.name) < 0; });
  }

  const char* name(int id) const {
    auto it = std::lower_bound(byId_.begin(), byId_.end(), id,
                               [](const Entry& e, int v) { return e.id < v; });
    return it != byId_.end() && it->id == id ? it->name : nullptr;
  }

  // The id of a curated name, or of the generated form "_<id>"; 0 otherwise.
  int id(std::string_view name) const {
    auto it = std::lower_bound(
        byName_.begin(), byName_.end(), name,
        [](const Entry& e, std::string_view v) { return std::string_view(e.name) < v; });
    if (it != byName_.end() && std::string_view(it->name) == name) return it->id;
    return generatedId(name);
  }

 private:
  // The id of the generated form, under the grammar the tree and both forms
  // read names with.
  static int generatedId(std::string_view name) {
    int id;
    return detail::readName(name, id) == detail::NameForm::kGenerated ? id : 0;
  }

  std::vector<Entry> byId_;
  std::vector<Entry> byName_;
};

const Table& elements() {
  static const Table t(kElements);
  return t;
}
const Table& namespaces() {
  static const Table t(kNamespaces);
  return t;
}
const Table& types() {
  static const Table t(kTypes);
  return t;
}

std::string nameOf(const Table& table, int id) {
  if (const char* n = table.name(id)) return n;
  return "_" + std::to_string(id);
}

}  // namespace

namespace detail {
int elementIdOfName(std::string_view name) { return elements().id(name); }
}  // namespace detail

std::string QRLDefaultMap::findElemID(int id) {
  if (id <= 0) return std::string();
  return nameOf(elements(), id);
}

std::string QRLDefaultMap::findNSID(int id) {
  if (id <= 0) return std::string();
  return nameOf(namespaces(), id);
}

std::string QRLDefaultMap::findTypeID(int id) {
  // Simple types carry no name.
  if (id <= 100) return std::string();
  return nameOf(types(), id);
}

int QRLDefaultMap::findElemName(const std::string& name) { return elements().id(name); }

int QRLDefaultMap::findNSName(const std::string& name) { return namespaces().id(name); }

int QRLDefaultMap::findTypeName(const std::string& name) {
  const int id = types().id(name);
  return id > 100 ? id : 0;
}

std::string QRLDefaultMap::typeKey(int nsId, int typeId) {
  // Every polymorphic read looks its record up by this key: built in one
  // string straight from the tables when both names are curated.
  const char* const ns = nsId > 0 ? namespaces().name(nsId) : "";
  const char* const type = typeId > 100 ? types().name(typeId) : "";
  if (ns == nullptr || type == nullptr) return typeKey(findNSID(nsId), findTypeID(typeId));
  const std::size_t nsLength = std::strlen(ns);
  const std::size_t typeLength = std::strlen(type);
  std::string key;
  key.reserve(nsLength + 1 + typeLength);
  key.append(ns, nsLength);
  if (nsLength != 0) key += ':';
  key.append(type, typeLength);
  return key;
}

std::string QRLDefaultMap::typeKey(const std::string& nsName, const std::string& typeName) {
  std::string key;
  key.reserve(nsName.size() + 1 + typeName.size());
  key = nsName;
  if (!nsName.empty()) key += ':';
  key += typeName;
  return key;
}

}  // namespace QRL
