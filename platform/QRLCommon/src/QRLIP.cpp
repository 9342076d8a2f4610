#include <QRLCommon/QRLIP.h>
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace QRL {

namespace {

// Splits decimal dotted text into at most four parts. Returns the number of
// parts, or 0 when the text is malformed or a part exceeds 32 bits.
int splitDecimal(const std::string& text, std::uint64_t (&parts)[4]) {
  int count = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (;;) {
    if (count == 4 || i == n || text[i] < '0' || text[i] > '9') return 0;
    std::uint64_t value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Stop before the value can wrap; anything this large is malformed.
      if (value > 0xFFFFFFFFull) return 0;
      ++i;
    }
    parts[count++] = value;
    if (i == n) return count;
    if (text[i] != '.') return 0;
    ++i;
  }
}

// Reads the 1 to 4 part forms; false when malformed.
bool parseIPv4(const std::string& text, unsigned int& out) {
  std::uint64_t parts[4] = {0, 0, 0, 0};
  const int count = splitDecimal(text, parts);
  if (count == 0) return false;
  std::uint64_t value = 0;
  for (int k = 0; k + 1 < count; ++k) {
    if (parts[k] > 0xFF) return false;
    value |= parts[k] << (24 - 8 * k);
  }
  // The last part fills the bits the leading octets leave.
  const int restBits = 32 - 8 * (count - 1);
  const std::uint64_t last = parts[count - 1];
  if (restBits < 32 && last >= (std::uint64_t{1} << restBits)) return false;
  out = static_cast<unsigned int>(value | last);
  return true;
}

// Strictly four decimal octets; false otherwise.
bool parseDotted4(const std::string& text, unsigned int& out) {
  std::uint64_t parts[4] = {0, 0, 0, 0};
  if (splitDecimal(text, parts) != 4) return false;
  return parseIPv4(text, out);
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

unsigned int strToIp(const std::string& text) {
  unsigned int value = 0;
  return parseIPv4(text, value) ? value : 0;
}

std::string ipToStr(unsigned int address) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) s += '.';
    s += std::to_string((address >> shift) & 0xFF);
  }
  return s;
}

QRLIPv4::QRLIPv4(const std::string& text) : addr_(strToIp(text)) {}

int QRLIPv4::compare(const QRLIPv4& other) const {
  return addr_ < other.addr_ ? -1 : (addr_ > other.addr_ ? 1 : 0);
}

std::string QRLIPv4::toString() const { return ipToStr(addr_); }

QRLIPv4 QRLIPv4::getNetworkMask(int prefix) {
  if (prefix <= 0) return QRLIPv4(0u);
  if (prefix >= 32) return QRLIPv4(0xFFFFFFFFu);
  return QRLIPv4(~(0xFFFFFFFFu >> prefix));
}

int QRLIPv4::getPerfixLength(const std::string& dottedMask) {
  unsigned int mask = 0;
  if (!parseDotted4(dottedMask, mask)) return -1;
  int ones = 0;
  while (ones < 32 && (mask & (0x80000000u >> ones)) != 0) ++ones;
  return ones;
}

QRLIPv6::QRLIPv6(const std::string& text) { fromString(text); }

bool QRLIPv6::fromString(const std::string& text) {
  // inet_pton reads terminated text; an embedded NUL must not cut it short.
  if (text.find('\0') != std::string::npos) return false;
  Bytes parsed{};
  if (isResembling(text)) {
    std::string address = text;
    const std::size_t zone = address.find('%');
    if (zone != std::string::npos) {
      // An empty zone name is no zone.
      if (zone + 1 == address.size()) return false;
      address.erase(zone);
    }
    if (inet_pton(AF_INET6, address.c_str(), parsed.data()) != 1) return false;
  } else {
    // Strict like the dotted tail of IPv6 text: four octets, no leading
    // zeros (which other readers take for octal).
    if (inet_pton(AF_INET, text.c_str(), parsed.data() + 12) != 1) return false;
    parsed[10] = 0xFF;
    parsed[11] = 0xFF;
  }
  bytes_ = parsed;
  return true;
}

int QRLIPv6::compare(const QRLIPv6& other) const {
  return sign(std::memcmp(bytes_.data(), other.bytes_.data(), bytes_.size()));
}

std::string QRLIPv6::toString() const {
  unsigned int groups[8];
  for (int g = 0; g < 8; ++g) groups[g] = (bytes_[2 * g] << 8) | bytes_[2 * g + 1];

  const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                      groups[4] == 0 && groups[5] == 0xFFFF;
  if (mapped) {
    const unsigned int v4 = (groups[6] << 16) | groups[7];
    return "::ffff:" + ipToStr(v4);
  }

  // The longest run of at least two zero groups; the first one wins a tie.
  int bestStart = -1, bestLen = 0;
  for (int g = 0; g < 8;) {
    if (groups[g] != 0) {
      ++g;
      continue;
    }
    int end = g;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - g > bestLen) {
      bestStart = g;
      bestLen = end - g;
    }
    g = end;
  }
  if (bestLen < 2) bestStart = -1;

  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (int g = 0; g < 8; ++g) {
    if (g == bestStart) {
      s += "::";
      g += bestLen - 1;
      continue;
    }
    if (!s.empty() && s.back() != ':') s += ':';
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned int nibble = (groups[g] >> shift) & 0xF;
      if (nibble != 0 || started || shift == 0) {
        s += hex[nibble];
        started = true;
      }
    }
  }
  return s;
}

bool QRLIPv6::isAny() const {
  for (unsigned char b : bytes_)
    if (b != 0) return false;
  return true;
}

bool QRLIPv6::isResembling(const std::string& text) { return text.find(':') != std::string::npos; }

namespace IPv6Format {

std::unique_ptr<IPv4Compatible> IPv4Compatible::test(const QRLIPv6& address) {
  const QRLIPv6::Bytes& b = address.bytes();
  for (int k = 0; k < 10; ++k)
    if (b[k] != 0) return nullptr;
  const unsigned int v4 = (static_cast<unsigned int>(b[12]) << 24) |
                          (static_cast<unsigned int>(b[13]) << 16) |
                          (static_cast<unsigned int>(b[14]) << 8) | b[15];
  const bool mapped = b[10] == 0xFF && b[11] == 0xFF;
  // "::" and "::1" are IPv6 addresses of their own, not IPv4 ones.
  const bool compatible = b[10] == 0 && b[11] == 0 && v4 > 1;
  if (!mapped && !compatible) return nullptr;
  return std::make_unique<IPv4Compatible>(QRLIPv4(v4));
}

}  // namespace IPv6Format

int convertNetmaskToIPFormat(const std::string& in, std::string& out) {
  unsigned int mask = 0;
  if (in.find('.') != std::string::npos) {
    if (!parseDotted4(in, mask)) return -1;
  } else {
    std::uint64_t parts[4] = {0, 0, 0, 0};
    if (splitDecimal(in, parts) != 1 || parts[0] > 32) return -1;
    mask = QRLIPv4::getNetworkMask(static_cast<int>(parts[0])).numeric();
  }
  out = ipToStr(mask);
  return 0;
}

}  // namespace QRL
