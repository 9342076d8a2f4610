#pragma once
// Character helpers of the platform libraries and of the record library,
// one home for all of them. Internal: never installed, and no part of any
// interface; each target that needs it has this folder on its include path.

namespace QRL {
namespace detail {

// The value of a hexadecimal digit in either case, or -1.
constexpr int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Space, tab, carriage return and line feed: the layout of the text form and
// the blanks a value text may carry around a number.
constexpr bool isBlankOrNewline(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The blanks of isspace in the C locale: those above plus vertical tab and
// form feed.
constexpr bool isCSpace(char c) noexcept { return isBlankOrNewline(c) || c == '\v' || c == '\f'; }

}  // namespace detail
}  // namespace QRL
