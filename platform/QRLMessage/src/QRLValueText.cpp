// Number and time texts of node values.

#include "QRLValueText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include "QRLChars.h"

namespace QRL {
namespace detail {
namespace {

// Turns integers, flags, doubles and times into text and back. Times are handled as seconds and
// days around 1970-01-01, through a pair of inverse date conversions, and written in a civil form
// for years 1 to 9999 or as plain decimal seconds outside that range. The parsers with external
// linkage trim the input first, require the whole remainder to match, and return false without
// touching their outputs when it does not. There is no shared mutable state, so calls may come in
// any order.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlankOrNewline(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankOrNewline(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only a to lower case, so b must already be lower case.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Civil dates in the proleptic Gregorian calendar, computed here rather than
// through libc so that every 64-bit time works the same on every platform.

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // Division truncates toward zero, so a quotient with a remainder and mixed signs is lowered by
  // one: -1 / 86400 gives 0, then -1. Times before 1970 depend on this.
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 =
  // 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 moves day 0 from 0000-03-01 to
  // 1970-01-01. For 1970-01-01: era 4, yoe 369, doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // an era: doe 146096 gives 145999 / 365 = 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March = 0, so 10 and 11 are January and February, which the next line
  // moves back into the following calendar year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// 0001-01-01T00:00:00 and 9999-12-31T23:59:59: the range of the civil form.
constexpr std::int64_t kFirstCivil = -62135596800LL;
constexpr std::int64_t kLastCivil = 253402300799LL;

bool inCivilRange(std::int64_t t) { return t >= kFirstCivil && t <= kLastCivil; }

// Pads with zeros to width but never cuts a longer number. The do loop gives zero one digit, and
// buf has room for the 20 digits of the largest 64-bit value.
void putDigits(std::string& out, std::uint64_t v, int width) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = n; i < width; ++i) out += '0';
  while (n) out += buf[--n];
}

// "YYYY-MM-DDThh:mm:ss" of a time in the civil range.
void appendCivil(std::string& out, std::int64_t t) {
  // Flooring keeps secs in 0..86399 for negative times too: t = -1 gives day -1 and second 86399,
  // written as 1969-12-31T23:59:59.
  const std::int64_t days = floorDiv(t, 86400);
  const std::int64_t secs = t - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  putDigits(out, static_cast<std::uint64_t>(y), 4);
  out += '-';
  putDigits(out, m, 2);
  out += '-';
  putDigits(out, d, 2);
  out += 'T';
  putDigits(out, static_cast<std::uint64_t>(secs / 3600), 2);
  out += ':';
  putDigits(out, static_cast<std::uint64_t>(secs / 60 % 60), 2);
  out += ':';
  putDigits(out, static_cast<std::uint64_t>(secs % 60), 2);
}

// The caller must make sure that pos + n lies within s; there is no bounds check here.
bool fixedDigits(std::string_view s, std::size_t pos, std::size_t n, unsigned& v) {
  v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (!isDigit(s[i])) return false;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

constexpr std::size_t kCivilLength = 19;

// The civil form at the start of s (exactly kCivilLength characters).
bool parseCivil(std::string_view s, std::int64_t& t) {
  if (s.size() < kCivilLength) return false;
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return false;
  unsigned y, mo, d, h, mi, sec;
  if (!fixedDigits(s, 0, 4, y) || !fixedDigits(s, 5, 2, mo) || !fixedDigits(s, 8, 2, d) ||
      !fixedDigits(s, 11, 2, h) || !fixedDigits(s, 14, 2, mi) || !fixedDigits(s, 17, 2, sec))
    return false;
  // Bounds mo before it indexes kMonthDays below. A seconds value of 60 is refused.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return false;
  static const unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kMonthDays[mo - 1] + (mo == 2 && leap ? 1u : 0u)) return false;
  t = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec;
  return true;
}

// The zone suffix: the sign and at least four digits of the HHMM number.
void appendZone(std::string& out, int zone) {
  out += zone < 0 ? '-' : '+';
  // Widened before negation, because -INT_MIN does not fit in an int.
  const std::int64_t magnitude = zone < 0 ? -static_cast<std::int64_t>(zone) : zone;
  putDigits(out, static_cast<std::uint64_t>(magnitude), 4);
}

bool parseZone(std::string_view s, int& zone) {
  if (s.empty()) {
    zone = 0;
    return true;
  }
  // A sign and at least four digits, matching what appendZone writes. The digits stay one plain
  // number: "+0130" gives 130, not 90 minutes.
  if (s.size() < 5 || (s[0] != '+' && s[0] != '-')) return false;
  std::int64_t v = 0;
  for (char c : s.substr(1)) {
    if (!isDigit(c)) return false;
    v = v * 10 + (c - '0');
    // Stops long input before v can overflow. The bound is one above INT_MAX so that "-2147483648"
    // passes; the positive case is refused after the sign is applied.
    if (v > 2147483648LL) return false;
  }
  if (s[0] == '-') v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  zone = static_cast<int>(v);
  return true;
}

}  // namespace

// Decimal in [INT_MIN, 4294967295], kept modulo 2^32: unsigned fields travel
// through the int operations with their bits unchanged.
bool parseInt(std::string_view s, int& out) {
  s = trim(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  const unsigned long long limit = negative ? 2147483648ULL : 4294967295ULL;
  unsigned long long v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so v cannot wrap however long the text is.
    if (v > limit) return false;
  }
  // Both "-1" and "4294967295" end up as the bits 0xFFFFFFFF, hence -1 in out.
  const std::uint32_t bits = negative
                                 ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(v))
                                 : static_cast<std::uint32_t>(v);
  out = static_cast<int>(bits);
  return true;
}

bool parseInt64(std::string_view s, std::int64_t& out) {
  s = trim(s);
  // from_chars does not accept a leading '+', so it is removed here; the second check keeps "+-5"
  // from passing as -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  std::int64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // Overflow is reported in ec, while trailing characters show up as ptr stopping short of the
  // end.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

// An integer (non-zero is true, of any length), "true" or "false" in any
// case, or an empty value, which is a flag written as an empty element.
bool parseBool(std::string_view s, bool& out) {
  s = trim(s);
  if (s.empty()) {
    out = true;
    return true;
  }
  if (equalsNoCase(s, "true")) {
    out = true;
    return true;
  }
  if (equalsNoCase(s, "false")) {
    out = false;
    return true;
  }
  std::string_view digits = s;
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  if (digits.empty()) return false;
  bool nonZero = false;
  // Only looks for a non-zero digit and builds no number, so length cannot overflow: "-0" and
  // "000" are false, "007" is true.
  for (char c : digits) {
    if (!isDigit(c)) return false;
    nonZero = nonZero || c != '0';
  }
  out = nonZero;
  return true;
}

std::string formatDouble(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back to the same double,
  // independent of the locale.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool parseDouble(std::string_view s, double& out) {
  s = trim(s);
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // As well as malformed text, this refuses values out of double's range, such as "1e999".
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

std::string formatTime(std::int64_t t) {
  std::string out;
  if (inCivilRange(t)) {
    appendCivil(out, t);
    out += 'Z';
  } else {
    out = std::to_string(t);
  }
  return out;
}

bool parseTime(std::string_view s, std::int64_t& out) {
  s = trim(s);
  std::int64_t t;
  // The length test allows nothing between the seconds and the 'Z'. Anything else is tried as
  // decimal seconds, the form formatTime uses outside the civil range.
  if (s.size() == kCivilLength + 1 && s.back() == 'Z' && parseCivil(s, t)) {
    out = t;
    return true;
  }
  return parseInt64(s, out);
}

// The zone is only appended; t is not shifted by it, and parseTimeZone does not shift it back.
std::string formatTimeZone(std::int64_t t, int zone) {
  std::string out;
  if (inCivilRange(t))
    appendCivil(out, t);
  else
    out = std::to_string(t);
  appendZone(out, zone);
  return out;
}

// The civil form or decimal seconds, then "Z", an offset or nothing (zone 0).
bool parseTimeZone(std::string_view s, std::int64_t& tOut, int& zoneOut) {
  s = trim(s);
  std::int64_t t;
  int zone;
  if (s.size() >= kCivilLength && parseCivil(s, t)) {
    const std::string_view rest = s.substr(kCivilLength);
    if (rest == "Z")
      zone = 0;
    else if (!parseZone(rest, zone))
      return false;
  } else {
    // Steps over a leading minus so that it is not taken for the zone's sign: "-62135596801+0100"
    // splits into -62135596801 and "+0100".
    std::size_t end = s.empty() || s[0] != '-' ? 0 : 1;
    while (end < s.size() && isDigit(s[end])) ++end;
    if (!parseInt64(s.substr(0, end), t) || !parseZone(s.substr(end), zone)) return false;
  }
  // Stored only once both parts have parsed, so a bad zone leaves the caller's time unchanged as
  // well.
  tOut = t;
  zoneOut = zone;
  return true;
}

}  // namespace detail
}  // namespace QRL
