#include <win32/QRLWinSecurity.h>

#include <cstdlib>
#include <cstring>

#include "QRLCharClasses.h"

namespace {

constexpr BYTE kRevision = 1;
constexpr unsigned kMaxSubAuthorities = 15;
constexpr std::size_t kHeaderSize = 8;

const BYTE* bytes(PSID sid) noexcept { return static_cast<const BYTE*>(sid); }

// IsValidSid without the call through the export table: the comparison runs
// it twice on every set and map step.
bool isValid(PSID sid) noexcept {
  const BYTE* s = bytes(sid);
  return s != nullptr && s[0] == kRevision && s[1] <= kMaxSubAuthorities;
}

std::uint64_t authorityOf(const BYTE* s) noexcept {
  std::uint64_t a = 0;
  for (int i = 2; i < 8; ++i) {
    a = (a << 8) | s[i];
  }
  return a;
}

DWORD subAuthorityOf(const BYTE* s, unsigned index) noexcept {
  const BYTE* p = s + kHeaderSize + 4 * index;
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

void writeHeader(BYTE* s, BYTE count, std::uint64_t authority) noexcept {
  s[0] = kRevision;
  s[1] = count;
  for (int i = 7; i >= 2; --i) {
    s[i] = static_cast<BYTE>(authority & 0xff);
    authority >>= 8;
  }
}

void writeSubAuthority(BYTE* s, unsigned index, DWORD value) noexcept {
  BYTE* p = s + kHeaderSize + 4 * index;
  p[0] = static_cast<BYTE>(value);
  p[1] = static_cast<BYTE>(value >> 8);
  p[2] = static_cast<BYTE>(value >> 16);
  p[3] = static_cast<BYTE>(value >> 24);
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// One or more decimal digits whose value is below 2^32; p moves past them.
bool parseDecimal32(const char*& p, std::uint32_t& value) noexcept {
  if (!isDigit(*p)) {
    return false;
  }
  std::uint64_t v = 0;
  while (isDigit(*p)) {
    v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    if (v > 0xffffffffu) {
      return false;
    }
    ++p;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// "0x" (or "0X") and 1 to 12 hexadecimal digits, or decimal below 2^32.
bool parseAuthority(const char*& p, std::uint64_t& value) noexcept {
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    const char* q = p + 2;
    std::uint64_t v = 0;
    int digits = 0;
    for (int d; (d = QRL::detail::hexValue(*q)) >= 0; ++q) {
      if (++digits > 12) {
        return false;
      }
      v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    if (digits == 0) {
      return false;
    }
    p = q;
    value = v;
    return true;
  }
  std::uint32_t v = 0;
  if (!parseDecimal32(p, v)) {
    return false;
  }
  value = v;
  return true;
}

char* appendDecimal(char* out, std::uint64_t v) noexcept {
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) {
    *out++ = tmp[--n];
  }
  return out;
}

}  // namespace

BOOL IsValidSid(PSID sid) { return isValid(sid) ? TRUE : FALSE; }

DWORD GetLengthSid(PSID sid) {
  if (!IsValidSid(sid)) {
    return 0;
  }
  return static_cast<DWORD>(kHeaderSize + 4 * bytes(sid)[1]);
}

BOOL ConvertStringSidToSidA(LPCSTR text, PSID* out) {
  if (!text || !out) {
    return FALSE;
  }
  const char* p = text;
  if ((*p != 'S' && *p != 's') || p[1] != '-') {
    return FALSE;
  }
  p += 2;
  std::uint32_t revision = 0;
  if (!parseDecimal32(p, revision) || revision != kRevision || *p != '-') {
    return FALSE;
  }
  ++p;
  std::uint64_t authority = 0;
  if (!parseAuthority(p, authority)) {
    return FALSE;
  }
  std::uint32_t subs[kMaxSubAuthorities];
  unsigned count = 0;
  while (*p != '\0') {
    if (*p != '-' || count == kMaxSubAuthorities) {
      return FALSE;
    }
    ++p;
    if (!parseDecimal32(p, subs[count])) {
      return FALSE;
    }
    ++count;
  }
  auto* s = static_cast<BYTE*>(std::malloc(kHeaderSize + 4 * count));
  if (!s) {
    return FALSE;
  }
  writeHeader(s, static_cast<BYTE>(count), authority);
  for (unsigned i = 0; i < count; ++i) {
    writeSubAuthority(s, i, subs[i]);
  }
  *out = s;
  return TRUE;
}

namespace {

// "S-1-" + "0x" and 12 digits + 15 times '-' and 10 digits + NUL.
constexpr std::size_t kSidTextMax = 4 + 14 + 15 * 11 + 1;

// The text form of a valid SID into buf (kSidTextMax bytes); its length.
std::size_t formatSidText(PSID sid, char* buf) noexcept {
  const BYTE* s = bytes(sid);
  char* p = buf;
  std::memcpy(p, "S-1-", 4);
  p += 4;
  const std::uint64_t authority = authorityOf(s);
  if (authority <= 0xffffffffu) {
    p = appendDecimal(p, authority);
  } else {
    static const char hex[] = "0123456789ABCDEF";
    *p++ = '0';
    *p++ = 'x';
    for (int shift = 44; shift >= 0; shift -= 4) {
      *p++ = hex[(authority >> shift) & 0xf];
    }
  }
  for (unsigned i = 0; i < s[1]; ++i) {
    *p++ = '-';
    p = appendDecimal(p, subAuthorityOf(s, i));
  }
  *p = '\0';
  return static_cast<std::size_t>(p - buf);
}

constexpr std::uint64_t kPow10[] = {
    1ull,           10ull,           100ull,           1000ull,           10000ull,
    100000ull,      1000000ull,      10000000ull,      100000000ull,      1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull};

int decimalDigits(std::uint64_t v) noexcept {
  int d = 1;
  while (d < 15 && v >= kPow10[d]) {
    ++d;
  }
  return d;
}

// strcmp of the decimal texts of a and b, without writing them: texts of
// equal length compare as numbers; otherwise the longer text's leading
// digits decide, and a text that is a prefix of the other sorts first.
int compareDecimalText(std::uint64_t a, std::uint64_t b) noexcept {
  if (a == b) {
    return 0;
  }
  // Only the smaller value can have the shorter text: its digit count
  // alone tells whether both texts are equally long.
  const bool aLess = a < b;
  const std::uint64_t lo = aLess ? a : b;
  const std::uint64_t hi = aLess ? b : a;
  const int dl = decimalDigits(lo);
  if (dl == 15 || hi < kPow10[dl]) {
    return aLess ? -1 : 1;
  }
  int dh = dl + 1;
  while (dh < 15 && hi >= kPow10[dh]) {
    ++dh;
  }
  // lo's text goes first when it is a prefix of hi's or below its head.
  const std::uint64_t head = hi / kPow10[dh - dl];
  const int loFirst = lo <= head ? -1 : 1;
  return aLess ? loFirst : -loFirst;
}

// strcmp of the authority texts: decimal below 2^32, else "0x" and 12
// upper-case hexadecimal digits.
int compareAuthorityText(std::uint64_t a, std::uint64_t b) noexcept {
  if (a == b) {
    return 0;
  }
  const bool hexA = a > 0xffffffffu;
  const bool hexB = b > 0xffffffffu;
  if (hexA && hexB) {
    return a == b ? 0 : (a < b ? -1 : 1);
  }
  if (!hexA && !hexB) {
    return compareDecimalText(a, b);
  }
  // "0x..." against a decimal text: "0" is its prefix and sorts first, any
  // other decimal text starts with a digit above '0'.
  const std::uint64_t decimal = hexA ? b : a;
  const int hexFirst = decimal == 0 ? 1 : -1;
  return hexA ? hexFirst : -hexFirst;
}

}  // namespace

int QRLCompareSidText(PSID a, PSID b) {
  const bool validA = isValid(a);
  const bool validB = isValid(b);
  if (!validA || !validB) {
    return validA == validB ? 0 : (validA ? 1 : -1);
  }
  // Both texts are "S-1-" and components joined by '-'. Where one
  // component's text is a prefix of the other's, the shorter text goes on
  // with '-' or its end, both below any digit, so it sorts first; a text
  // with fewer components sorts first for the same reason. So the texts
  // compare component by component.
  const BYTE* sa = bytes(a);
  const BYTE* sb = bytes(b);
  if (std::memcmp(sa + 2, sb + 2, 6) != 0) {
    return compareAuthorityText(authorityOf(sa), authorityOf(sb));
  }
  // Equal bytes are equal texts: only the first component that differs
  // needs its text compared (SIDs of one domain share all but the last).
  const unsigned common = sa[1] < sb[1] ? sa[1] : sb[1];
  for (unsigned i = 0; i < common; ++i) {
    const BYTE* pa = sa + kHeaderSize + 4 * i;
    const BYTE* pb = sb + kHeaderSize + 4 * i;
    if (std::memcmp(pa, pb, 4) != 0) {
      return compareDecimalText(subAuthorityOf(sa, i), subAuthorityOf(sb, i));
    }
  }
  return sa[1] == sb[1] ? 0 : (sa[1] < sb[1] ? -1 : 1);
}

BOOL ConvertSidToStringSidA(PSID sid, LPSTR* out) {
  if (!out || !IsValidSid(sid)) {
    return FALSE;
  }
  char buf[kSidTextMax];
  const std::size_t n = formatSidText(sid, buf);
  auto* text = static_cast<char*>(std::malloc(n + 1));
  if (!text) {
    return FALSE;
  }
  std::memcpy(text, buf, n + 1);
  *out = text;
  return TRUE;
}

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1,
                              DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7,
                              PSID* out) {
  if (!authority || !out || count > 8) {
    return FALSE;
  }
  auto* s = static_cast<BYTE*>(std::malloc(kHeaderSize + 4u * count));
  if (!s) {
    return FALSE;
  }
  s[0] = kRevision;
  s[1] = count;
  std::memcpy(s + 2, authority->Value, 6);
  const DWORD values[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  for (unsigned i = 0; i < count; ++i) {
    writeSubAuthority(s, i, values[i]);
  }
  *out = s;
  return TRUE;
}

void* FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

BOOL IsWellKnownSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  if (!IsValidSid(sid)) {
    return FALSE;
  }
  const BYTE* s = bytes(sid);
  const unsigned count = s[1];
  if (authorityOf(s) != 5) {
    return FALSE;
  }
  switch (type) {
    case WinBuiltinAdministratorsSid:
      return count == 2 && subAuthorityOf(s, 0) == 32 && subAuthorityOf(s, 1) == 544 ? TRUE : FALSE;
    case WinAccountAdministratorSid:
      return count == 5 && subAuthorityOf(s, 0) == 21 && subAuthorityOf(s, 4) == 500 ? TRUE : FALSE;
  }
  return FALSE;
}
