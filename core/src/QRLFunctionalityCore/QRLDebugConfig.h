#pragma once
// The log settings of an agent module, taken from the section "system" of a
// configuration and, for the sorting order, from the global configuration
// file.

#include <QRLCommon/QRLDebugSettings.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

namespace QRL {
namespace Debug {

// Log settings over a private copy of a configuration, read through an
// iterator on its section "system" (none when the configuration is empty or
// has no such section). Keys of the section: "log_level" (0 to 6, default
// -1), "log_func_name_level" (default 0), "log_process_plugins" and
// "log_ignore_plugins" (default empty). The settings calls never fail: a
// missing or unreadable key gives its default and, for the level and the
// filter, a level-1 line naming the key. One thread at a time: even the
// const calls move the section iterator.
class QRLFC_EXPORT Configuration : public SettingsProvider {
 public:
  explicit Configuration(const QRLConfiguration& configuration);
  // A copy takes over the source's section iterator: the source answers the
  // defaults from then on. Assignment releases the target's own section
  // first; self-assignment changes nothing. Const sources are refused.
  Configuration(Configuration& other);
  Configuration& operator=(Configuration& other);
  ~Configuration() override;

  // "log_level", returned even when outside 0 to 6 (then logged).
  int level() const override;
  // The global option "/data/system/configuration/sorting_order", 0 or 1;
  // 0 when it is missing, unreadable or out of range. Reads the global
  // file on every call.
  int order() const override;
  // "log_func_name_level"; nothing is logged.
  int format() const override;
  // The modules to log and to ignore.
  ModuleFilter filter() const override;

 private:
  QRLConfiguration m_configuration;
  QRLConfigurationIterator* m_section;
};

}  // namespace Debug
}  // namespace QRL
