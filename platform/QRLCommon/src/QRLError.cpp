#include <QRLCommon/QRLError.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace QRL {

namespace {

thread_local std::string t_lastError;

}  // namespace

void setErrorMessage(const char* fmt, ...) noexcept {
  // Callers format strerror(errno) into the text and may report errno
  // afterwards, so errno must survive.
  const int savedErrno = errno;
  try {
    std::string text;
    if (fmt) {
      char buf[512];
      va_list ap;
      va_start(ap, fmt);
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
      va_end(ap);
    }
    t_lastError.swap(text);
  } catch (...) {
    // Out of memory: keep no stale text that would mislead.
    t_lastError.clear();
  }
  errno = savedErrno;
}

std::string lastErrorMessage() { return t_lastError; }

void clearErrorMessage() noexcept { t_lastError.clear(); }

}  // namespace QRL
