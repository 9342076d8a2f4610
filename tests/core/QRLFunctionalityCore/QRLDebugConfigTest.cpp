#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLOptionManager.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLDebugConfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLConfiguration;
using QRL::ScopedLogCapture;
using QRL::Debug::Configuration;
using QRL::Debug::ModuleFilter;
using qrltest::TestMessage;

namespace {

// Copies take the source's section away, so a const one cannot be copied.
static_assert(!std::is_constructible<Configuration, const Configuration&>::value,
              "copying needs a non-const source");
static_assert(!std::is_assignable<Configuration&, const Configuration&>::value,
              "assigning needs a non-const source");

const char kLevelFunction[] = "QRL::Debug::Configuration::level";
const char kFilterFunction[] = "QRL::Debug::Configuration::filter";
const char kReadFunction[] = "QRL::oh_read_global_config_option";
const char kGetFunction[] = "QRL::oh_get_global_config_option";

const std::string kLevelUnread =
    "[QRL::Debug::Configuration::level] Reconfigure. Failed to read log_level from configuration.";
const std::string kLevelInvalid =
    "[QRL::Debug::Configuration::level] Invalid log_level value. It must be an integer between 0 "
    "and 6";
const std::string kProcessUnread =
    "[QRL::Debug::Configuration::filter] Failed to read log_process_plugins from configuration.";
const std::string kIgnoreUnread =
    "[QRL::Debug::Configuration::filter] Failed to read log_ignore_plugins from configuration.";

const char kOrderPath[] = "/data/system/configuration/sorting_order";

// A message built by "/"-paths of names from the root, each ending in a
// text value.
class NamedMessage : public TestMessage {
 public:
  NamedMessage& put(const std::string& path, const std::string& text) {
    QRL::QRLMessageIterator& cursor = it();
    cursor.seekRoot();
    std::string::size_type start = 0;
    for (;;) {
      const std::string::size_type slash = path.find('/', start);
      const std::string name = path.substr(start, slash - start);
      if (cursor.seek(name.c_str()) != 0) {
        EXPECT_EQ(0, cursor.newChild(name.c_str())) << name;
      }
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    EXPECT_EQ(0, cursor.putValue(text, 0));
    cursor.seekRoot();
    return *this;
  }
  // A key of the section "system".
  NamedMessage& system(const std::string& key, const std::string& text) {
    return put("data/system/configuration/" + key, text);
  }
  QRLConfiguration config() const { return QRLConfiguration(get()); }
};

// Records at level 1, the error lines, in order.
std::vector<std::string> errors(const ScopedLogCapture& capture) {
  std::vector<std::string> texts;
  for (const QRL::LogRecord& r : capture.records()) {
    if (r.level == 1) texts.push_back(r.text);
  }
  return texts;
}

// Every record comes from the one function named in it and is in the
// library's module.
void expectFunctions(const ScopedLogCapture& capture) {
  for (const QRL::LogRecord& r : capture.records()) {
    EXPECT_EQ("QRLFunctionalityCore", r.module) << r.text;
    EXPECT_TRUE(r.hasLevel) << r.text;
    EXPECT_NE(std::string::npos, r.text.find(r.function)) << r.function << ": " << r.text;
  }
}

// ---------------------------------------------------------------------------
// Log level, format and filter from the section "system"

enum class Shape { kKey, kNoKey, kNoSection, kEmpty };

struct LevelCase {
  const char* name;
  Shape shape;
  const char* value;  // text of log_level for kKey
  int level;
  std::vector<std::string> lines;
};

TEST(DebugConfiguration, LevelFromTheSystemSection) {
  const std::vector<LevelCase> cases = {
      {"three", Shape::kKey, "3", 3, {}},
      {"lowest", Shape::kKey, "0", 0, {}},
      {"highest", Shape::kKey, "6", 6, {}},
      {"above the range", Shape::kKey, "7", 7, {kLevelInvalid}},
      {"below the range", Shape::kKey, "-2", -2, {kLevelInvalid}},
      {"not a number", Shape::kKey, "abc", -1, {kLevelUnread, kLevelInvalid}},
      {"missing key", Shape::kNoKey, nullptr, -1, {kLevelUnread, kLevelInvalid}},
      {"no section", Shape::kNoSection, nullptr, -1, {kLevelInvalid}},
      {"empty configuration", Shape::kEmpty, nullptr, -1, {kLevelInvalid}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    NamedMessage m;
    m.system("log_func_name_level", "1");
    if (c.shape == Shape::kKey) m.system("log_level", c.value);
    // The same key in another section must not count.
    NamedMessage net;
    net.put("data/net/configuration/log_level", "3");
    const Configuration provider(c.shape == Shape::kEmpty       ? QRLConfiguration()
                                 : c.shape == Shape::kNoSection ? net.config()
                                                                : m.config());
    ScopedLogCapture capture;
    EXPECT_EQ(c.level, provider.level());
    EXPECT_EQ(c.lines, errors(capture));
    EXPECT_EQ(c.lines.size(), capture.records().size());
    for (const QRL::LogRecord& r : capture.records()) EXPECT_EQ(kLevelFunction, r.function);
    expectFunctions(capture);
  }
}

struct FilterCase {
  const char* name;
  const char* process;  // null: key missing
  const char* ignore;   // null: key missing
  const char* format;   // null: key missing
  int expectedFormat;
  std::vector<std::string> lines;
  std::vector<std::string> accepted;
  std::vector<std::string> refused;
};

TEST(DebugConfiguration, FormatAndFilter) {
  const std::vector<FilterCase> cases = {
      {"all keys", "alpha, beta", "gamma", "2", 2, {}, {"alpha", "beta"}, {"gamma", "delta"}},
      {"only the ignore list",
       nullptr,
       "gamma",
       nullptr,
       0,
       {kProcessUnread},
       {"alpha", "delta"},
       {"gamma"}},
      {"only the process list", "alpha", nullptr, "x", 0, {kIgnoreUnread}, {"alpha"}, {"beta"}},
      {"no keys",
       nullptr,
       nullptr,
       nullptr,
       0,
       {kProcessUnread, kIgnoreUnread},
       {"alpha", "gamma"},
       {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    NamedMessage m;
    m.system("log_level", "3");
    if (c.process) m.system("log_process_plugins", c.process);
    if (c.ignore) m.system("log_ignore_plugins", c.ignore);
    if (c.format) m.system("log_func_name_level", c.format);
    const Configuration provider(m.config());
    ScopedLogCapture capture;
    EXPECT_EQ(c.expectedFormat, provider.format());
    EXPECT_TRUE(capture.records().empty()) << "format logs nothing";
    const ModuleFilter filter = provider.filter();
    EXPECT_EQ(c.lines, errors(capture));
    EXPECT_EQ(c.lines.size(), capture.records().size());
    for (const QRL::LogRecord& r : capture.records()) EXPECT_EQ(kFilterFunction, r.function);
    expectFunctions(capture);
    for (const std::string& module : c.accepted) EXPECT_TRUE(filter.accepts(module)) << module;
    for (const std::string& module : c.refused) EXPECT_FALSE(filter.accepts(module)) << module;
  }
}

TEST(DebugConfiguration, WithoutASectionTheDefaultsAndNoFilterLines) {
  const Configuration provider{QRLConfiguration()};
  ScopedLogCapture capture;
  EXPECT_EQ(0, provider.format());
  const ModuleFilter filter = provider.filter();
  EXPECT_TRUE(filter.processPlugins().empty());
  EXPECT_TRUE(filter.ignorePlugins().empty());
  EXPECT_TRUE(capture.records().empty());
}

// ---------------------------------------------------------------------------
// Copies take the section over

// A provider whose section holds this level and the filter "alpha".
NamedMessage& sectionWith(NamedMessage& m, const std::string& level) {
  return m.system("log_level", level)
      .system("log_func_name_level", "2")
      .system("log_process_plugins", "alpha")
      .system("log_ignore_plugins", "");
}

void expectDefaults(const Configuration& p) {
  ScopedLogCapture capture;
  EXPECT_EQ(-1, p.level());
  EXPECT_EQ(0, p.format());
  EXPECT_TRUE(p.filter().accepts("beta"));
  EXPECT_EQ(std::vector<std::string>{kLevelInvalid}, errors(capture)) << "no section to read";
}

TEST(DebugConfiguration, CopyTakesTheSectionFromTheSource) {
  NamedMessage m;
  Configuration source(sectionWith(m, "3").config());
  Configuration copy(source);
  EXPECT_EQ(3, copy.level());
  EXPECT_EQ(2, copy.format());
  EXPECT_FALSE(copy.filter().accepts("beta"));
  expectDefaults(source);
}

TEST(DebugConfiguration, AssignmentReplacesTheTargetsSection) {
  NamedMessage a;
  NamedMessage b;
  Configuration target(sectionWith(a, "2").config());
  Configuration source(sectionWith(b, "5").config());
  // The target's own section is released (the leak checker of the
  // sanitizer build sees it otherwise), the source's taken.
  target = source;
  EXPECT_EQ(5, target.level());
  expectDefaults(source);

  // Assigning a provider without a section leaves the target without one.
  Configuration empty{QRLConfiguration()};
  target = empty;
  expectDefaults(target);
}

TEST(DebugConfiguration, SelfAssignmentKeepsTheSection) {
  NamedMessage m;
  Configuration p(sectionWith(m, "4").config());
  Configuration& same = p;
  p = same;
  EXPECT_EQ(4, p.level());
  EXPECT_EQ(2, p.format());
}

// ---------------------------------------------------------------------------
// Global options

// A global configuration file of its own for each test, and the path
// that was in force before put back afterwards.
class GlobalOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "qrlglobal-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    m_dir = pattern;
    m_file = m_dir + "/agent.conf";
    m_previous = QRL::getConfigurationFile();
    QRL::setConfigurationFile(m_file);
  }
  void TearDown() override {
    // The default follows the instance root; only a real override is kept.
    const bool wasDefault = m_previous == QRL::instanceRoot() + "/etc/agent.conf";
    QRL::setConfigurationFile(wasDefault ? std::string() : m_previous);
    std::remove(m_file.c_str());
    rmdir(m_dir.c_str());
  }

  // The file holds the option at path (from "/data/...") with this text.
  void writeOption(const std::string& path, const std::string& text) {
    NamedMessage m;
    m.put(path.substr(1), text).put("data/other/configuration/threads", "8");
    ASSERT_EQ(0, m.get()->toTextFile(m_file));
  }
  void writeRaw(const std::string& bytes) { std::ofstream(m_file, std::ios::binary) << bytes; }

  std::string m_dir;
  std::string m_file;
  std::string m_previous;
};

std::string canNotRead(const std::string& file) {
  return std::string("[") + kReadFunction + "] can't read config file: " + file;
}
std::string canNotSeek(const std::string& path) {
  return std::string("[") + kReadFunction + "] Can't seek path: " + path;
}
std::string canNotParse(const std::string& path) {
  return std::string("[") + kReadFunction + "] Can't parse " + path +
         " option from global config with error 1.";
}
std::string outOfRange(const std::string& path, const std::string& range) {
  return std::string("[") + kGetFunction + "] Value : " + path + " must be from " + range;
}

enum class File { kOption, kOtherOption, kNone, kGarbage };

struct OrderCase {
  const char* name;
  File file;
  const char* text;  // the option's text for kOption
  int order;
  // Error lines; "@file" stands for the file's path.
  std::vector<std::string> lines;
};

TEST_F(GlobalOptions, SortingOrder) {
  const std::vector<OrderCase> cases = {
      {"zero", File::kOption, "0", 0, {}},
      {"one", File::kOption, "1", 1, {}},
      {"above the range", File::kOption, "2", 0, {outOfRange(kOrderPath, "0..1")}},
      {"below the range", File::kOption, "-1", 0, {outOfRange(kOrderPath, "0..1")}},
      {"not a number", File::kOption, "x", 0, {canNotParse(kOrderPath)}},
      {"missing option", File::kOtherOption, nullptr, 0, {canNotSeek(kOrderPath)}},
      {"no file", File::kNone, nullptr, 0, {"@file"}},
      {"unparsable file", File::kGarbage, nullptr, 0, {"@file"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(m_file.c_str());
    if (c.file == File::kOption) writeOption(kOrderPath, c.text);
    if (c.file == File::kOtherOption) writeOption("/data/system/configuration/order", "1");
    if (c.file == File::kGarbage) writeRaw("<<< not a message\n");
    std::vector<std::string> lines = c.lines;
    for (std::string& line : lines) {
      if (line == "@file") line = canNotRead(m_file);
    }

    // The provider's own configuration plays no part: even an empty one
    // answers the global order.
    const Configuration provider{QRLConfiguration()};
    ScopedLogCapture capture;
    EXPECT_EQ(c.order, provider.order());
    EXPECT_EQ(lines, errors(capture));
    expectFunctions(capture);
    // The traces name the option and the file.
    std::vector<std::string> traces;
    for (const QRL::LogRecord& r : capture.records()) {
      if (r.level == 4) traces.push_back(r.text);
    }
    ASSERT_LE(2u, traces.size());
    EXPECT_EQ(std::string("Calling [") + kReadFunction + "] for " + kOrderPath, traces[0]);
    EXPECT_EQ(std::string("[") + kReadFunction + "] read config file from: " + m_file, traces[1]);
  }
}

TEST_F(GlobalOptions, OrderReadsTheFileOnEveryCall) {
  const Configuration provider{QRLConfiguration()};
  writeOption(kOrderPath, "1");
  EXPECT_EQ(1, provider.order());
  writeOption(kOrderPath, "0");
  EXPECT_EQ(0, provider.order());
  std::remove(m_file.c_str());
  writeOption(kOrderPath, "1");
  EXPECT_EQ(1, provider.order());
}

struct RangeCase {
  int stored;
  int minimum;
  int maximum;
  bool inclusive;
  bool inside;
};

TEST_F(GlobalOptions, RangeTest) {
  const std::string path = "/data/net/configuration/retries";
  const std::vector<RangeCase> cases = {
      {0, 0, 1, true, true},    {1, 0, 1, true, true},      {0, 0, 1, false, false},
      {1, 0, 1, false, false},  {2, 0, 1, true, false},     {5, 0, 10, false, true},
      {-3, -5, -1, true, true}, {-5, -5, -1, false, false}, {-6, -5, -1, true, false},
      {3, 3, 3, true, true},    {3, 3, 3, false, false},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " in " << c.minimum << ".." << c.maximum
                                    << (c.inclusive ? " inclusive" : " exclusive"));
    writeOption(path, QRL::intToStr(c.stored));
    int value = 42;
    ScopedLogCapture capture;
    EXPECT_EQ(0, QRL::oh_get_global_config_option(path.c_str(), &value, &c.minimum, &c.maximum,
                                                  c.inclusive));
    EXPECT_EQ(c.inside ? c.stored : 42, value);
    const std::string range = QRL::intToStr(c.minimum) + ".." + QRL::intToStr(c.maximum);
    EXPECT_EQ(
        c.inside ? std::vector<std::string>{} : std::vector<std::string>{outOfRange(path, range)},
        errors(capture));
  }
}

TEST_F(GlobalOptions, FailedReadsLeaveTheOutput) {
  const int minimum = 0;
  const int maximum = 100;
  struct {
    const char* name;
    const char* text;  // null: no file
    const char* path;
  } cases[] = {
      {"no file", nullptr, kOrderPath},
      {"missing option", "1", "/data/system/configuration/absent"},
      {"section, not a value", "1", "/data/system"},
      {"not a number", "12abc", kOrderPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(m_file.c_str());
    if (c.text) writeOption(kOrderPath, c.text);
    int read = 42;
    int got = 42;
    ScopedLogCapture capture;
    EXPECT_EQ(1, QRL::oh_read_global_config_option(c.path, &read));
    EXPECT_EQ(1, QRL::oh_get_global_config_option(c.path, &got, &minimum, &maximum, true));
    EXPECT_EQ(42, read);
    EXPECT_EQ(42, got);
    EXPECT_EQ(2u, errors(capture).size()) << "one line per call";
  }
}

TEST_F(GlobalOptions, ReadTracesTheValueOnlyAtDebugLevel4) {
  writeOption("/data/net/configuration/retries", "7");
  const int saved = QRL::debug_level;
  for (int level : {1, 4}) {
    QRL::debug_level = level;
    int value = 0;
    ScopedLogCapture capture;
    EXPECT_EQ(0, QRL::oh_read_global_config_option("/data/net/configuration/retries", &value));
    EXPECT_EQ(7, value);
    int found = 0;
    for (const QRL::LogRecord& r : capture.records()) {
      found += r.text == "Get 7 for /data/net/configuration/retries" && r.level == 4;
    }
    EXPECT_EQ(level >= 4 ? 1 : 0, found) << "debug level " << level;
  }
  QRL::debug_level = saved;
}

TEST_F(GlobalOptions, NullArgumentsReadNothing) {
  writeOption(kOrderPath, "1");
  const int zero = 0;
  const int one = 1;
  struct {
    const char* name;
    const char* path;
    bool value;
    const int* minimum;
    const int* maximum;
  } cases[] = {
      {"path", nullptr, true, &zero, &one},
      {"value", kOrderPath, false, &zero, &one},
      {"minimum", kOrderPath, true, nullptr, &one},
      {"maximum", kOrderPath, true, &zero, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int out = 42;
    int* value = c.value ? &out : nullptr;
    {
      ScopedLogCapture capture;
      EXPECT_EQ(-1, QRL::oh_get_global_config_option(c.path, value, c.minimum, c.maximum, true));
      ASSERT_EQ(1u, capture.records().size()) << "nothing read, one line";
      EXPECT_EQ(1, capture.records()[0].level);
      EXPECT_EQ(kGetFunction, capture.records()[0].function);
    }
    if (c.minimum && c.maximum) {
      ScopedLogCapture capture;
      EXPECT_EQ(-1, QRL::oh_read_global_config_option(c.path, value));
      ASSERT_EQ(1u, capture.records().size()) << "nothing read, one line";
      EXPECT_EQ(1, capture.records()[0].level);
      EXPECT_EQ(kReadFunction, capture.records()[0].function);
    }
    EXPECT_EQ(42, out);
  }
}

}  // namespace
