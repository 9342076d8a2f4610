#pragma once
// Identifiers: 128-bit GUIDs and the environment ids built on them. In a
// message an identifier is the text form of its value.

#include <QRLCore/QRLGUIDBase.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace QRL {

struct QRLFC_EXPORT QRLGUID : public QRLGUIDBase {
  // The null value.
  constexpr QRLGUID() noexcept : QRLGUIDBase() {}
  constexpr QRLGUID(std::int64_t first, std::int64_t second) noexcept
      : QRLGUIDBase(first, second) {}
  // The value from 16 raw bytes at raw16.
  explicit QRLGUID(const void* raw16) noexcept : QRLGUIDBase(raw16) {}

  // 0 on success; -1 for a null pointer or a text that is not an
  // identifier (the whole text counts), and then the value is unchanged.
  int fromString(const char* text) noexcept {
    if (text == nullptr) return -1;
    QRLGUIDBase parsed;
    if (parsed.fromString(text) != 0) return -1;
    static_cast<QRLGUIDBase&>(*this) = parsed;
    return 0;
  }
  int fromString(const std::string& text) noexcept {
    QRLGUIDBase parsed;
    if (parsed.fromString(text) != 0) return -1;
    static_cast<QRLGUIDBase&>(*this) = parsed;
    return 0;
  }

  // The node's value as the identifier's text form.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLGUID& id) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLGUID& id) const;
  };
};

// The id of an environment; read and written with the functors of QRLGUID.
struct QRLFC_EXPORT QRLEID : public QRLGUID {
  constexpr QRLEID() noexcept : QRLGUID() {}
  constexpr QRLEID(const QRLGUID& id) noexcept : QRLGUID(id) {}

  // (0, 1): the local environment.
  static const QRLEID EID_LOCAL;
  // The null value: no environment.
  static const QRLEID EID_INVALID;

 private:
  constexpr QRLEID(std::int64_t first, std::int64_t second) noexcept : QRLGUID(first, second) {}
};

static_assert(sizeof(QRLGUID) == 16 && sizeof(QRLEID) == 16, "identifiers are 16-byte values");
static_assert(std::is_trivially_copyable<QRLEID>::value,
              "records holding identifiers are copied byte for byte");

}  // namespace QRL
