#pragma once
// A sorted array of key and value pairs in one block, with its count and
// spare capacity in front, made to live in memory shared between processes:
// values are self-relative pointers (re-encoded whenever a slot moves), and
// every field is read with memcpy, so the array works at any alignment (a
// snapshot places it 4 bytes into its block).
//
// Layout (frozen by the cache file, little-endian, no gaps):
//   0   8                count: records in use
//   8   8                spare: free slots after the last record
//   16  24 x (c + s)     slots: the key's bytes, then the value's 8 bytes
// The first count slots hold strictly ascending keys; the array does not
// keep keys unique, its users do.
//
// Taken from bytes it did not write, an array is untrusted: fits() and
// isSorted() tell whether its count and order can be relied on. Once they
// hold, an index out of range is the caller's error, reported through the
// common library's abort; when that returns, nothing is written and the
// call gives null (at, insert), end() (remove) or false (findIndex). The
// calls that report may throw what an installed abort handler throws.

#include <QRLCommon/QRLLog.h>
#include <QRLCore/QRLSharedMemoryManager.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

namespace QRL {

template <class K, class V, class Compare = std::less<K>,
          class Traits = QRLSharedMemoryManager::traits_type>
class QRLFlatSortedArray {
  static_assert(std::is_trivially_copyable<K>::value, "keys are stored as their bytes");

 public:
  // One slot: the key's bytes, then the value's. Read through key() and
  // value(); a slot has no alignment of its own.
  struct record_t {
    unsigned char keyBytes[sizeof(K)];
    unsigned char valueBytes[Traits::value_bytes];

    K key() const noexcept {
      K k;
      std::memcpy(static_cast<void*>(&k), keyBytes, sizeof k);
      return k;
    }
    // The value re-encoded in the returned object.
    V value() const noexcept { return Traits::template load<V>(valueBytes); }
  };

  static constexpr std::uint64_t kHeadBytes = 16;                // count and spare
  static constexpr std::uint64_t kSlotBytes = sizeof(record_t);  // one slot

  // Count 0, spare 1: the declared slot holds a default key and a null value.
  QRLFlatSortedArray() noexcept {
    putCount(0);
    putSpare(1);
    writeSlot(0, K(), V());
  }

  // Into a block of its own that holds at least other's count + spare slots
  // (check other.fits first): count and spare are copied, each value
  // re-encoded at its new place.
  QRLFlatSortedArray(const QRLFlatSortedArray& other) noexcept {
    const std::uint64_t c = other.count();
    putCount(c);
    putSpare(other.spare());
    for (std::uint64_t i = 0; i < c; ++i) copySlot(other.slot(i), slot(i));
  }
  QRLFlatSortedArray& operator=(const QRLFlatSortedArray&) = delete;

  std::uint64_t count() const noexcept {
    static_assert(sizeof(record_t) == sizeof(K) + Traits::value_bytes, "a slot has no gaps");
    static_assert(offsetof(record_t, valueBytes) == sizeof(K), "the value follows the key");
    static_assert(alignof(record_t) == 1 && alignof(QRLFlatSortedArray) <= 4,
                  "the array works 4 bytes into a block");
    static_assert(sizeof(QRLFlatSortedArray) == kHeadBytes + sizeof(record_t),
                  "the declared array holds one slot");
    return getField(kCountField);
  }
  std::uint64_t spare() const noexcept { return getField(kSpareField); }

  // 16 + 24 x records, or the largest value when that does not fit in 64
  // bits (no block is that large).
  static std::uint64_t byteSize(std::uint64_t records) noexcept {
    if (records > (std::numeric_limits<std::uint64_t>::max() - kHeadBytes) / kSlotBytes) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    return kHeadBytes + kSlotBytes * records;
  }

  // Spare := the slots a block of blockBytes bytes holds after count
  // records; 0 when it holds not even those.
  void setCapacity(std::uint64_t blockBytes) noexcept {
    const std::uint64_t slots =
        blockBytes < kHeadBytes ? 0 : (blockBytes - kHeadBytes) / kSlotBytes;
    const std::uint64_t c = count();
    putSpare(c <= slots ? slots - c : 0);
  }

  // count + spare slots fit in a block of blockBytes bytes (no overflow for
  // any field values).
  bool fits(std::uint64_t blockBytes) const noexcept {
    if (blockBytes < kHeadBytes) return false;
    const std::uint64_t slots = (blockBytes - kHeadBytes) / kSlotBytes;
    const std::uint64_t c = count();
    return c <= slots && spare() <= slots - c;
  }

  // The keys strictly ascend. Only after fits().
  bool isSorted() const noexcept {
    const Compare less;
    const std::uint64_t c = count();
    for (std::uint64_t i = 1; i < c; ++i) {
      if (!less(slot(i - 1)->key(), slot(i)->key())) return false;
    }
    return true;
  }

  const record_t* begin() const noexcept { return slot(0); }
  const record_t* end() const noexcept { return slot(count()); }

  // True with the key's slot in index when the key is present; otherwise
  // false with the place where it would go (count when above every key).
  // O(log count), no allocation.
  bool findIndex(const K& key, std::uint64_t& index) const {
    const Compare less;
    const std::uint64_t i = lowerBound(key);
    if (i == count()) {
      index = i;
      return false;
    }
    const K found = slot(i)->key();
    if (less(key, found)) {
      index = i;
      return false;
    }
    // Neither less than the other one way but less the other: an order
    // that is not one, or an array out of order.
    if (less(found, key)) {
      report(kFindIndexLine, __PRETTY_FUNCTION__);
      return false;
    }
    index = i;
    return true;
  }

  // The value of key's slot, or null.
  V find(const K& key) const {
    std::uint64_t i = 0;
    if (!findIndex(key, i)) return V();
    return slot(i)->value();
  }

  // The slot at index; index count gives end().
  const record_t* at(std::uint64_t index) const {
    if (index > count()) {
      report(kAtLine, __PRETTY_FUNCTION__);
      return nullptr;
    }
    return slot(index);
  }

  // Puts the pair at its place in the order (a present key is not looked
  // for) and returns its slot. Needs a spare slot. Moves up to count slots.
  const record_t* insert(const K& key, const V& value) {
    const std::uint64_t s = spare();
    if (s == 0) {
      report(kInsertLine, __PRETTY_FUNCTION__);
      return nullptr;
    }
    const std::uint64_t c = count();
    const std::uint64_t index = lowerBound(key);
    for (std::uint64_t i = c; i > index; --i) copySlot(slot(i - 1), slot(i));
    writeSlot(index, key, value);
    putCount(c + 1);
    putSpare(s - 1);
    return slot(index);
  }

  // Drops the slot at index (below count); returns the slot now there.
  const record_t* remove(std::uint64_t index) {
    const std::uint64_t c = count();
    if (index >= c) {
      report(kRemoveLine, __PRETTY_FUNCTION__);
      return end();
    }
    for (std::uint64_t i = index + 1; i < c; ++i) copySlot(slot(i), slot(i - 1));
    putCount(c - 1);
    putSpare(spare() + 1);
    return slot(index);
  }

  // Single steps of insert and remove, for a caller that must be able to
  // finish a change cut short between any two of them (the cache file):
  // nothing is checked, the caller knows the slots lie in the block.
  void copySlotTo(std::uint64_t from, std::uint64_t to) noexcept { copySlot(slot(from), slot(to)); }
  void writeSlotAt(std::uint64_t i, const K& key, const V& value) noexcept {
    writeSlot(i, key, value);
  }
  void setHead(std::uint64_t count, std::uint64_t spare) noexcept {
    putCount(count);
    putSpare(spare);
  }

  // Points the slot at index (below count) to value; the key stays.
  void update(std::uint64_t index, const V& value) {
    if (index >= count()) {
      report(kUpdateLine, __PRETTY_FUNCTION__);
      return;
    }
    Traits::template store<V>(slot(index)->valueBytes, value);
  }

 private:
  static constexpr std::uint64_t kCountField = 0;
  static constexpr std::uint64_t kSpareField = 8;

  // Stable report codes: the places under which the agent's logs have
  // always filed these broken preconditions, kept whatever the compiler
  // makes of paths and function names.
  static constexpr const char* kModule = "QRLFunctionalityCore";
  static constexpr const char* kSource = "QRLCore/QRLFlatSortedArray";
  static constexpr int kAtLine = 91;
  static constexpr int kFindIndexLine = 160;
  static constexpr int kInsertLine = 173;
  static constexpr int kRemoveLine = 205;
  static constexpr int kUpdateLine = 239;

  static void report(int line, const char* pretty) {
    const QRLFunctionName function(pretty);
    QRL::abort(kModule, kSource, line, function, function);
  }

  // The first slot in [0, count) whose key is not less than key.
  std::uint64_t lowerBound(const K& key) const noexcept {
    const Compare less;
    std::uint64_t first = 0, n = count();
    while (n > 0) {
      const std::uint64_t half = n / 2;
      if (less(slot(first + half)->key(), key)) {
        first += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    return first;
  }

  // Slots by byte offset from the object's address: the declared array
  // has one, the block more.
  const record_t* slot(std::uint64_t i) const noexcept {
    return reinterpret_cast<const record_t*>(reinterpret_cast<std::uintptr_t>(this) + kHeadBytes +
                                             kSlotBytes * i);
  }
  record_t* slot(std::uint64_t i) noexcept {
    return reinterpret_cast<record_t*>(reinterpret_cast<std::uintptr_t>(this) + kHeadBytes +
                                       kSlotBytes * i);
  }

  // A move copies the key's bytes and re-encodes the value at its new
  // place; copying the value's bytes would retarget it by the distance.
  static void copySlot(const record_t* from, record_t* to) noexcept {
    std::memcpy(to->keyBytes, from->keyBytes, sizeof(K));
    Traits::template store<V>(to->valueBytes, from->value());
  }
  void writeSlot(std::uint64_t i, const K& key, const V& value) noexcept {
    record_t* r = slot(i);
    std::memcpy(r->keyBytes, static_cast<const void*>(&key), sizeof(K));
    Traits::template store<V>(r->valueBytes, value);
  }

  std::uint64_t getField(std::uint64_t offset) const noexcept {
    std::uint64_t v;
    std::memcpy(&v, m_bytes + offset, sizeof v);
    return v;
  }
  void putCount(std::uint64_t v) noexcept { std::memcpy(m_bytes + kCountField, &v, sizeof v); }
  void putSpare(std::uint64_t v) noexcept { std::memcpy(m_bytes + kSpareField, &v, sizeof v); }

  unsigned char m_bytes[kHeadBytes + sizeof(record_t)];
};

namespace flat_sorted_array_layout {
// The cache's key is a 16-byte identifier: its slots are 24 bytes and the
// declared array 40, as the file has them.
struct Key16 {
  unsigned char b[16];
  bool operator<(const Key16& o) const noexcept { return std::memcmp(b, o.b, 16) < 0; }
};
typedef QRLFlatSortedArray<Key16, QRLSharedMemoryManager::pointer_type<char> > Array16;
static_assert(sizeof(Array16::record_t) == 24, "a slot of the cache's index is 24 bytes");
static_assert(sizeof(Array16) == 40, "the declared index is 40 bytes");
}  // namespace flat_sorted_array_layout

}  // namespace QRL
