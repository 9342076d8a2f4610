#include <sys/stat.h>
#include <unistd.h>
#include <win32/QRLWinRuntime.h>

#include <cerrno>
#include <climits>

namespace {

bool inRange(std::int64_t t) { return t >= 0 && t <= WIN_MAX_TIME64; }

}  // namespace

std::int64_t win_time64(std::int64_t* t) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  if (t != nullptr) *t = now;
  return now;
}

void win_tzset() { tzset(); }

struct tm* win_localtime64(const std::int64_t* t) {
  // One buffer per thread, so callers on different threads never see each
  // other's results.
  thread_local struct tm buffer;
  if (t == nullptr || !inRange(*t)) {
    errno = EINVAL;
    return nullptr;
  }
  // localtime_r need not look at TZ again; localtime does, and so do we.
  tzset();
  const time_t value = static_cast<time_t>(*t);
  return localtime_r(&value, &buffer);
}

int win_localtime64_s(struct tm* out, const std::int64_t* t) {
  if (out == nullptr) return EINVAL;
  if (t == nullptr || !inRange(*t)) {
    // The runtime marks every field invalid.
    struct tm invalid = {};
    invalid.tm_sec = invalid.tm_min = invalid.tm_hour = invalid.tm_mday = invalid.tm_mon =
        invalid.tm_year = invalid.tm_wday = invalid.tm_yday = invalid.tm_isdst = -1;
    *out = invalid;
    return EINVAL;
  }
  // localtime_r reads the zone only once per process unless tzset is called.
  const time_t value = static_cast<time_t>(*t);
  return localtime_r(&value, out) != nullptr ? 0 : EINVAL;
}

std::int64_t win_mktime64(struct tm* tm) {
  if (tm == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct tm work = *tm;
  const time_t result = mktime(&work);
  // mktime's own failure is -1 as well, which the range test rejects.
  if (!inRange(static_cast<std::int64_t>(result))) return -1;
  *tm = work;
  return static_cast<std::int64_t>(result);
}

double win_difftime64(std::int64_t a, std::int64_t b) {
  std::int64_t d = 0;
  // The exact difference when it fits; far-apart values lose only precision.
  if (__builtin_sub_overflow(a, b, &d)) return static_cast<double>(a) - static_cast<double>(b);
  return static_cast<double>(d);
}

std::int64_t win_lseeki64(int fd, std::int64_t offset, int origin) {
  return static_cast<std::int64_t>(::lseek(fd, static_cast<off_t>(offset), origin));
}

int win_fstat64(int fd, struct win_stat64* st) {
  if (st == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct stat s;
  if (::fstat(fd, &s) != 0) return -1;
  st->st_mode = static_cast<unsigned int>(s.st_mode);
  st->st_size = static_cast<std::int64_t>(s.st_size);
  st->st_mtime64 = static_cast<std::int64_t>(s.st_mtim.tv_sec);
  return 0;
}

int win_read(int fd, void* buffer, unsigned int count) {
  if (count > static_cast<unsigned int>(INT_MAX)) {
    errno = EINVAL;
    return -1;
  }
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n == -1 && errno == EINTR);
  return static_cast<int>(n);
}

int win_write(int fd, const void* buffer, unsigned int count) {
  if (count > static_cast<unsigned int>(INT_MAX)) {
    errno = EINVAL;
    return -1;
  }
  const char* p = static_cast<const char*>(buffer);
  unsigned int done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, p + done, count - done);
    if (n == -1) {
      if (errno == EINTR) continue;
      return done == 0 ? -1 : static_cast<int>(done);
    }
    if (n == 0) break;  // no progress: give back what was written
    done += static_cast<unsigned int>(n);
  }
  return static_cast<int>(done);
}

int win_close(int fd) {
  // Not retried on EINTR: Linux releases the descriptor in any case.
  return ::close(fd);
}
