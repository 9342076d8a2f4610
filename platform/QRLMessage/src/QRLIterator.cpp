// The cursor: navigation, building, stamping, subtree copies and values.
//
// Navigation and reads only follow links and read nodes: they write nothing
// shared, so several threads may walk one message with their own cursors.
// Every read parses into a temporary and assigns the output only on success.

#include <QRLMessage/QRLMsg.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>

#include "QRLNode.h"

namespace QRL {

using detail::Node;

QRLMessageIterator::~QRLMessageIterator() = default;

int QRLMessageIterator::getValueBase64To(char* buffer, int capacity, int& length, int id) const {
  if (!buffer || capacity < 0) return -1;
  try {
    std::string bytes;
    if (getValueBase64(bytes, id) != 0 || bytes.size() > static_cast<std::size_t>(capacity))
      return -1;
    bytes.copy(buffer, bytes.size());
    length = static_cast<int>(bytes.size());
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

namespace {

// --- searching -------------------------------------------------------------

const Node* findById(const Node* n, int id) {
  for (; n; n = n->next)
    if (n->id == id) return n;
  return nullptr;
}

const Node* findByName(const Node* n, std::string_view name) {
  if (name.empty()) return nullptr;
  const int id = detail::elementIdOfName(name);
  for (; n; n = n->next)
    if (detail::nodeHasName(*n, name, id)) return n;
  return nullptr;
}

// The node a "/"-separated path leads to from cur, or null. A leading "/"
// starts at root and "/" alone is root; an empty component matches nothing.
const Node* followPath(const Node* cur, const Node* root, std::string_view path) {
  if (!cur || path.empty()) return nullptr;
  const Node* n = cur;
  if (path[0] == '/') {
    n = root;
    path.remove_prefix(1);
    if (path.empty()) return n;
  }
  for (;;) {
    const std::size_t slash = path.find('/');
    n = findByName(n->firstChild, path.substr(0, slash));
    if (!n || slash == std::string_view::npos) return n;
    path.remove_prefix(slash + 1);
  }
}

std::string_view viewOf(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The node a value operation works on: id 0 is the current node, a positive
// id its first child with that id.
const Node* valueNode(const Node* cur, int id) {
  if (!cur || id < 0) return nullptr;
  return id == 0 ? cur : findById(cur->firstChild, id);
}

// --- value texts -----------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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
    if (v > limit) return false;
  }
  const std::uint32_t bits = negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(v))
                                      : static_cast<std::uint32_t>(v);
  out = static_cast<int>(bits);
  return true;
}

bool parseInt64(std::string_view s, std::int64_t& out) {
  s = trim(s);
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  std::int64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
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
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

// --- times -----------------------------------------------------------------
// Civil dates in the proleptic Gregorian calendar, computed here rather than
// through libc so that every 64-bit time works the same on every platform.

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// 0001-01-01T00:00:00 and 9999-12-31T23:59:59: the range of the civil form.
constexpr std::int64_t kFirstCivil = -62135596800LL;
constexpr std::int64_t kLastCivil = 253402300799LL;

bool inCivilRange(std::int64_t t) { return t >= kFirstCivil && t <= kLastCivil; }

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
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return false;
  static const unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kMonthDays[mo - 1] + (mo == 2 && leap ? 1u : 0u)) return false;
  t = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec;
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
  if (s.size() == kCivilLength + 1 && s.back() == 'Z' && parseCivil(s, t)) {
    out = t;
    return true;
  }
  return parseInt64(s, out);
}

// The zone suffix: the sign and at least four digits of the HHMM number.
void appendZone(std::string& out, int zone) {
  out += zone < 0 ? '-' : '+';
  const std::int64_t magnitude = zone < 0 ? -static_cast<std::int64_t>(zone) : zone;
  putDigits(out, static_cast<std::uint64_t>(magnitude), 4);
}

std::string formatTimeZone(std::int64_t t, int zone) {
  std::string out;
  if (inCivilRange(t))
    appendCivil(out, t);
  else
    out = std::to_string(t);
  appendZone(out, zone);
  return out;
}

bool parseZone(std::string_view s, int& zone) {
  if (s.empty()) {
    zone = 0;
    return true;
  }
  if (s.size() < 5 || (s[0] != '+' && s[0] != '-')) return false;
  std::int64_t v = 0;
  for (char c : s.substr(1)) {
    if (!isDigit(c)) return false;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return false;
  }
  if (s[0] == '-') v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  zone = static_cast<int>(v);
  return true;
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
    std::size_t end = s.empty() || s[0] != '-' ? 0 : 1;
    while (end < s.size() && isDigit(s[end])) ++end;
    if (!parseInt64(s.substr(0, end), t) || !parseZone(s.substr(end), zone)) return false;
  }
  tOut = t;
  zoneOut = zone;
  return true;
}

// --- Base64 ----------------------------------------------------------------

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every SID and name of a record travels as Base64, so both directions fill
// a presized buffer through a pointer: appending a character at a time costs
// a capacity check and a terminator store per character.
void encodeBase64Into(const unsigned char* p, std::size_t n, char* o) {
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
    o[0] = kBase64[v >> 18];
    o[1] = kBase64[(v >> 12) & 63];
    o[2] = kBase64[(v >> 6) & 63];
    o[3] = kBase64[v & 63];
    o += 4;
  }
  if (n - i == 1) {
    const unsigned v = unsigned(p[i]) << 16;
    o[0] = kBase64[v >> 18];
    o[1] = kBase64[(v >> 12) & 63];
    o[2] = '=';
    o[3] = '=';
  } else if (n - i == 2) {
    const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8);
    o[0] = kBase64[v >> 18];
    o[1] = kBase64[(v >> 12) & 63];
    o[2] = kBase64[(v >> 6) & 63];
    o[3] = '=';
  }
}

// Encodes straight into the node's value, without a copy in between.
void encodeBase64(const unsigned char* p, std::size_t n, detail::Value& out,
                  detail::ByteStore& bytes) {
  const std::size_t size = (n + 2) / 3 * 4;
  encodeBase64Into(p, n, out.prepare(bytes, size));
  out.commit(bytes, size);
}

// What a character is in a Base64 text: a digit value below 64, or one of
// these.
constexpr unsigned char kBase64Blank = 64;
constexpr unsigned char kBase64Pad = 65;
constexpr unsigned char kBase64Bad = 255;

struct Base64Digits {
  unsigned char v[256];
  constexpr Base64Digits() : v() {
    for (int c = 0; c < 256; ++c) v[c] = kBase64Bad;
    for (int d = 0; d < 64; ++d)
      v[static_cast<unsigned char>(kBase64[d])] = static_cast<unsigned char>(d);
    v[static_cast<unsigned char>(' ')] = kBase64Blank;
    v[static_cast<unsigned char>('\t')] = kBase64Blank;
    v[static_cast<unsigned char>('\r')] = kBase64Blank;
    v[static_cast<unsigned char>('\n')] = kBase64Blank;
    v[static_cast<unsigned char>('=')] = kBase64Pad;
  }
};

constexpr Base64Digits kBase64Digits{};

// At most 3 bytes per 4 digits, and 2 for a last partial group.
std::size_t base64Capacity(std::string_view s) { return s.size() / 4 * 3 + 3; }

// Decodes s into start, which holds base64Capacity(s) bytes, and sets the
// length of the bytes. Padding optional, blanks and line breaks anywhere;
// anything else fails.
bool decodeBase64Into(std::string_view s, char* const start, std::size_t& length) {
  char* o = start;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* const end = in + s.size();
  std::size_t digits = 0;
  // Groups of four digits, the whole text but its end in the usual case;
  // the first blank or padding leaves the rest to the general loop below.
  while (end - in >= 4) {
    const unsigned a = kBase64Digits.v[in[0]];
    const unsigned b = kBase64Digits.v[in[1]];
    const unsigned c = kBase64Digits.v[in[2]];
    const unsigned d = kBase64Digits.v[in[3]];
    if ((a | b | c | d) >= 64) break;
    const unsigned v = a << 18 | b << 12 | c << 6 | d;
    o[0] = static_cast<char>((v >> 16) & 0xFF);
    o[1] = static_cast<char>((v >> 8) & 0xFF);
    o[2] = static_cast<char>(v & 0xFF);
    o += 3;
    in += 4;
    digits += 4;
  }
  unsigned acc = 0;
  std::size_t padding = 0;
  for (; in != end; ++in) {
    const unsigned v = kBase64Digits.v[*in];
    if (v < 64) {
      if (padding) return false;  // nothing may follow the padding
      acc = (acc << 6) | v;
      if (++digits % 4 == 0) {
        o[0] = static_cast<char>((acc >> 16) & 0xFF);
        o[1] = static_cast<char>((acc >> 8) & 0xFF);
        o[2] = static_cast<char>(acc & 0xFF);
        o += 3;
        acc = 0;
      }
    } else if (v == kBase64Pad) {
      ++padding;
    } else if (v != kBase64Blank) {
      return false;
    }
  }
  const std::size_t tail = digits % 4;
  if (tail == 1) return false;
  if (padding && padding != (4 - tail) % 4) return false;
  if (tail == 2) {
    *o++ = static_cast<char>((acc >> 4) & 0xFF);
  } else if (tail == 3) {
    *o++ = static_cast<char>((acc >> 10) & 0xFF);
    *o++ = static_cast<char>((acc >> 2) & 0xFF);
  }
  length = static_cast<std::size_t>(o - start);
  return true;
}

// Small values (every SID and name) decode on the stack and are assigned
// once, without zero-filling a heap buffer first.
constexpr std::size_t kSmallBase64 = 128;

bool decodeBase64(std::string_view s, std::string& out) {
  std::size_t length = 0;
  if (base64Capacity(s) <= kSmallBase64) {
    char small[kSmallBase64];
    if (!decodeBase64Into(s, small, length)) return false;
    out.assign(small, length);
    return true;
  }
  std::string large(base64Capacity(s), '\0');
  if (!decodeBase64Into(s, &large[0], length)) return false;
  large.resize(length);
  out.swap(large);
  return true;
}

// --- writing ---------------------------------------------------------------

// Id 0 replaces cur's value; a positive id appends a child holding it, in
// the saved namespace ns. fill(value, bytes) writes the value into the
// node's own storage, so a value made for the node is not made twice; it
// leaves the value as it was when it throws.
template <class Fill>
int storeValueWith(Node* cur, QRLBinary* msg, int ns, int id, Fill fill) {
  if (!cur || !msg || id < 0) return -1;
  try {
    detail::Tree& tree = msg->tree();
    if (id == 0) {
      fill(cur->value, tree.pool.bytes());
      return 0;
    }
    Node* child = tree.pool.alloc();
    try {
      fill(child->value, tree.pool.bytes());
    } catch (...) {
      tree.pool.release(child);
      throw;
    }
    child->id = id;
    child->elemNs = ns;
    detail::appendChild(cur, child);
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int storeValue(Node* cur, QRLBinary* msg, int ns, std::string_view v, int id) {
  return storeValueWith(cur, msg, ns, id,
                        [v](detail::Value& value, detail::ByteStore& bytes) {
                          value.assign(bytes, v);
                        });
}

// Runs a read of the value of node into a temporary through parse; the
// output is assigned only on success.
template <class T, class Parse>
int readValue(const Node* node, T& out, Parse parse) {
  if (!node) return -1;
  T v{};
  if (!parse(node->value.view(), v)) return -1;
  out = v;
  return 0;
}

}  // namespace

// --- construction ----------------------------------------------------------

QRLBinaryIterator::QRLBinaryIterator(QRLMessage* msg)
    : msg_(dynamic_cast<QRLBinary*>(msg)), cur_(msg_ ? msg_->tree().root : nullptr) {}

QRLBinaryIterator::QRLBinaryIterator(const QRLBinaryIterator& other)
    : QRLMessageIterator(other), msg_(other.msg_), cur_(other.cur_), nsStack_(other.nsStack_) {}

QRLBinaryIterator& QRLBinaryIterator::operator=(const QRLBinaryIterator& other) {
  if (this != &other) {
    nsStack_ = other.nsStack_;
    msg_ = other.msg_;
    cur_ = other.cur_;
  }
  return *this;
}

QRLBinaryIterator::~QRLBinaryIterator() = default;

QRLMessage* QRLBinaryIterator::getMessage() const { return msg_; }

QRLBinaryIterator* QRLBinaryIterator::newIterator(bool copy) const {
  if (!cur_) return nullptr;
  if (!copy) {
    try {
      return new QRLBinaryIterator(*this);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  // An independent message whose root is a copy of the current node.
  QRLBinary* fresh = nullptr;
  try {
    fresh = new QRLBinary;
    detail::Tree& tree = fresh->tree();
    Node* top = detail::copySubtree(cur_, tree);
    tree.pool.release(tree.root);
    tree.root = top;
    tree.header = msg_->tree().header;
    QRLBinaryIterator* it = new QRLBinaryIterator(fresh);
    try {
      it->nsStack_ = nsStack_;
    } catch (...) {
      delete it;
      throw;
    }
    return it;
  } catch (const std::exception&) {
    if (fresh) fresh->destroy();
    return nullptr;
  }
}

// --- navigation ------------------------------------------------------------

int QRLBinaryIterator::seekRoot() const {
  if (!msg_) return -1;
  cur_ = msg_->tree().root;
  return 0;
}

int QRLBinaryIterator::seekUp() const {
  if (!cur_ || !cur_->parent) return -1;
  cur_ = cur_->parent;
  return 0;
}

int QRLBinaryIterator::seek(int id) const {
  if (!cur_ || id <= 0) return -1;
  return moveTo(findById(cur_->firstChild, id));
}

int QRLBinaryIterator::seek(const char* nameOrPath) const {
  return moveTo(followPath(cur_, msg_ ? msg_->tree().root : nullptr, viewOf(nameOrPath)));
}

int QRLBinaryIterator::seek(const std::string& nameOrPath) const {
  return moveTo(followPath(cur_, msg_ ? msg_->tree().root : nullptr, nameOrPath));
}

int QRLBinaryIterator::seekPresence(int id) const {
  if (!cur_ || id <= 0) return -1;
  return findById(cur_->firstChild, id) ? 0 : -1;
}

int QRLBinaryIterator::seekPresence(const char* name) const {
  return followPath(cur_, msg_ ? msg_->tree().root : nullptr, viewOf(name)) ? 0 : -1;
}

int QRLBinaryIterator::firstChild() const {
  if (!cur_ || !cur_->firstChild) return -1;
  cur_ = cur_->firstChild;
  return 0;
}

int QRLBinaryIterator::firstChild(int id) const { return QRLBinaryIterator::seek(id); }

int QRLBinaryIterator::firstChild(const char* name) const {
  if (!cur_) return -1;
  return moveTo(findByName(cur_->firstChild, viewOf(name)));
}

int QRLBinaryIterator::nextSibling() const {
  if (!cur_ || !cur_->next) return -1;
  cur_ = cur_->next;
  return 0;
}

int QRLBinaryIterator::nextSibling(int id) const {
  if (!cur_ || id <= 0) return -1;
  return moveTo(findById(cur_->next, id));
}

int QRLBinaryIterator::nextSibling(const char* name) const {
  if (!cur_) return -1;
  return moveTo(findByName(cur_->next, viewOf(name)));
}

std::string QRLBinaryIterator::curName() const {
  if (!cur_) return std::string();
  if (cur_->hasName()) return cur_->name();
  return QRLDefaultMap::findElemID(cur_->id);
}

std::string QRLBinaryIterator::curType() const {
  if (!cur_ || !cur_->hasStamp()) return std::string();
  if ((cur_->flags & detail::kStampByName) && cur_->extra)
    return QRLDefaultMap::typeKey(cur_->extra->stampNs, cur_->extra->stampType);
  return QRLDefaultMap::typeKey(cur_->typeNs, cur_->typeId);
}

int QRLBinaryIterator::getOrigin(std::string& origin) const {
  return msg_ ? msg_->getOrigin(origin) : -1;
}

// --- building --------------------------------------------------------------

int QRLBinaryIterator::newChild(int id) {
  if (!cur_ || id <= 0) return -1;
  try {
    Node* child = msg_->tree().pool.alloc();
    child->id = id;
    child->elemNs = nsStack_.empty() ? 0 : nsStack_.back();
    detail::appendChild(cur_, child);
    cur_ = child;
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::newChild(const char* name) {
  if (!cur_ || !name) return -1;
  detail::Tree& tree = msg_->tree();
  try {
    Node* child = tree.pool.alloc();
    bool named = false;
    try {
      named = detail::setNodeName(*child, name);
    } catch (...) {
      tree.pool.release(child);
      throw;
    }
    if (!named) {
      tree.pool.release(child);
      return -1;
    }
    child->elemNs = nsStack_.empty() ? 0 : nsStack_.back();
    detail::appendChild(cur_, child);
    cur_ = child;
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::putChild(int id) {
  // Qualified: a derived cursor's override must not see a call it did not
  // make.
  Node* here = cur_;
  if (QRLBinaryIterator::newChild(id) != 0) return -1;
  cur_ = here;
  return 0;
}

int QRLBinaryIterator::deleteFromChild() {
  if (!cur_ || !cur_->parent) return -1;
  Node* parent = cur_->parent;
  detail::unlink(cur_);
  detail::releaseSubtree(cur_, msg_->tree());
  cur_ = parent;
  return 0;
}

int QRLBinaryIterator::copyToChild(const QRLMessageIterator& source) {
  const QRLBinaryIterator* src = dynamic_cast<const QRLBinaryIterator*>(&source);
  if (!cur_ || !src || !src->cur_) return -1;
  try {
    // Copied whole before it is linked: the source may be this node or one
    // of its ancestors.
    Node* copy = detail::copySubtree(src->cur_, msg_->tree());
    detail::appendChild(cur_, copy);
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::copyToChild(const QRLMessageIterator* source) {
  return source ? QRLBinaryIterator::copyToChild(*source) : -1;
}

// --- namespaces and stamps -------------------------------------------------

int QRLBinaryIterator::setNamespace(int nsId) {
  if (!cur_ || nsId < 0) return -1;
  cur_->elemNs = nsId;
  return 0;
}

int QRLBinaryIterator::setNamespaceChild(int nsId) {
  if (!cur_ || !cur_->lastChild || nsId < 0) return -1;
  cur_->lastChild->elemNs = nsId;
  return 0;
}

int QRLBinaryIterator::saveNamespace(int nsId) {
  if (nsId < 0) return -1;
  if (nsId == 0) {
    if (!nsStack_.empty()) nsStack_.pop_back();
    return 0;
  }
  try {
    nsStack_.push_back(nsId);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinaryIterator::saveNamespace(const std::string& nsName) {
  try {
    // An unknown name saves "no namespace" so that the matching
    // saveNamespace(0) still ends exactly this level.
    nsStack_.push_back(QRLDefaultMap::findNSName(nsName));
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinaryIterator::setComplexType(int nsId, int typeId) {
  if (!cur_ || nsId < 0 || typeId < 0) return -1;
  // The first stamp wins: a derived record stamps its own type before its
  // base part's writer stamps the same node.
  if (cur_->hasStamp()) return 0;
  cur_->typeNs = nsId;
  cur_->typeId = typeId;
  cur_->flags |= detail::kHasStamp;
  return 0;
}

int QRLBinaryIterator::setComplexType(const std::string& nsName, const std::string& typeName) {
  if (!cur_ || !detail::isValidName(typeName) || (!nsName.empty() && !detail::isValidName(nsName)))
    return -1;
  if (cur_->hasStamp()) return 0;
  const int nsId = nsName.empty() ? 0 : QRLDefaultMap::findNSName(nsName);
  const int typeId = QRLDefaultMap::findTypeName(typeName);
  if (typeId > 0 && (nsName.empty() || nsId > 0)) return QRLBinaryIterator::setComplexType(nsId, typeId);
  // Names outside the vocabulary are kept as text.
  try {
    std::string ns = nsName, type = typeName;
    detail::NodeExtra& extra = cur_->ensureExtra();
    extra.stampNs.swap(ns);
    extra.stampType.swap(type);
  } catch (const std::exception&) {
    return -1;
  }
  cur_->typeNs = cur_->typeId = 0;
  cur_->flags |= detail::kHasStamp | detail::kStampByName;
  return 0;
}

// --- values ----------------------------------------------------------------

int QRLBinaryIterator::getValue(std::string& s, int id) const {
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  try {
    s.assign(n->value.data(), n->value.size());
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int QRLBinaryIterator::putValue(const std::string& s, int id) {
  return storeValue(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(), s, id);
}

int QRLBinaryIterator::putValue(const char* p, int length, int id) {
  if (length < 0 || (!p && length > 0)) return -1;
  return storeValue(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(),
                    std::string_view(p ? p : "", static_cast<std::size_t>(length)), id);
}

int QRLBinaryIterator::putValue(const char* text, int id) {
  if (!text) return -1;
  return storeValue(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(), text, id);
}

int QRLBinaryIterator::getValue(int& v, int id) const {
  return readValue(valueNode(cur_, id), v, parseInt);
}

int QRLBinaryIterator::putValue(int v, int id) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return storeValue(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(),
                    std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), id);
}

int QRLBinaryIterator::getValue(int& v, const char* name) const {
  const Node* n = followPath(cur_, msg_ ? msg_->tree().root : nullptr, viewOf(name));
  return readValue(n, v, parseInt);
}

int QRLBinaryIterator::getValue(bool& b, int id) const {
  return readValue(valueNode(cur_, id), b, parseBool);
}

int QRLBinaryIterator::getValueLongLong(std::int64_t& v, int id) const {
  return readValue(valueNode(cur_, id), v, parseInt64);
}

int QRLBinaryIterator::putValueLongLong(std::int64_t v, int id) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return storeValue(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(),
                    std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), id);
}

int QRLBinaryIterator::getValueDouble(double& v, int id) const {
  return readValue(valueNode(cur_, id), v, parseDouble);
}

int QRLBinaryIterator::putValueDouble(double v, int id) {
  try {
    return storeValue(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(), formatDouble(v), id);
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::getValueTime(std::int64_t& t, int id) const {
  return readValue(valueNode(cur_, id), t, parseTime);
}

int QRLBinaryIterator::putValueTime(std::int64_t t, int id) {
  try {
    return storeValue(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(), formatTime(t), id);
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::getValueTimeZone(std::int64_t& t, int& zone, int id) const {
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  std::int64_t tv;
  int zv;
  if (!parseTimeZone(n->value.view(), tv, zv)) return -1;
  t = tv;
  zone = zv;
  return 0;
}

int QRLBinaryIterator::putValueTimeZone(std::int64_t t, int zone, int id) {
  try {
    return storeValue(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(), formatTimeZone(t, zone), id);
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::getValueBase64(std::string& bytes, int id) const {
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  try {
    return decodeBase64(n->value.view(), bytes) ? 0 : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::getValueBase64To(char* buffer, int capacity, int& length, int id) const {
  if (!buffer || capacity < 0) return -1;
  const Node* n = valueNode(cur_, id);
  if (!n) return -1;
  if (base64Capacity(n->value.view()) > kSmallBase64) {
    return QRLMessageIterator::getValueBase64To(buffer, capacity, length, id);
  }
  char small[kSmallBase64];
  std::size_t size = 0;
  if (!decodeBase64Into(n->value.view(), small, size) || size > static_cast<std::size_t>(capacity))
    return -1;
  std::memcpy(buffer, small, size);
  length = static_cast<int>(size);
  return 0;
}

int QRLBinaryIterator::putValueBase64(const std::string& bytes, int id) {
  try {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return storeValueWith(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(), id,
                          [&](detail::Value& value, detail::ByteStore& store) {
                            encodeBase64(p, bytes.size(), value, store);
                          });
  } catch (const std::exception&) {
    return -1;
  }
}

int QRLBinaryIterator::putValueBase64(const char* p, int length, int id) {
  if (length < 0 || (!p && length > 0)) return -1;
  try {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p ? p : "");
    const std::size_t n = static_cast<std::size_t>(length);
    return storeValueWith(cur_, msg_, nsStack_.empty() ? 0 : nsStack_.back(), id,
                          [&](detail::Value& value, detail::ByteStore& store) {
                            encodeBase64(bytes, n, value, store);
                          });
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace QRL
