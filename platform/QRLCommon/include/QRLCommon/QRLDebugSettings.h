#pragma once
// Log settings: the module filter and the interface of the objects that
// supply a process's log settings.

#include <QRLCommon/QRLCommonExport.h>

#include <string>
#include <vector>

namespace QRL {
namespace Debug {

// Which modules (plug-ins) write log records. Built from two texts, the
// modules to log and the modules to ignore; each is split on commas,
// semicolons, spaces and tabs, empty pieces and repeats dropped, the order
// of first appearance kept. The default filter accepts every module.
class QRL_COMMON_EXPORT ModuleFilter {
 public:
  ModuleFilter() = default;
  ModuleFilter(const std::string& processPlugins, const std::string& ignorePlugins);

  const std::vector<std::string>& processPlugins() const noexcept { return process_; }
  const std::vector<std::string>& ignorePlugins() const noexcept { return ignore_; }

  // False when the module is ignored; otherwise true when no module is
  // named to log or this one is. Names match exactly (case counts).
  bool accepts(const std::string& module) const;

 private:
  std::vector<std::string> process_;
  std::vector<std::string> ignore_;
};

// A source of log settings; implementations decide where the values come
// from. No data of its own.
class QRL_COMMON_EXPORT SettingsProvider {
 public:
  SettingsProvider() = default;
  SettingsProvider(const SettingsProvider&) = default;
  SettingsProvider& operator=(const SettingsProvider&) = default;
  virtual ~SettingsProvider();

  virtual int level() const = 0;
  virtual int order() const = 0;
  virtual int format() const = 0;
  virtual ModuleFilter filter() const = 0;
};

}  // namespace Debug
}  // namespace QRL
