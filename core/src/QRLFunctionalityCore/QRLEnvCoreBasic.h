#pragma once
// The flat image of one environment: a fixed part with its ids, status,
// type and alert types, followed by its two configurations in the message
// library's binary form. It holds no pointer, so the same bytes are valid at
// any address: the environment cache stores it byte for byte in the file
// that the agent's processes share, and its layout is part of that file's
// format.

#include <QRLCore/QRLCachedItem.h>
#include <QRLCore/QRLContainers.h>
#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLEnvStatus.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <type_traits>

namespace QRL {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the record image is little-endian in every process sharing the cache file");

// Which configuration of an environment: its own, or its virtual one. Every
// value other than VENV_CONFIG counts as ENV_CONFIG.
enum EnvConfigType : int { ENV_CONFIG = 0, VENV_CONFIG = 1 };

// One record image. Layout (offsets in bytes, little-endian, natural
// alignment; the two holes are zero):
//     0 refCount (4)          8 parentEID (16)      24 eid (16)
//    40 status (8)           48 type (16)           64 alertTypes (5 x 4)
//    88 configLength (8)     96 virtualConfigLength (8)
//   104 configuration bytes, then virtual-configuration bytes, then 8 zero
//       bytes: length() is 112 + both lengths.
// A length of 0 means that part is absent.
//
// Records are made only by createInstance, in one zero-filled heap block
// owned through QRLCachedItem::deleter_free; an exhausted allocator gives
// an empty pointer. A record cannot be copied by value (the copy would lose
// its data bytes): createInstance(record) copies it. Records made here are
// consistent; bytes from anywhere else (the cache file) must pass
// checkImage before they are used as a record.
//
// Not thread-safe: a record that is changed must not be read at the same
// time.
class QRLFC_EXPORT QRLEnvCoreBasic : public QRLCachedItemRefCounterBase<int> {
 public:
  static constexpr std::uint64_t kDataOffset = 104;   // first configuration byte
  static constexpr std::uint64_t kTrailerSize = 8;    // zero bytes after the data
  static constexpr std::uint64_t kEmptyLength = 112;  // a record without parts

  QRLEID parentEID;
  QRLEID eid;
  // (1, 0) by default.
  QRLEnvStatus status;
  // At most 15 characters; unset by default.
  limited_length_string<16, char> type;
  // One alert type per QRLAlertData::AlertReason; data as far as this
  // record goes, never used as an index.
  QRLAlertData::AlertType alertTypes[QRLAlertData::ALERT_REASON_COUNT];

  QRLEnvCoreBasic(const QRLEnvCoreBasic&) = delete;
  QRLEnvCoreBasic& operator=(const QRLEnvCoreBasic&) = delete;
  ~QRLEnvCoreBasic() = default;

  // Null: a new empty record (the type does not matter). Otherwise the same
  // as the overload by reference.
  static boost::shared_ptr<QRLEnvCoreBasic> createInstance(const QRLMessageIterator* it,
                                                           EnvConfigType type);
  // A new record whose part of that type holds the subtree at it, with the
  // environment type from its child 1007 (cut to 15 characters; unset
  // without one). A subtree the message library cannot size or serialize
  // gives a new empty record.
  static boost::shared_ptr<QRLEnvCoreBasic> createInstance(const QRLMessageIterator& it,
                                                           EnvConfigType type);
  // An exact copy, with refCount 0.
  static boost::shared_ptr<QRLEnvCoreBasic> createInstance(const QRLEnvCoreBasic& record);
  // Fixed part and configuration of a, virtual configuration of b, and the
  // type of b when b's is set; refCount 0.
  static boost::shared_ptr<QRLEnvCoreBasic> createInstance(const QRLEnvCoreBasic& a,
                                                           const QRLEnvCoreBasic& b);
  // Null: a copy of base. Otherwise base with its part of that type
  // replaced by the subtree at it (the type stays base's); a subtree that
  // cannot be serialized gives a new empty record.
  static boost::shared_ptr<QRLEnvCoreBasic> createInstance(const QRLMessageIterator* it,
                                                           const QRLEnvCoreBasic& base,
                                                           EnvConfigType type);

  // 0 when the bytes hold a record this library can use in place: at
  // least 112 bytes, both parts within available, neither longer than
  // INT_MAX, and the type terminated. Reads nothing beyond available;
  // -1 otherwise and for null.
  static int checkImage(const void* bytes, std::uint64_t available);

  // 112 + both lengths.
  std::uint64_t length() const { return kEmptyLength + configLength + virtualConfigLength; }
  std::uint64_t getConfigLength() const { return configLength; }
  std::uint64_t getVirtualConfigLength() const { return virtualConfigLength; }

  // The record's own address (when buffer is given) and length() (when
  // length is given); the hint is not used. Returns 0.
  int getBuffer(const void** buffer, std::uint64_t* length, const void* hint = nullptr) const;

  // A new message over the part's bytes, owned by the caller (release it
  // with destroy). Null for an absent part, a part longer than INT_MAX, or
  // bytes that are no valid encoding.
  QRLMessage* getConfig() const;
  QRLMessage* getVirtualConfig() const;

  // Drops the configuration: the virtual bytes move down to offset 104 and
  // the bytes they leave are zeroed, so the 8 bytes after the data stay
  // zero.
  void resetConfigData();
  // Drops the virtual configuration; its bytes are zeroed.
  void resetVirtualConfigData();

 private:
  // The empty record: refCount 0, null ids, status (1, 0), type unset,
  // alert types 0, no parts.
  QRLEnvCoreBasic();

  // A default record at the start of a new zero-filled block with room for
  // dataBytes; null when that is more than two parts can hold or when
  // memory runs out.
  static QRLEnvCoreBasic* allocate(std::uint64_t dataBytes);
  // Owns a block from allocate; empty (the block released) for null or
  // when the owner cannot be made.
  static boost::shared_ptr<QRLEnvCoreBasic> own(QRLEnvCoreBasic* record);
  static boost::shared_ptr<QRLEnvCoreBasic> createEmpty();

  // Every fixed field of from but refCount, lengths included.
  void copyFixedPart(const QRLEnvCoreBasic& from);

  unsigned char* data() { return reinterpret_cast<unsigned char*>(this) + kDataOffset; }
  const unsigned char* data() const {
    return reinterpret_cast<const unsigned char*>(this) + kDataOffset;
  }

  std::uint64_t configLength;
  std::uint64_t virtualConfigLength;
};

static_assert(sizeof(QRLEnvCoreBasic) == QRLEnvCoreBasic::kDataOffset,
              "the configuration bytes follow the fixed part");
static_assert(std::is_trivially_destructible<QRLEnvCoreBasic>::value,
              "records are released with free, without a destructor call");

}  // namespace QRL
