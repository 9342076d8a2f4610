// The registries of the library, and of the test hierarchy, hold exactly
// the rows of the registry table; the table itself is consistent.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QRLRegistryTable.h"
#include "plugin/QRLTestShapes.h"

namespace {

using qrltest::kRegistrations;
using qrltest::kRegistries;
using qrltest::RegistrationRow;
using qrltest::RegistryRow;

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

// The library's probes and the test hierarchy's.
qrltest::RegistryProbes registryProbes() {
  qrltest::RegistryProbes probes = qrltest::libraryRegistryProbes();
  probes.emplace("Shape", &qrltest::registrySnapshot<qrltest::Shape>);
  return probes;
}

template <std::size_t R, std::size_t N>
void expectRegistriesHoldTheirRows(const RegistryRow (&registries)[R],
                                   const RegistrationRow (&rows)[N]) {
  const std::vector<std::string> problems =
      qrltest::registryTableProblems(registries, rows, registryProbes());
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

TEST(RegistryTable, EveryEnabledRegistryHoldsExactlyItsRows) {
  expectRegistriesHoldTheirRows(kRegistries, kRegistrations);
}

TEST(RegistryTable, TheTestRegistryHoldsExactlyItsRows) {
  expectRegistriesHoldTheirRows(kTestRegistries, kTestRegistrations);
}

// The check finds each kind of difference: a row whose registration is
// missing, a registration whose row is disabled, one without any row.
TEST(RegistryTable, TheCheckReportsEveryDifference) {
  const RegistrationRow rows[] = {
      {"Shape", qrltest::kShapeNS, qrltest::kShapeType, "Shape", true, true},
      {"Shape", qrltest::kShapeNS, qrltest::kCircleType, "Circle", false, false},
      {"Shape", qrltest::kShapeNS, 9999, "Hexagon", false, true},
  };
  const std::vector<std::string> problems =
      qrltest::registryTableProblems(kTestRegistries, rows, registryProbes());
  auto reported = [&](const std::string& text) {
    for (const std::string& problem : problems) {
      if (problem.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(reported("missing registration: Hexagon"));
  EXPECT_TRUE(reported("registered, but its row is disabled: Circle"));
  EXPECT_TRUE(reported("unexpected registration: Square"));
  EXPECT_EQ(problems.size(), 3u);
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

// The registries hold 52 registrations, 30 of them defaults, over 32
// registries; every row of the table is enabled.
TEST(RegistryTable, AllRegistriesHoldTheFinalCounts) {
  for (const RegistryRow& registry : kRegistries) {
    EXPECT_TRUE(registry.enabled) << "registry row disabled: " << registry.base;
  }
  for (const RegistrationRow& row : kRegistrations) {
    EXPECT_TRUE(row.enabled) << "registration row disabled: " << row.className;
  }
  const qrltest::RegistryCounts counts = qrltest::registryCounts(kRegistries, registryProbes());
  for (const std::string& base : counts.unprobed) ADD_FAILURE() << "no probe: " << base;
  EXPECT_EQ(counts.registries, 32);
  EXPECT_EQ(counts.registrations, 52u);
  EXPECT_EQ(counts.defaults, 30);
}

}  // namespace
