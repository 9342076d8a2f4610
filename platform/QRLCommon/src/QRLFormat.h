#pragma once
// printf-style formatting into a std::string, shared by the log and the
// error-text units. Internal to the common library.

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace QRL {
namespace detail {

// Formats fmt with ap (which stays usable by the caller only through its own
// va_copy). A null fmt gives "". Throws std::bad_alloc.
inline std::string vformat(const char* fmt, va_list ap) {
  std::string text;
  if (!fmt) return text;
  char buf[512];
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) {
    text.assign(buf, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    text.resize(static_cast<std::size_t>(n));
    std::vsnprintf(&text[0], text.size() + 1, fmt, again);
  }
  va_end(again);
  return text;
}

}  // namespace detail
}  // namespace QRL
