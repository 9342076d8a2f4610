#pragma once
// The heap of a region that several processes map at addresses of their own
// and that any of them may enlarge: pointers that store the distance to
// their target, and a block allocator whose whole state lives in the region.
//
// The region is a file that outlives every process, so its bytes are input:
// every value read from it is checked before it is followed, and a region
// that breaks the heap's rules is reported as damaged (one level-1 log
// line, nothing changed, the call fails) instead of ending the process. The
// owner then throws the region away and sets up a new one.
//
// Nothing here locks. Every call on a region shared between processes is
// made under the owner's lock of that region.

#include <QRLCommon/QRLLog.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the region's fields are little-endian and read in place");

namespace QRL {

// Lives at the first byte of its region; all offsets below count from
// there. The region's base must be 16-aligned (a mapping is page-aligned).
//
// Layout (frozen by the cache file, little-endian, no gaps):
//   0  8  free-list link: pointer_type to the first free block
//   8  8  head size: always 1 (unit)
//   16 8  used bytes: the owner's header plus every allocated block
//   24 8  end: one past the last byte the heap owns
//   32 8  start: offset of the first block, a multiple of 16
// The first 16 bytes have the shape of a block head and serve as the
// sentinel of the free list, which runs through the free blocks in
// ascending address order and back to the sentinel.
//
// A block is a 16-byte head (link, valid only while free; size in units of
// 16 bytes, head included, never 0) followed by its payload. No two free
// blocks touch; used bytes = start + the bytes of all allocated blocks.
//
// The bound `end` is read from the region: the owner must make sure that it
// never exceeds the bytes its process has mapped before any call.
class QRLSharedMemoryManager {
 public:
  // A pointer that stores its target's address minus its own address, so
  // that a structure inside the region means the same at every base. The
  // stored value 1 means null and 0 points to itself. Copies re-encode the
  // target at their own place; a copy in process memory stays right only
  // while the mapping does not move. Its 8 bytes are read with memcpy, so it
  // may sit at any alignment.
  template <class T>
  class pointer_type {
   public:
    typedef T element_type;

    pointer_type() noexcept { encodeAt(m_raw, nullptr); }
    pointer_type(T* target) noexcept { encodeAt(m_raw, target); }
    pointer_type(const pointer_type& o) noexcept { encodeAt(m_raw, o.get()); }
    pointer_type& operator=(const pointer_type& o) noexcept {
      encodeAt(m_raw, o.get());
      return *this;
    }
    pointer_type& operator=(T* target) noexcept {
      encodeAt(m_raw, target);
      return *this;
    }

    // Computed in integers: a stored value that points anywhere forms no
    // out-of-bounds pointer arithmetic. Check the result against the
    // region (isInside) before following a pointer read from it.
    T* get() const noexcept { return targetAt(m_raw); }
    std::int64_t raw() const noexcept { return rawAt(m_raw); }
    typename std::add_lvalue_reference<T>::type operator*() const noexcept { return *get(); }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return raw() != kNull; }

    // The target of the pointer stored in the 8 bytes at place, and writing
    // a target there: for containers that keep such pointers as bytes.
    static T* targetAt(const void* place) noexcept {
      const std::int64_t r = rawAt(place);
      if (r == kNull) return nullptr;
      return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(place) +
                                  static_cast<std::uintptr_t>(r));
    }
    static void encodeAt(void* place, const T* target) noexcept {
      std::int64_t r = kNull;
      if (target != nullptr) {
        r = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(target) -
                                      reinterpret_cast<std::uintptr_t>(place));
      }
      std::memcpy(place, &r, sizeof r);
    }

   private:
    static constexpr std::int64_t kNull = 1;  // the stored value of null; frozen by the file

    static std::int64_t rawAt(const void* place) noexcept {
      std::int64_t r;
      std::memcpy(&r, place, sizeof r);
      return r;
    }

    unsigned char m_raw[8];
  };

  // Tells a container that its values are pointer_type and are copied by
  // re-encoding them at their new place, never byte for byte.
  struct traits_type {
    static constexpr std::size_t value_bytes = 8;

    template <class P>
    static P load(const void* place) noexcept {
      return P(P::targetAt(place));
    }
    template <class P>
    static void store(void* place, const P& value) noexcept {
      P::encodeAt(place, value.get());
    }
  };

  static constexpr std::uint64_t kHeaderBytes = 40;  // the manager's own fields
  static constexpr std::uint64_t kUnit = 16;         // block granularity and head size, in bytes

  // Not constructed: the bytes of the region are the manager. init sets up
  // a fresh one; at() finds one that exists.
  QRLSharedMemoryManager() = default;
  QRLSharedMemoryManager(const QRLSharedMemoryManager&) = delete;
  QRLSharedMemoryManager& operator=(const QRLSharedMemoryManager&) = delete;

  // The manager at the start of a region, without touching its bytes.
  static QRLSharedMemoryManager* at(void* regionBase) noexcept {
    return static_cast<QRLSharedMemoryManager*>(regionBase);
  }

  // Sets up a heap over the first regionSize bytes, whose first headerBytes
  // (raised to at least the manager's 40) belong to the owner's header.
  // start is the header raised to a multiple of 16; everything from there
  // to regionSize, in whole units, becomes one free block. The region must
  // hold the header and at least one unit after it.
  void init(std::uint64_t regionSize, std::uint64_t headerBytes) noexcept {
    const std::uint64_t header = headerBytes < kHeaderBytes ? kHeaderBytes : headerBytes;
    const std::uint64_t start = header / kUnit * kUnit + (header % kUnit != 0 ? kUnit : 0);
    const std::uint64_t blockBytes = regionSize > start ? (regionSize - start) / kUnit * kUnit : 0;
    put(kUsedField, start);
    put(kEndField, start + blockBytes);
    put(kStartField, start);
    put(kHeadSizeField, 1);
    if (blockBytes == 0) {
      setLink(kSentinel, kSentinel);
      return;
    }
    setLink(kSentinel, start);
    setLink(start, kSentinel);
    put(start + kSizeField, blockBytes / kUnit);
  }

  // A block whose payload holds at least n bytes (16-aligned), or null:
  // for n = 0, when the heap has no block that large, and when the region
  // is damaged. checkHeap tells the last two apart (a full heap checks
  // clean). O(free blocks) at worst; the walk stops at the first block that
  // would waste at most a quarter of itself, else the smallest one that fits
  // (the first of equals) is taken.
  template <class T>
  pointer_type<T> allocate(std::uint64_t n) noexcept {
    if (n == 0) return pointer_type<T>();
    Header h;
    if (!readHeader(h, kAllocateLine, __PRETTY_FUNCTION__)) return pointer_type<T>();
    if (h.used + kUnit > h.end || n > h.end - h.used - kUnit) return pointer_type<T>();
    const std::uint64_t units = n / kUnit + (n % kUnit != 0 ? 1 : 0) + 1;

    std::uint64_t best = kSentinel, bestPrev = kSentinel, bestSize = 0;
    bool stoppedAtBest = false;
    Walk w(*this, h);
    while (w.next()) {
      const std::uint64_t size = w.size;
      if (size < units) continue;
      // size / 4 >= size - units, exactly and in integers: sizes are below
      // 2^60 units, so neither side overflows.
      stoppedAtBest = 4 * units >= 3 * size;
      if (stoppedAtBest || best == kSentinel || size < bestSize) {
        best = w.cur;
        bestPrev = w.prev;
        bestSize = size;
      }
      if (stoppedAtBest) break;
    }
    const bool split = best != kSentinel && bestSize > units + 1;
    // Unlinking hands best's link to its predecessor: check it first when
    // the walk stopped before reading it.
    if (best != kSentinel && !split && stoppedAtBest) w.next();
    if (w.badOffset != kNoDamage) {
      damaged(kAllocateLine, __PRETTY_FUNCTION__, w.badOffset);
      return pointer_type<T>();
    }
    if (best == kSentinel) return pointer_type<T>();

    const std::uint64_t taken = split ? units : bestSize;
    const std::uint64_t block = split ? best + (bestSize - units) * kUnit : best;
    // The list holds more free bytes than the counters leave: they disagree
    // with the blocks.
    if (taken * kUnit > h.end - h.used) {
      damaged(kAllocateLine, __PRETTY_FUNCTION__, kUsedField);
      return pointer_type<T>();
    }
    if (split) {
      put(best + kSizeField, bestSize - units);
      put(block + kSizeField, units);
    } else {
      setLink(bestPrev, linkTarget(best));
    }
    put(kUsedField, h.used + taken * kUnit);
    return pointer_type<T>(reinterpret_cast<T*>(bytes() + block + kUnit));
  }

  // Gives back the block whose payload is at payload, merging it with free
  // neighbours that touch it. Refused (-1, nothing changed, logged as
  // damage) when the pointer is no block of this heap: outside, misaligned,
  // a size 0 or beyond end or beyond the allocated bytes, or overlapping a
  // free block (a second free of the same block). Walks the list up to the
  // block's place.
  template <class T>
  int deallocate(const pointer_type<T>& payload) noexcept {
    Header h;
    if (!readHeader(h, kDeallocateLine, __PRETTY_FUNCTION__)) return -1;
    const std::uint64_t p = offsetOf(payload.get());
    if (p < h.start + kUnit || p >= h.end || p % kUnit != 0) {
      damaged(kDeallocateLine, __PRETTY_FUNCTION__, p);
      return -1;
    }
    const std::uint64_t block = p - kUnit;
    const std::uint64_t size = get(block + kSizeField);
    if (size == 0 || size > (h.end - block) / kUnit || size > (h.used - h.start) / kUnit) {
      damaged(kDeallocateLine, __PRETTY_FUNCTION__, block);
      return -1;
    }
    const std::uint64_t blockEnd = block + size * kUnit;

    // The last free block at or below the freed one, and the one after it.
    Walk w(*this, h);
    std::uint64_t prev = kSentinel, prevSize = 1, next = kSentinel, nextSize = 0;
    while (w.next()) {
      if (w.cur > block) {
        next = w.cur;
        nextSize = w.size;
        break;
      }
      prev = w.cur;
      prevSize = w.size;
    }
    // Merging with next takes over its link, which must be sound too.
    std::uint64_t afterNext = kSentinel;
    if (next != kSentinel && w.next()) afterNext = w.cur;
    if (w.badOffset != kNoDamage) {
      damaged(kDeallocateLine, __PRETTY_FUNCTION__, w.badOffset);
      return -1;
    }
    const std::uint64_t prevEnd = prev == kSentinel ? h.start : prev + prevSize * kUnit;
    if (prevEnd > block || (next != kSentinel && blockEnd > next)) {
      damaged(kDeallocateLine, __PRETTY_FUNCTION__, block);
      return -1;
    }

    put(kUsedField, h.used - size * kUnit);
    std::uint64_t merged = block, mergedSize = size;
    if (prev != kSentinel && prevEnd == block) {
      merged = prev;
      mergedSize = prevSize + size;
    } else {
      setLink(block, next);
      setLink(prev, block);
    }
    if (next != kSentinel && merged + mergedSize * kUnit == next) {
      mergedSize += nextSize;
      setLink(merged, afterNext);
    }
    put(merged + kSizeField, mergedSize);
    return 0;
  }

  // Extends the heap to newEnd after the mapping grew; a smaller or equal
  // end changes nothing. newEnd − end must be a multiple of 16 (a caller's
  // error, reported through abort, which may throw what an installed
  // handler throws). -1 when refused.
  int resize(std::uint64_t newEnd) {
    Header h;
    if (!readHeader(h, kResizeLine, __PRETTY_FUNCTION__)) return -1;
    if (newEnd <= h.end) return 0;
    if ((newEnd - h.end) % kUnit != 0) {
      const QRLFunctionName function(__PRETTY_FUNCTION__);
      QRL::abort(kModule, kSource, kResizeLine, function, function);
      return -1;
    }
    return grow(newEnd - h.end, kResizeLine, __PRETTY_FUNCTION__);
  }

  // Appends n bytes (a multiple of 16, mapped by the caller) at end as one
  // free block, merged with a free block that ends at the old end. -1 when
  // refused: n not a multiple of 16, end + n beyond 2^64, or damage.
  int addMemory(std::uint64_t n) noexcept { return grow(n, kAddMemoryLine, __PRETTY_FUNCTION__); }

  std::uint64_t getUsedBytes() const noexcept { return get(kUsedField); }
  std::uint64_t getEnd() const noexcept { return get(kEndField); }
  std::uint64_t getStart() const noexcept { return get(kStartField); }

  // The bytes of the block whose payload is at payload (head included), or
  // 0 when that is no plausible block: outside the heap, misaligned, size 0
  // or running past end. Reads nothing outside [start, end).
  std::uint64_t blockBytes(const void* payload) const noexcept {
    Header h;
    if (!soundHeader(h)) return 0;
    const std::uint64_t p = offsetOf(payload);
    if (p < h.start + kUnit || p >= h.end || p % kUnit != 0) return 0;
    const std::uint64_t size = get(p - kUnit + kSizeField);
    if (size == 0 || size > (h.end - p + kUnit) / kUnit) return 0;
    return size * kUnit;
  }

  // [p, p + bytes) lies inside [start, end); no overflow for any p or bytes.
  bool isInside(const void* p, std::uint64_t bytes) const noexcept {
    const std::uint64_t start = get(kStartField), end = get(kEndField);
    const std::uint64_t a = offsetOf(p);
    return a >= start && a < end && bytes <= end - a;
  }

  // The whole heap is sound: header fields, every link and size, ascending
  // free blocks that neither overlap nor touch, and the free bytes equal to
  // end − used bytes. O(free blocks).
  bool checkHeap() const noexcept {
    Header h;
    if (!soundHeader(h)) return false;
    Walk w(*this, h);
    std::uint64_t freeBytes = 0, prevEnd = kSentinel;
    while (w.next()) {
      if (w.cur == prevEnd) return false;
      prevEnd = w.cur + w.size * kUnit;
      freeBytes += w.size * kUnit;
    }
    return w.badOffset == kNoDamage && freeBytes == h.end - h.used;
  }

 private:
  // Field offsets in the manager and in a block head; frozen by the file.
  static constexpr std::uint64_t kLinkField = 0;
  static constexpr std::uint64_t kHeadSizeField = 8;
  static constexpr std::uint64_t kUsedField = 16;
  static constexpr std::uint64_t kEndField = 24;
  static constexpr std::uint64_t kStartField = 32;
  static constexpr std::uint64_t kSizeField = 8;  // in a block head
  static constexpr std::uint64_t kSentinel = 0;   // the list's head is the manager itself
  static constexpr std::uint64_t kNoDamage = std::numeric_limits<std::uint64_t>::max();
  static_assert(kHeadSizeField == kLinkField + 8 && kUsedField == kHeadSizeField + 8 &&
                    kEndField == kUsedField + 8 && kStartField == kEndField + 8 &&
                    kStartField + 8 == kHeaderBytes,
                "five 8-byte fields, no gaps");
  static_assert(kSizeField + 8 == kUnit, "a block head is its link and its size");

  // Damage reports are filed under these places, stable report codes that
  // filters on the agent's log match whatever the build makes of paths.
  static constexpr const char* kModule = "QRLFunctionalityCore";
  static constexpr const char* kSource = "QRLCore/QRLSharedMemoryManager";
  static constexpr int kResizeLine = 153;
  static constexpr int kAllocateLine = 206;
  static constexpr int kDeallocateLine = 274;
  static constexpr int kAddMemoryLine = 153;  // resize's tail, reported at resize's place

  struct Header {
    std::uint64_t used, end, start;
  };

  // One step at a time through the free list from the sentinel, checking
  // every link and block before it is handed out: a link names the sentinel
  // or a 16-aligned block at or above the end of the one before (so a cycle
  // or a step backwards ends the walk), every size is non-zero and ends by
  // end. At most (end − start) / 16 steps. After next() returns false,
  // badOffset says where the damage is, or kNoDamage at the list's end.
  struct Walk {
    const QRLSharedMemoryManager& m;
    const Header& h;
    std::uint64_t prev = kSentinel, cur = kSentinel, size = 1, prevEnd;
    std::uint64_t badOffset = kNoDamage;
    std::uint64_t stepsLeft;

    Walk(const QRLSharedMemoryManager& manager, const Header& header) noexcept
        : m(manager),
          h(header),
          prevEnd(header.start),
          stepsLeft((header.end - header.start) / kUnit) {}

    bool next() noexcept {
      if (badOffset != kNoDamage) return false;
      const std::uint64_t target = m.linkTarget(cur);
      if (target == kSentinel) return false;
      if (target < prevEnd || target >= h.end || target % kUnit != 0 || stepsLeft == 0) {
        badOffset = cur;
        return false;
      }
      const std::uint64_t s = m.get(target + kSizeField);
      if (s == 0 || s > (h.end - target) / kUnit) {
        badOffset = target;
        return false;
      }
      --stepsLeft;
      prev = cur;
      cur = target;
      size = s;
      prevEnd = target + s * kUnit;
      return true;
    }
  };

  // addMemory, reported as the public call that asked for it.
  int grow(std::uint64_t n, int line, const char* pretty) noexcept {
    Header h;
    if (!readHeader(h, line, pretty)) return -1;
    if (n % kUnit != 0 || n > std::numeric_limits<std::uint64_t>::max() - h.end) return -1;
    if (n == 0) return 0;
    Walk w(*this, h);
    std::uint64_t last = kSentinel, lastSize = 0;
    while (w.next()) {
      last = w.cur;
      lastSize = w.size;
    }
    if (w.badOffset != kNoDamage) {
      damaged(line, pretty, w.badOffset);
      return -1;
    }
    if (last != kSentinel && last + lastSize * kUnit == h.end) {
      put(last + kSizeField, lastSize + n / kUnit);
    } else {
      setLink(h.end, kSentinel);
      put(h.end + kSizeField, n / kUnit);
      setLink(last, h.end);
    }
    put(kEndField, h.end + n);
    return 0;
  }

  // The region's bytes run past the declared fields: addressed from the
  // object's address, not as an index into its member array.
  unsigned char* bytes() noexcept {
    return reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(this));
  }
  const unsigned char* bytes() const noexcept {
    return reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(this));
  }

  std::uint64_t offsetOf(const void* p) const noexcept {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p) -
                                      reinterpret_cast<std::uintptr_t>(m_bytes));
  }

  // Only at offsets already checked to lie in the header or in [start, end).
  std::uint64_t get(std::uint64_t offset) const noexcept {
    std::uint64_t v;
    std::memcpy(&v, bytes() + offset, sizeof v);
    return v;
  }
  void put(std::uint64_t offset, std::uint64_t v) noexcept {
    std::memcpy(bytes() + offset, &v, sizeof v);
  }

  // The offset the link of the block at `at` names (mod 2^64), or
  // kNoDamage for a null link, which a circular list never holds.
  std::uint64_t linkTarget(std::uint64_t at) const noexcept {
    std::int64_t r;
    std::memcpy(&r, bytes() + at + kLinkField, sizeof r);
    if (r == 1) return kNoDamage;
    return at + static_cast<std::uint64_t>(r);
  }
  void setLink(std::uint64_t at, std::uint64_t target) noexcept {
    const std::int64_t r = static_cast<std::int64_t>(target - at);
    std::memcpy(bytes() + at + kLinkField, &r, sizeof r);
  }

  // Head size 1, start a 16-aligned offset past the manager and below end,
  // end a whole number of units, start <= used <= end. The offset of the
  // first field found wrong, or kNoDamage.
  std::uint64_t checkHeader(Header& h) const noexcept {
    h.used = get(kUsedField);
    h.end = get(kEndField);
    h.start = get(kStartField);
    if (get(kHeadSizeField) != 1) return kHeadSizeField;
    if (h.start % kUnit != 0 || h.start < kHeaderBytes || h.start >= h.end) return kStartField;
    if (h.end % kUnit != 0) return kEndField;
    if (h.used < h.start || h.used > h.end) return kUsedField;
    return kNoDamage;
  }
  bool soundHeader(Header& h) const noexcept { return checkHeader(h) == kNoDamage; }
  bool readHeader(Header& h, int line, const char* pretty) const noexcept {
    const std::uint64_t bad = checkHeader(h);
    if (bad == kNoDamage) return true;
    damaged(line, pretty, bad);
    return false;
  }

  // One line, no contents of the region.
  static void damaged(int line, const char* pretty, std::uint64_t offset) noexcept {
    const QRLFunctionName function(pretty);
    Log2(kModule, kSource, line, function, function)
        .put(1, "damaged shared region (%s, offset %llu)", function.c_str(),
             static_cast<unsigned long long>(offset));
  }

  unsigned char m_bytes[kHeaderBytes];
};

static_assert(sizeof(QRLSharedMemoryManager) == 40, "the manager's header is 40 bytes");
static_assert(alignof(QRLSharedMemoryManager) == 1, "fields are read with memcpy at any place");
static_assert(sizeof(QRLSharedMemoryManager::pointer_type<int>) == 8,
              "a self-relative pointer is one signed 64-bit value");
static_assert(alignof(QRLSharedMemoryManager::pointer_type<int>) == 1,
              "a self-relative pointer may sit at any alignment");
static_assert(QRLSharedMemoryManager::kUnit == 16, "a block head is 16 bytes");

}  // namespace QRL
