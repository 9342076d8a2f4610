// Base64 of binary node values (the standard alphabet, "=" padding).

#include "QRLBase64.h"

namespace QRL {
namespace detail {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

}  // namespace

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

}  // namespace detail
}  // namespace QRL
