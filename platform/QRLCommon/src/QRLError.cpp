#include <QRLCommon/QRLError.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "QRLFormat.h"

namespace QRL {

namespace {

thread_local std::string t_lastError;

}  // namespace

void setErrorMessage(const char* fmt, ...) noexcept {
  // Callers format strerror(errno) into the text and may report errno
  // afterwards, so errno must survive.
  const int savedErrno = errno;
  try {
    va_list ap;
    va_start(ap, fmt);
    std::string text = detail::vformat(fmt, ap);
    va_end(ap);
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
