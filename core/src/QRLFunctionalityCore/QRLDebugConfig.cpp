/*
 * Answers the logging questions for level, format and module filter from one section iterator, and
 * the sorting order from a global option. The constructor places the iterator, and a null one
 * stands for "no section", on which the calls fall back to their defaults. The object owns the
 * iterator: the destructor deletes it, and copying or assigning hands it over so that it has one
 * owner at a time.
 */
#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLOptionManager.h>
#include <QRLFunctionalityCore/QRLDebugConfig.h>

#include <string>

namespace QRL {
namespace Debug {

namespace {

constexpr char kModule[] = "QRLFunctionalityCore";

constexpr char kSection[] = "system";
constexpr char kLevelKey[] = "log_level";
constexpr char kFormatKey[] = "log_func_name_level";
constexpr char kProcessKey[] = "log_process_plugins";
constexpr char kIgnoreKey[] = "log_ignore_plugins";
constexpr char kOrderPath[] = "/data/system/configuration/sorting_order";

constexpr int kNoLevel = -1;  // level without a readable log_level
constexpr int kMinLevel = 0;  // lowest valid log_level
constexpr int kMaxLevel = 6;  // highest valid log_level
constexpr int kMinOrder = 0;  // sorting order: as stored
constexpr int kMaxOrder = 1;  // sorting order: by sort keys
constexpr int kLogError = 1;  // level of error lines

// Log readers match these names, so they are fixed rather than taken from
// the compiler.
constexpr char kLevelFunction[] = "QRL::Debug::Configuration::level";
constexpr char kFilterFunction[] = "QRL::Debug::Configuration::filter";

}  // namespace

Configuration::Configuration(const QRLConfiguration& configuration)
    : SettingsProvider(), m_configuration(configuration), m_section(nullptr) {
  // Taken from the member copy, not the argument, which may be gone while the iterator is still in
  // use.
  m_section = m_configuration.getIterator();
  // An iterator that did not reach the section is dropped, so that no key is looked up at another
  // position.
  if (m_section != nullptr && m_section->seek(kSection) != 0) {
    delete m_section;
    m_section = nullptr;
  }
}

Configuration::Configuration(Configuration& other)
    : SettingsProvider(other), m_configuration(other.m_configuration), m_section(other.m_section) {
  // Without this both destructors would delete the same iterator.
  other.m_section = nullptr;
}

Configuration& Configuration::operator=(Configuration& other) {
  // Without this test a self-assignment would delete the iterator and end with a null section.
  if (this == &other) {
    return *this;
  }
  SettingsProvider::operator=(other);
  m_configuration = other.m_configuration;
  delete m_section;
  m_section = other.m_section;
  other.m_section = nullptr;
  return *this;
}

Configuration::~Configuration() { delete m_section; }

int Configuration::level() const {
  int value = kNoLevel;
  // Without a section the read is skipped and value stays -1, so only the range line below is
  // logged. A failed read logs its own line first.
  if (m_section != nullptr && m_section->getValue(value, kLevelKey) != 0) {
    Log2(kModule, __FILE__, __LINE__, kLevelFunction, kLevelFunction)
        .put(kLogError, "[%s] Reconfigure. Failed to read log_level from configuration.",
             kLevelFunction);
  }
  // 6 passes silently; 7 is logged and still returned as 7, so callers must cope with values
  // outside the range.
  if (value >= kMinLevel && value <= kMaxLevel) {
    return value;
  }
  Log2(kModule, __FILE__, __LINE__, kLevelFunction, kLevelFunction)
      .put(kLogError, "[%s] Invalid log_level value. It must be an integer between %d and %d",
           kLevelFunction, kMinLevel, kMaxLevel);
  return value;
}

int Configuration::order() const {
  // The result of the option call is ignored, so value must already hold the default.
  int value = kMinOrder;
  const int minimum = kMinOrder;
  const int maximum = kMaxOrder;
  oh_get_global_config_option(kOrderPath, &value, &minimum, &maximum, true);
  return value;
}

int Configuration::format() const {
  int value = 0;
  if (m_section != nullptr) {
    m_section->getValue(value, kFormatKey);
  }
  return value;
}

ModuleFilter Configuration::filter() const {
  std::string process;
  std::string ignore;
  if (m_section != nullptr) {
    // The two reads are independent: if only the ignore list fails, the process list is still
    // used. Without a section both stay empty and nothing is logged.
    if (m_section->getValue(process, kProcessKey) != 0) {
      Log2(kModule, __FILE__, __LINE__, kFilterFunction, kFilterFunction)
          .put(kLogError, "[%s] Failed to read log_process_plugins from configuration.",
               kFilterFunction);
    }
    if (m_section->getValue(ignore, kIgnoreKey) != 0) {
      Log2(kModule, __FILE__, __LINE__, kFilterFunction, kFilterFunction)
          .put(kLogError, "[%s] Failed to read log_ignore_plugins from configuration.",
               kFilterFunction);
    }
  }
  // Both arguments are strings, so swapping them would compile and reverse the filter.
  return ModuleFilter(process, ignore);
}

}  // namespace Debug
}  // namespace QRL
