/*
 * Provides locale-independent string helpers, number conversions and thin wrappers over system
 * calls, and defines the debug_level threshold that filters log records. The compareNoCase
 * overloads reduce their arguments to pointer and length, with null as empty text, and share
 * compareFolded.
 */
#include <QRLCommon/QRLStrings.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace QRL {

int debug_level = 1;
int sort_order_by_veid = 0;

namespace {

unsigned char foldAscii(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// A negative n compares everything; otherwise at most n bytes of each side count, so n = 0 always
// gives 0. "ABc" and "abd" are equal for n = 2 but give 'c' - 'd' = -1 for n = -1. When one text
// is a prefix of the other, the shorter sorts first.
int compareFolded(const char* a, std::size_t alen, const char* b, std::size_t blen,
                  int n) noexcept {
  if (n >= 0) {
    const auto limit = static_cast<std::size_t>(n);
    if (alen > limit) {
      alen = limit;
    }
    if (blen > limit) {
      blen = limit;
    }
  }
  const std::size_t common = alen < blen ? alen : blen;
  for (std::size_t i = 0; i < common; ++i) {
    const int ca = foldAscii(static_cast<unsigned char>(a[i]));
    const int cb = foldAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) {
      return ca - cb;
    }
  }
  if (alen == blen) {
    return 0;
  }
  return alen < blen ? -1 : 1;
}

std::size_t length(const char* s) noexcept { return s ? std::strlen(s) : 0; }

}  // namespace

int compareNoCase(const std::string& a, const std::string& b, int n) {
  return compareFolded(a.data(), a.size(), b.data(), b.size(), n);
}

int compareNoCase(const char* a, const char* b, int n) {
  return compareFolded(a ? a : "", length(a), b ? b : "", length(b), n);
}

int compareNoCase(const std::string& a, const char* b, int n) {
  return compareFolded(a.data(), a.size(), b ? b : "", length(b), n);
}

int compareNoCase(const char* a, const std::string& b, int n) {
  return compareFolded(a ? a : "", length(a), b.data(), b.size(), n);
}

std::string intToStr(int value) { return longlongToStr(value); }

std::string longlongToStr(std::int64_t value) {
  char buf[24];
  // Digits come out lowest first, so the buffer is filled from its end. The longest result,
  // INT64_MIN, takes 20 characters.
  char* p = buf + sizeof buf;
  // Work on the magnitude as unsigned so that INT64_MIN has one.
  std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  // The body runs at least once, so that 0 yields "0".
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--p = '-';
  }
  return std::string(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

// Text without a leading number gives 0 and an overflow gives ULONG_MAX; as errno is restored, the
// caller cannot tell these from real values.
unsigned long strToUlong(const std::string& text) {
  const int savedErrno = errno;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  errno = savedErrno;
  return value;
}

std::string toLower(const std::string& text) {
  std::string out(text);
  for (char& c : out) {
    c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
  }
  return out;
}

const char* getproctitle() {
  const char* name = program_invocation_short_name;
  return name ? name : "";
}

void schedYield() { sched_yield(); }

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -1; }

}  // namespace QRL
