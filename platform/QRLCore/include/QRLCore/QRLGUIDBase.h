#pragma once
// 128-bit identifier.

#include <QRLCore/QRLCoreExport.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace QRL {

// Two unsigned 64-bit halves, first then second, and nothing else: the
// value is stored byte for byte in files shared between processes, so the
// class stays trivially copyable, standard layout and free of virtuals.
class QRL_CORE_EXPORT QRLGUIDBase {
 public:
  // The null value.
  constexpr QRLGUIDBase() noexcept : first_(0), second_(0) {}

  constexpr QRLGUIDBase(std::int64_t first, std::int64_t second) noexcept
      : first_(static_cast<std::uint64_t>(first)), second_(static_cast<std::uint64_t>(second)) {}

  // 16 raw bytes in memory order (the first half, then the second, each in
  // host byte order). A null pointer gives the null value.
  explicit QRLGUIDBase(const void* raw16) noexcept;

  void getData(std::uint64_t& first, std::uint64_t& second) const noexcept {
    first = first_;
    second = second_;
  }

  // False exactly for the null value.
  constexpr bool isValid() const noexcept { return first_ != 0 || second_ != 0; }

  // The 32 lower-case hexadecimal digits of the first half, then the
  // second, grouped 8-4-4-4-12: "00000000-0000-0000-0000-000000000001".
  std::string toString() const;

  // Parses the text form, in either case, optionally in braces, with
  // nothing before or after it. 0 on success; -1 otherwise, and then the
  // value is unchanged.
  int fromString(const char* text) noexcept;
  int fromString(const std::string& text) noexcept;

  // Replaces the value with a new random one (never null). Thread-safe.
  // Returns 0.
  int generate() noexcept;

  constexpr bool operator==(const QRLGUIDBase& o) const noexcept {
    return first_ == o.first_ && second_ == o.second_;
  }
  constexpr bool operator!=(const QRLGUIDBase& o) const noexcept { return !(*this == o); }
  // The first half, then the second, as unsigned numbers: the same order in
  // every process, and the order of the text forms.
  constexpr bool operator<(const QRLGUIDBase& o) const noexcept {
    return first_ != o.first_ ? first_ < o.first_ : second_ < o.second_;
  }

 private:
  std::uint64_t first_;
  std::uint64_t second_;
};

static_assert(sizeof(QRLGUIDBase) == 16, "the shared cache file stores 16 bytes");
static_assert(std::is_trivially_copyable<QRLGUIDBase>::value,
              "the shared cache file copies the value byte for byte");
static_assert(std::is_standard_layout<QRLGUIDBase>::value,
              "the shared cache file relies on the plain layout");

}  // namespace QRL
