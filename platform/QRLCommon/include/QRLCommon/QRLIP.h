#pragma once
// IPv4 and IPv6 addresses and their texts.
//
// An IPv4 address is held as a host-order number whose most significant
// byte is the first octet, so address ranges are plain numeric ranges.

#include <QRLCommon/QRLCommonExport.h>

#include <array>
#include <memory>
#include <string>

namespace QRL {

// IPv4 text to number. Accepts the 1 to 4 part forms that inet_aton knows
// ("a", "a.b", "a.b.c", "a.b.c.d", where the last part fills the remaining
// bits), but every part is decimal: "24" is 24 and "010" is 10. Anything
// else (white space, signs, empty parts, trailing text, a part too large)
// gives 0.
QRL_COMMON_EXPORT unsigned int strToIp(const std::string& text);

// Number to dotted IPv4 text ("a.b.c.d").
QRL_COMMON_EXPORT std::string ipToStr(unsigned int address);

class QRL_COMMON_EXPORT QRLIPv4 {
 public:
  // 0.0.0.0.
  QRLIPv4() = default;
  explicit QRLIPv4(unsigned int address) : addr_(address) {}
  // As strToIp reads it; malformed text gives 0.0.0.0.
  explicit QRLIPv4(const std::string& text);

  // Numeric order: -1, 0 or 1.
  int compare(const QRLIPv4& other) const;
  std::string toString() const;
  unsigned int numeric() const { return addr_; }

  // The mask of the given prefix length; lengths above 32 give
  // 255.255.255.255 and negative ones 0.0.0.0.
  static QRLIPv4 getNetworkMask(int prefix);
  // The number of leading one bits of a dotted four-part mask
  // ("255.255.255.0" gives 24); -1 when the text is no such mask text.
  static int getPerfixLength(const std::string& dottedMask);

 private:
  unsigned int addr_ = 0;
};

class QRL_COMMON_EXPORT QRLIPv6 {
 public:
  typedef std::array<unsigned char, 16> Bytes;

  // The unspecified address "::".
  QRLIPv6() = default;
  explicit QRLIPv6(const Bytes& bytes) : bytes_(bytes) {}
  // As fromString reads it; malformed text gives "::".
  explicit QRLIPv6(const std::string& text);

  // Reads IPv6 text (an embedded IPv4 tail included) or dotted four-part
  // IPv4 text (decimal octets without leading zeros), which becomes the
  // mapped address ::ffff:a.b.c.d. A zone
  // suffix ("%eth0") after IPv6 text is ignored. Returns false for any
  // other text and then leaves the address unchanged.
  bool fromString(const std::string& text);

  // Byte-wise order: -1, 0 or 1.
  int compare(const QRLIPv6& other) const;
  // One text per address: lower case, the longest run of two or more zero
  // groups (the first of equal runs) written as "::", and a dotted tail for
  // IPv4-mapped addresses.
  std::string toString() const;
  // True for the unspecified address "::".
  bool isAny() const;
  const Bytes& bytes() const { return bytes_; }

  // True when the text looks like IPv6 text, that is holds a ':'.
  static bool isResembling(const std::string& text);

 private:
  Bytes bytes_{};
};

namespace IPv6Format {

// An IPv6 address that carries an IPv4 address: the mapped form
// ::ffff:a.b.c.d, or the compatible form ::a.b.c.d other than "::" and
// "::1".
struct QRL_COMMON_EXPORT IPv4Compatible {
  explicit IPv4Compatible(const QRLIPv4& address) : v4(address) {}

  // The IPv4 view of the address, null when it carries none.
  static std::unique_ptr<IPv4Compatible> test(const QRLIPv6& address);

  QRLIPv4 v4;
};

}  // namespace IPv6Format

// Writes the dotted form of a netmask given as a prefix length 0..32 or as
// dotted four-part text into out and returns 0; every text of one mask
// gives the same output ("24", "024" and "255.255.255.0" all give
// "255.255.255.0"). Other input returns -1 and leaves out unchanged.
QRL_COMMON_EXPORT int convertNetmaskToIPFormat(const std::string& in, std::string& out);

}  // namespace QRL
