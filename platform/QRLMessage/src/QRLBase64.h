#pragma once
// Base64 of binary node values. Internal to the message library.

#include <cstddef>
#include <string>
#include <string_view>

namespace QRL {
namespace detail {

// Small values (every SID and name) decode on the stack and are assigned
// once, without zero-filling a heap buffer first.
constexpr std::size_t kSmallBase64 = 128;

// The length of the Base64 text of n bytes, padding included.
constexpr std::size_t base64Length(std::size_t n) { return (n + 2) / 3 * 4; }
// Writes the base64Length(n) characters of the n bytes at p to o.
void encodeBase64Into(const unsigned char* p, std::size_t n, char* o);

// The room decodeBase64Into needs for s: at least its decoded length.
std::size_t base64Capacity(std::string_view s);
// Decodes s into start, which holds base64Capacity(s) bytes, and sets
// length. Padding is optional, blanks and line breaks may stand anywhere;
// anything else, a lone digit at the end or wrong padding fails.
bool decodeBase64Into(std::string_view s, char* start, std::size_t& length);
// The same into a string, assigned only on success. Throws std::bad_alloc.
bool decodeBase64(std::string_view s, std::string& out);

}  // namespace detail
}  // namespace QRL
