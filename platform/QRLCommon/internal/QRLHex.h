#pragma once
// Character helpers shared by the platform libraries that link the common
// library. Internal: never installed, and no part of any interface.

namespace QRL {
namespace detail {

// The value of a hexadecimal digit in either case, or -1.
constexpr int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace detail
}  // namespace QRL
