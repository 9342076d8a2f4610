#include <QRLCore/QRLGUIDBase.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "QRLCharClasses.h"

namespace QRL {

namespace {

// Parses exactly "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" at text[0..len).
bool parseCanonical(const char* text, std::size_t len, std::uint64_t& first,
                    std::uint64_t& second) noexcept {
  if (len != 36) {
    return false;
  }
  std::uint64_t halves[2] = {0, 0};
  int digits = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') {
        return false;
      }
      continue;
    }
    const int v = detail::hexValue(c);
    if (v < 0) {
      return false;
    }
    std::uint64_t& half = halves[digits / 16];
    half = (half << 4) | static_cast<std::uint64_t>(v);
    ++digits;
  }
  first = halves[0];
  second = halves[1];
  return true;
}

// The text form, optionally in braces; the halves change only on success.
int parseText(const char* p, std::size_t len, std::uint64_t& first,
              std::uint64_t& second) noexcept {
  if (len >= 2 && p[0] == '{' && p[len - 1] == '}') {
    ++p;
    len -= 2;
  }
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (!parseCanonical(p, len, a, b)) {
    return -1;
  }
  first = a;
  second = b;
  return 0;
}

// Calls read(buffer, size) until n bytes are in or it fails for a reason
// other than an interruption; the number of bytes read.
template <class Read>
std::size_t readFully(unsigned char* out, std::size_t n, const Read& read) noexcept {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = read(out + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return got;
}

bool fillFromKernel(unsigned char* out, std::size_t n) noexcept {
  if (readFully(out, n, [](unsigned char* p, std::size_t k) { return getrandom(p, k, 0); }) == n) {
    return true;
  }
  // Kernels without getrandom still have the device.
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool full =
      readFully(out, n, [fd](unsigned char* p, std::size_t k) { return ::read(fd, p, k); }) == n;
  ::close(fd);
  return full;
}

void fillFromEngine(std::uint64_t& first, std::uint64_t& second) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 engine([] {
    std::random_device device;
    std::seed_seq seed{
        static_cast<std::uint64_t>(device()),
        static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count()),
        static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())),
        counter.fetch_add(1)};
    return std::mt19937_64(seed);
  }());
  first = engine();
  second = engine();
}

}  // namespace

QRLGUIDBase::QRLGUIDBase(const void* raw16) noexcept : first_(0), second_(0) {
  if (raw16) {
    std::memcpy(&first_, raw16, sizeof first_);
    std::memcpy(&second_, static_cast<const unsigned char*>(raw16) + sizeof first_, sizeof second_);
  }
}

std::string QRLGUIDBase::toString() const {
  static const char hex[] = "0123456789abcdef";
  char buf[36];
  std::size_t pos = 0;
  int digit = 0;
  for (const std::uint64_t half : {first_, second_}) {
    for (int shift = 60; shift >= 0; shift -= 4, ++digit) {
      if (digit == 8 || digit == 12 || digit == 16 || digit == 20) {
        buf[pos++] = '-';
      }
      buf[pos++] = hex[(half >> shift) & 0xf];
    }
  }
  return std::string(buf, sizeof buf);
}

int QRLGUIDBase::fromString(const char* text) noexcept {
  if (!text) {
    return -1;
  }
  // The longest valid text has 38 characters; read no further than that.
  return parseText(text, ::strnlen(text, 39), first_, second_);
}

int QRLGUIDBase::fromString(const std::string& text) noexcept {
  return parseText(text.data(), text.size(), first_, second_);
}

int QRLGUIDBase::generate() noexcept {
  const int savedErrno = errno;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  unsigned char raw[16];
  if (fillFromKernel(raw, sizeof raw)) {
    std::memcpy(&first, raw, sizeof first);
    std::memcpy(&second, raw + sizeof first, sizeof second);
  } else {
    try {
      fillFromEngine(first, second);
    } catch (...) {
      // No source at all: the version bits below still keep it non-null.
    }
  }
  // Random (version 4) UUID bits: the text form reads as a standard UUID
  // and the value can never be null.
  first = (first & ~std::uint64_t{0xf000}) | std::uint64_t{0x4000};
  second = (second & ~(std::uint64_t{0xc} << 60)) | (std::uint64_t{0x8} << 60);
  first_ = first;
  second_ = second;
  errno = savedErrno;
  return 0;
}

}  // namespace QRL
