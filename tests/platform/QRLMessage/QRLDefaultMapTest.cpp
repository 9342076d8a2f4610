// The vocabulary: names of elements, namespaces and types, and the type keys
// that the registries of polymorphic records are built on.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QRLMessageTestSupport.h"

using QRL::QRLDefaultMap;
using qrlmsgtest::MessageTest;

namespace {

// Checks that the lookups of QRLDefaultMap agree with one another in both directions, and with the
// type keys a live iterator reports. Two tables of (namespace id, type id) stamps, one grouped by
// registry and one flat, feed both the type key test and the namespace and type name test, so a
// stamp added to a table is covered by both. The other tests pin the joining rule of keys, the
// element ids, and a path lookup over nodes built partly by id and partly by name. Names must pass
// validName: an ASCII letter or underscore, then letters, digits, '.' or '-'.
bool validName(const std::string& n) {
  if (n.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(n[0])) return false;
  for (char c : n)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
  return true;
}

typedef std::pair<int, int> Stamp;  // (namespace id, type id)

// Every registry of polymorphic records with the stamps of its registered
// writers.
const std::map<std::string, std::vector<Stamp>>& registries() {
  // Stamps within one registry must give different keys, but registries may share a stamp, as
  // Configuration and RequestProgressData share {0, 50}. That pair is a simple type without a
  // namespace: its key is empty, and the name test filters it out.
  static const std::map<std::string, std::vector<Stamp>> r = {
      {"Realm", {{292, 159}, {270, 182}}},
      {"DirControl", {{270, 181}, {270, 183}, {270, 184}}},
      {"Configuration", {{0, 50}}},
      {"Env", {{292, 122}}},
      {"EnvConfig", {{292, 121}, {292, 120}}},
      {"VtInfo", {{292, 151}}},
      {"VtSettings", {{292, 152}}},
      {"LogOptions", {{292, 311}}},
      {"NativeConfig", {{292, 309}}},
      {"EventData", {{292, 156}, {285, 102}, {285, 300}}},
      {"Event", {{292, 160}}},
      {"RequestProgressData", {{0, 50}}},
      {"NetDevice", {{292, 166}, {292, 167}, {299, 217}, {299, 218}}},
      {"CommonDevice", {{278, 301}, {278, 302}, {278, 303}}},
      {"BackupOptions", {{282, 107}}},
      {"RestoreOptions", {{282, 108}}},
      {"SelectiveRestoreOptions", {{282, 109}}},
      {"BackupGetInfoOptions", {{282, 282}, {282, 283}}},
      {"BackupData", {{282, 284}, {282, 285}}},
      {"NewBackupData", {{0, 50}}},
      {"DestroyedBackupsData", {{0, 50}}},
      {"SchedulerTrigger", {{283, 299}, {283, 295}, {283, 296}, {283, 297}, {283, 298}}},
      {"P2VMigrateOptions", {{294, 276}}},
      {"CalculateHWNodeNotes", {{294, 307}}},
      {"V2PMigrateOptions", {{294, 278}}},
      {"V2VMigrateOptions", {{294, 277}}},
      {"MigratorCloneOptions", {{294, 275}}},
      {"Package", {{292, 155}, {302, 230}, {302, 273}}},
      {"PackageListModificationData", {{0, 50}}},
      {"Resource", {{281, 129}, {281, 251}}},
      {"ResourcePool", {{281, 249}, {281, 250}}},
  };
  return r;
}

// Stamps of records that are not registered but still carry their own type.
const std::vector<Stamp>& otherStamps() {
  // The name test takes these ids unfiltered, so a namespace of 0 or a type id up to 100 would
  // fail here: its name is empty, which validName refuses.
  static const std::vector<Stamp> s = {
      {292, 144}, {292, 136}, {308, 374}, {308, 375}, {308, 376}, {292, 132},
      {292, 138}, {286, 175}, {292, 294}, {302, 272}, {306, 134}, {306, 143},
      {292, 161}, {292, 148}, {292, 118}, {292, 117}, {292, 130},
  };
  return s;
}

// A node stamped as the record templates stamp it: simple types (ids up to
// 100) are never stamped.
std::string stampedType(QRL::QRLMessageIterator& it, const Stamp& s) {
  // Starting from the root makes the result independent of where the previous call left the
  // cursor.
  it.seekRoot();
  it.newChild(1);
  // For {0, 50} the child stays unstamped, and its empty type is compared with the empty
  // typeKey(0, 50).
  if (s.second > 100) it.setComplexType(s.first, s.second);
  std::string key = it.curType();
  // Removes the temporary child once its key is read, so the calls do not pile up nodes in the
  // shared message.
  it.deleteFromChild();
  return key;
}

TEST_F(MessageTest, TypeKeysOfEveryRegistrationAreUniqueAndReadBack) {
  std::map<std::string, Stamp> allKeys;
  for (const auto& registry : registries()) {
    SCOPED_TRACE(registry.first);
    std::set<std::string> keys;
    for (const Stamp& s : registry.second) {
      const std::string key = QRLDefaultMap::typeKey(s.first, s.second);
      // The set is fresh for each registry, so a repeat here means that two writers of the same
      // registry would answer to one key.
      EXPECT_TRUE(keys.insert(key).second) << key;
      EXPECT_EQ(key, stampedType(*it, s));
      // emplace keeps an existing entry and returns it, so the check below compares with the first
      // stamp seen under this key. A stamp repeated in another registry passes; two different
      // stamps with one key fail.
      auto known = allKeys.emplace(key, s);
      EXPECT_TRUE(known.first->second == s) << key << " names two stamps";
    }
  }
  for (const Stamp& s : otherStamps()) {
    const std::string key = QRLDefaultMap::typeKey(s.first, s.second);
    EXPECT_EQ(key, stampedType(*it, s));
    auto known = allKeys.emplace(key, s);
    EXPECT_TRUE(known.first->second == s) << key << " names two stamps";
  }
  // The loops compare two computed keys with each other; these literals fix the text itself.
  EXPECT_EQ("qrl:EnvConfig", QRLDefaultMap::typeKey(292, 120));
  EXPECT_EQ("", QRLDefaultMap::typeKey(0, 50));
}

TEST(DefaultMap, NamespaceAndTypeNames) {
  // Namespace 296 is in neither table, so it is added by hand.
  std::set<int> nsIds = {296};
  std::set<int> typeIds;
  for (const auto& registry : registries())
    for (const Stamp& s : registry.second) {
      // Both filters drop ids whose name is empty by rule: namespace 0 and the simple types.
      if (s.first) nsIds.insert(s.first);
      if (s.second > 100) typeIds.insert(s.second);
    }
  for (const Stamp& s : otherStamps()) {
    nsIds.insert(s.first);
    typeIds.insert(s.second);
  }
  std::set<std::string> nsNames, typeNames;
  for (int id : nsIds) {
    const std::string n = QRLDefaultMap::findNSID(id);
    EXPECT_TRUE(validName(n)) << id << " " << n;
    // No name may come up twice, and the reverse lookup must return the same id, so ids and names
    // pair off one to one.
    EXPECT_TRUE(nsNames.insert(n).second) << n;
    EXPECT_EQ(id, QRLDefaultMap::findNSName(n));
  }
  for (int id : typeIds) {
    const std::string n = QRLDefaultMap::findTypeID(id);
    EXPECT_TRUE(validName(n)) << id << " " << n;
    EXPECT_TRUE(typeNames.insert(n).second) << n;
    EXPECT_EQ(id, QRLDefaultMap::findTypeName(n));
  }
  EXPECT_EQ("", QRLDefaultMap::findNSID(0));
  // The boundary lies between 100, which has no name, and 101, which gets the generated form of an
  // underscore and the decimal id. The reverse lookup keeps the same boundary: "_50" gives 0.
  for (int simple : {0, 1, 50, 100}) EXPECT_EQ("", QRLDefaultMap::findTypeID(simple));
  EXPECT_EQ("_101", QRLDefaultMap::findTypeID(101));
  EXPECT_EQ(0, QRLDefaultMap::findTypeName("_50"));
  EXPECT_EQ(0, QRLDefaultMap::findNSName(""));
  EXPECT_EQ(0, QRLDefaultMap::findNSName("nosuch"));
}

TEST(DefaultMap, TypeKeyRule) {
  EXPECT_EQ("Package", QRLDefaultMap::typeKey(0, 155));  // no namespace: no colon
  EXPECT_EQ("qrl:", QRLDefaultMap::typeKey(292, 50));    // no type name: ends in ':'
  // The overload for ready names follows the same uneven rule: an empty namespace drops the colon,
  // an empty type name keeps it.
  EXPECT_EQ("ns:T", QRLDefaultMap::typeKey(std::string("ns"), std::string("T")));
  EXPECT_EQ("T", QRLDefaultMap::typeKey(std::string(), std::string("T")));
  EXPECT_EQ("ns:", QRLDefaultMap::typeKey(std::string("ns"), std::string()));
}

TEST(DefaultMap, ElementNamesAreAUniqueBijection) {
  EXPECT_EQ("data", QRLDefaultMap::findElemID(1307));
  EXPECT_EQ("configuration", QRLDefaultMap::findElemID(1021));
  EXPECT_EQ("", QRLDefaultMap::findElemID(0));
  std::set<std::string> names;
  // The assertions inside are fatal, so a broken vocabulary stops at its first bad id instead of
  // reporting thousands.
  for (int id = 1; id <= 3000; ++id) {
    const std::string n = QRLDefaultMap::findElemID(id);
    ASSERT_TRUE(validName(n)) << id;
    ASSERT_TRUE(names.insert(n).second) << n;
    ASSERT_EQ(id, QRLDefaultMap::findElemName(n)) << n;
    // The generated form is read even where an id has a plain name: both "data" and "_1307" give
    // 1307.
    ASSERT_EQ(id, QRLDefaultMap::findElemName("_" + std::to_string(id)));
  }
  // The largest int still makes the round trip; one more, in the list below, must give 0 and not
  // wrap.
  EXPECT_EQ("_2147483647", QRLDefaultMap::findElemID(2147483647));
  EXPECT_EQ(2147483647, QRLDefaultMap::findElemName("_2147483647"));
  // The malformed forms are an empty name, a bare underscore, zero, a leading zero, an overflow, a
  // sign and a trailing letter. "system" is well formed but has no id, which also gives 0.
  for (const char* none : {"", "_", "_0", "_01307", "_2147483648", "_-5", "_12a", "system"})
    EXPECT_EQ(0, QRLDefaultMap::findElemName(none)) << none;
}

TEST_F(MessageTest, CurNameMatchesTheVocabulary) {
  for (int id : {1307, 1021, 1262, 1662, 1}) {
    ASSERT_EQ(0, it->newChild(id));
    EXPECT_EQ(QRLDefaultMap::findElemID(id), it->curName());
    // Going back up makes the nodes siblings under the root instead of a chain.
    ASSERT_EQ(0, it->seekUp());
  }
}

TEST_F(MessageTest, ConfigurationPathMeetsTheIdLayout) {
  // Built by ids the way configuration records store keys, found by the path
  // of the global configuration file.
  ASSERT_EQ(0, it->newChild(1307));
  // "system" has no element id, so the path below has to match nodes kept by id and by name alike.
  ASSERT_EQ(0, it->newChild("system"));
  ASSERT_EQ(0, it->newChild(1021));
  ASSERT_EQ(0, it->newChild("sorting_order"));
  // Id 0 puts the value on the current node, sorting_order, instead of adding a child.
  ASSERT_EQ(0, it->putValue(1, 0));
  ASSERT_EQ(0, it->seekRoot());
  int v = 0;
  EXPECT_EQ(0, it->getValue(v, "/data/system/configuration/sorting_order"));
  EXPECT_EQ(1, v);
}

}  // namespace
