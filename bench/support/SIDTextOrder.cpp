#include "SIDTextOrder.h"

namespace QRL {
namespace bench {

namespace {

constexpr std::size_t kHeader = 8;
constexpr unsigned kMaxSubAuthorities = 15;

constexpr std::uint64_t kPowersOf10[] = {1ULL,         10ULL,         100ULL,        1000ULL,
                                         10000ULL,     100000ULL,     1000000ULL,    10000000ULL,
                                         100000000ULL, 1000000000ULL, 10000000000ULL};

// Components are 32-bit numbers: at most ten digits.
unsigned decimalDigits(std::uint64_t v) {
  unsigned n = 1;
  while (n < 10 && v >= kPowersOf10[n]) ++n;
  return n;
}

int sign(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Text order of the decimal forms of a and b as components of a SID text:
// what follows a component is '-' or the end, both before any digit, so a
// component that is a prefix of the other sorts first.
int compareDecimal(std::uint64_t a, std::uint64_t b) {
  if (a == b) return 0;
  const unsigned la = decimalDigits(a);
  const unsigned lb = decimalDigits(b);
  if (la == lb) return sign(a, b);
  if (la < lb) {
    const int c = sign(a, b / kPowersOf10[lb - la]);
    return c != 0 ? c : -1;
  }
  const int c = sign(a / kPowersOf10[la - lb], b);
  return c != 0 ? c : 1;
}

bool renders(const std::vector<unsigned char>& s) {
  return s.size() >= kHeader && s[0] == 1 && s[1] <= kMaxSubAuthorities &&
         s.size() >= kHeader + 4u * s[1];
}

std::uint64_t authorityOf(const std::vector<unsigned char>& s) {
  std::uint64_t v = 0;
  for (std::size_t i = 2; i < kHeader; ++i) v = v << 8 | s[i];
  return v;
}

std::uint32_t subAuthorityOf(const std::vector<unsigned char>& s, unsigned i) {
  const unsigned char* p = s.data() + kHeader + 4 * i;
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// An authority above 32 bits renders as "0x" and twelve upper-case hex
// digits, which sort among themselves as numbers; against a decimal
// authority it sorts after "0" and before every other number.
int compareAuthority(std::uint64_t a, std::uint64_t b) {
  const bool hexA = a > 0xffffffffu;
  const bool hexB = b > 0xffffffffu;
  if (hexA && hexB) return sign(a, b);
  if (!hexA && !hexB) return compareDecimal(a, b);
  if (hexA) return b == 0 ? 1 : -1;
  return a == 0 ? -1 : 1;
}

}  // namespace

int compareSIDText(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  const bool ra = renders(a);
  const bool rb = renders(b);
  if (!ra || !rb) return ra == rb ? 0 : (ra ? 1 : -1);
  int c = compareAuthority(authorityOf(a), authorityOf(b));
  if (c != 0) return c;
  const unsigned na = a[1];
  const unsigned nb = b[1];
  for (unsigned i = 0; i < na && i < nb; ++i) {
    c = compareDecimal(subAuthorityOf(a, i), subAuthorityOf(b, i));
    if (c != 0) return c;
  }
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

}  // namespace bench
}  // namespace QRL
