/*
 * Covers the two parts of the debug settings: ModuleFilter, which parses a process list and an
 * ignore list and decides whether a module is accepted, and SettingsProvider, the abstract source
 * of level, order, format and filter. The filter tests work on tables of texts and modules. The
 * provider's contract is fixed mostly at compile time by the static assertions, and one test then
 * uses an implementation through the base.
 */
#include <QRLCommon/QRLDebugSettings.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace QRL::Debug;

namespace {

using Names = std::vector<std::string>;

// Names keep the order of their first appearance, repeats are dropped, and a run of separators
// yields no empty names. So "\tx\t\ty ,x;;" gives x and y: the second x is a repeat, and the
// trailing semicolons add nothing.
TEST(ModuleFilter, SplitsOnCommasSemicolonsAndBlanks) {
  const struct {
    std::string text;
    Names names;
  } cases[] = {
      {"a,b c;d", {"a", "b", "c", "d"}},
      {" ,;", {}},
      {"", {}},
      {"a,a", {"a"}},
      {"\tx\t\ty ,x;;", {"x", "y"}},
      {"B;a,b", {"B", "a", "b"}},  // case counts
      {"mod-1.so", {"mod-1.so"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    // The same text goes through each constructor argument in turn, which shows that both lists
    // are parsed alike and that neither spills into the other.
    const ModuleFilter processOnly(c.text, "");
    EXPECT_EQ(processOnly.processPlugins(), c.names);
    EXPECT_TRUE(processOnly.ignorePlugins().empty());
    const ModuleFilter ignoreOnly("", c.text);
    EXPECT_EQ(ignoreOnly.ignorePlugins(), c.names);
    EXPECT_TRUE(ignoreOnly.processPlugins().empty());
  }
}

// The ignore list is decisive: b is in both lists of the first filter and is refused. A module in
// neither list, such as d, passes only when the process list is empty.
TEST(ModuleFilter, IgnoreListWinsAndAnEmptyProcessListTakesAll) {
  const ModuleFilter both("a,b", "b;c");
  const ModuleFilter ignoreOnly("", "c");
  const ModuleFilter none;
  const struct {
    const ModuleFilter* filter;
    std::string module;
    bool accepted;
  } cases[] = {
      {&both, "a", true},   // process list only
      {&both, "b", false},  // in both lists
      {&both, "c", false},  // ignore list only
      {&both, "d", false},  // in neither, and a process list exists
      {&both, "A", false},  // exact match only
      {&both, "", false},        {&ignoreOnly, "d", true}, {&ignoreOnly, "c", false},
      {&none, "anything", true}, {&none, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("module \"" + c.module + "\"");
    EXPECT_EQ(c.filter->accepts(c.module), c.accepted);
  }

  // The copy starts as a default filter, which accepts everything. Refusing b afterwards shows
  // that the assignment brought the ignore list along.
  ModuleFilter copy;
  copy = both;
  EXPECT_EQ(copy.processPlugins(), both.processPlugins());
  EXPECT_EQ(copy.ignorePlugins(), both.ignorePlugins());
  EXPECT_FALSE(copy.accepts("b"));
}

// A provider that answers fixed values and reports its destruction.
class FixedProvider : public SettingsProvider {
 public:
  explicit FixedProvider(bool* destroyed) : destroyed_(destroyed) {}
  ~FixedProvider() override { *destroyed_ = true; }
  int level() const override { return 4; }
  int order() const override { return 1; }
  int format() const override { return 2; }
  ModuleFilter filter() const override { return ModuleFilter("a", "b"); }

 private:
  // Not owned. The destructor writes through it, so the flag must outlive the provider and any
  // copy made of it, since copies share the pointer.
  bool* destroyed_;
};

// Each of these leaves out one operation and so stays abstract: all four
// are pure.
struct NoLevel : SettingsProvider {
  int order() const override { return 0; }
  int format() const override { return 0; }
  ModuleFilter filter() const override { return {}; }
};
struct NoOrder : SettingsProvider {
  int level() const override { return 0; }
  int format() const override { return 0; }
  ModuleFilter filter() const override { return {}; }
};
struct NoFormat : SettingsProvider {
  int level() const override { return 0; }
  int order() const override { return 0; }
  ModuleFilter filter() const override { return {}; }
};
struct NoFilter : SettingsProvider {
  int level() const override { return 0; }
  int order() const override { return 0; }
  int format() const override { return 0; }
};
static_assert(std::is_abstract<SettingsProvider>::value && std::is_abstract<NoLevel>::value &&
                  std::is_abstract<NoOrder>::value && std::is_abstract<NoFormat>::value &&
                  std::is_abstract<NoFilter>::value && !std::is_abstract<FixedProvider>::value,
              "level, order, format and filter are pure");
static_assert(std::has_virtual_destructor<SettingsProvider>::value, "deleted through the base");
// Adding a data member to the base would break this assertion, even if every implementation still
// compiled.
static_assert(sizeof(SettingsProvider) == sizeof(void*), "no data besides the vtable pointer");
static_assert(std::is_copy_constructible<FixedProvider>::value &&
                  std::is_copy_assignable<FixedProvider>::value,
              "the base lets providers be copied");

TEST(SettingsProvider, ImplementationIsUsedThroughTheBase) {
  // Declared before the provider so that it is still alive if the provider is destroyed at the end
  // of the scope.
  bool destroyed = false;
  std::unique_ptr<SettingsProvider> provider = std::make_unique<FixedProvider>(&destroyed);
  const SettingsProvider& base = *provider;
  EXPECT_EQ(base.level(), 4);
  EXPECT_EQ(base.order(), 1);
  EXPECT_EQ(base.format(), 2);
  EXPECT_EQ(base.filter().processPlugins(), Names{"a"});
  EXPECT_FALSE(base.filter().accepts("b"));
  // Deletes a FixedProvider through a SettingsProvider pointer. Its own destructor runs, and sets
  // the flag, because the base destructor is virtual.
  provider.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
