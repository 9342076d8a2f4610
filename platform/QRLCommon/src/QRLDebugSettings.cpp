/*
 * Splits two delimited name lists once, at construction, and then decides per module name by
 * exact, case-sensitive linear search.
 */
#include <QRLCommon/QRLDebugSettings.h>

#include <algorithm>

namespace QRL {
namespace Debug {

namespace {

bool isSeparator(char ch) { return ch == ',' || ch == ';' || ch == ' ' || ch == '\t'; }

std::vector<std::string> splitNames(const std::string& text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && isSeparator(text[pos])) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !isSeparator(text[end])) ++end;
    // Trailing separators leave an empty range here, so "a, ,b;" yields just a and b.
    if (end > pos) {
      std::string name = text.substr(pos, end - pos);
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
      }
    }
    pos = end;
  }
  return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ModuleFilter::ModuleFilter(const std::string& processPlugins, const std::string& ignorePlugins)
    : process_(splitNames(processPlugins)), ignore_(splitNames(ignorePlugins)) {}

bool ModuleFilter::accepts(const std::string& module) const {
  // Checked first, so a name in both lists is refused.
  if (contains(ignore_, module)) return false;
  // An empty process list admits whatever is not ignored; text holding only separators also splits
  // to an empty list.
  return process_.empty() || contains(process_, module);
}

SettingsProvider::~SettingsProvider() = default;

}  // namespace Debug
}  // namespace QRL
