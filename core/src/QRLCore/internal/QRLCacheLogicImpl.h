#pragma once
// The member definitions of QRLCacheLogic, included only by the unit that
// instantiates it for the library.
//
// Positions in the file are kept as offsets from the mapping's base, so a
// remap (a new base) changes no position this process holds. Every field is
// read and written with memcpy at its offset.
//
// Crash argument. A process may die at any instruction while it holds the
// lock. Every change of a shared structure that a kill would leave half
// done runs with the update marker (byte 48) set to what it is:
//   kMarkerStep (1)  a heap step (allocate, free, extend), the snapshot
//                    switch (one aligned 8-byte store), or a reclaim;
//   kMarkerIndex (2) an index change, described whole in the holder
//                    table's journal before the marker is set;
//   kMarkerSetup (3) the set-up of a new header.
// A locker that finds the marker set repairs the file before anything
// else (and again when it dies repairing: every step below may run twice):
//   - set-up: the file held nothing yet; its header is set up again;
//   - index change: finished from the journal's progress field, which
//     names the slot being written before each write. An insert moves
//     slots from the end (the slots above the named one are moved, the one
//     below is untouched), a remove from the front (the other way round),
//     so the named slot is written again from its neighbour and the change
//     goes on; an update stores its one pointer again;
//   - then, for every marker, a reclaim rebuilds the heap from what is
//     live: the current snapshot (keys ascending, every slot naming a
//     sound record), the snapshots that living holders hold (slots of the
//     holder table whose lock is held) and their records. Counts are set
//     from those references and every gap between live blocks becomes one
//     free block, so whatever an allocation, a free, a growth or a release
//     cut short, and whatever dead holders kept, is free again.
// Retired are only files whose header, current snapshot or live blocks
// fail these checks: damage no process of the cache leaves. Steps whose
// interruption only leaks (copying a record into a block no index names
// yet, count stores, a list taken or released) run without the marker;
// the reclaim also runs at every open that may change the file, before the
// file grows, and when used bytes exceed the live bytes of the last
// reclaim by kReclaimSlack, and gives those leaks back. Every step is
// ordered so that an interrupted change never leaves an index naming a
// freed block. A kill stops the process between two instructions, so
// stores whose order it must see are kept in order by signal fences.

#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLCore/QRLCacheLogic.h>
#include <QRLCore/internal/QRLCacheHolders.h>
#include <QRLCore/internal/QRLCacheSeam.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>

namespace QRL {

namespace cache_file {

// Offsets of the header fields; frozen by the file format.
constexpr std::uint64_t kHeadSizeField = 8;       // heap: block head in units, always 1
constexpr std::uint64_t kUsedField = 16;          // heap: used bytes, 0 in a new file
constexpr std::uint64_t kEndField = 24;           // heap: end of the managed region
constexpr std::uint64_t kStartField = 32;         // heap: first block
constexpr std::uint64_t kSnapshotField = 40;      // current snapshot, self-relative
constexpr std::uint64_t kMarkerField = 48;        // update-in-progress marker (1 byte)
constexpr std::uint64_t kSignatureField = 49;     // QRL_CACHE_FILE_SIGNATURE
constexpr std::uint64_t kHeaderSizeField = 53;    // 77
constexpr std::uint64_t kKeySizeField = 57;       // 16
constexpr std::uint64_t kLayoutField = 61;        // 225
constexpr std::uint64_t kValueSizeField = 65;     // 112
constexpr std::uint64_t kSecondLayoutField = 69;  // 1, written, never checked
constexpr std::uint64_t kValidField = 73;         // 1 valid, 0 retired
constexpr std::uint64_t kHeaderBytes = 77;        // the header, QRLCacheFileHeader
constexpr std::uint64_t kHeapStart = 80;          // the header raised to 16 bytes

constexpr std::int32_t kHeaderSize = 77;
constexpr std::int32_t kKeySize = 16;
constexpr std::int32_t kLayout = 225;  // what it stands for is unknown; frozen
constexpr std::int32_t kValueSize = 112;
constexpr std::int32_t kSecondLayout = 1;

constexpr std::uint64_t kUnit = 16;                          // block granularity and block head
constexpr std::uint64_t kIndexOffset = 4;                    // a snapshot's index after its count
constexpr std::uint64_t kSlotsOffset = 20;                   // a snapshot's first slot
constexpr std::uint64_t kSlotBytes = 24;                     // key and pointer
constexpr std::uint64_t kSlotValueOffset = 16;               // the pointer within a slot
constexpr std::uint64_t kFirstPayload = kHeapStart + kUnit;  // lowest payload offset
// A new file: (2169 / P + 1) pages, 4096 bytes with 4 KiB pages.
constexpr std::uint64_t kFirstMapBytes = 2169;
constexpr std::int64_t kNullPointer = 1;  // the stored value of a null pointer_type

// Values of the update marker (byte 48), which the format leaves free
// beyond 0 for "no change in progress"; what each asks of a repair.
constexpr unsigned char kMarkerStep = 1;   // heap step or snapshot switch: reclaim
constexpr unsigned char kMarkerIndex = 2;  // index change: finish it from the journal
constexpr unsigned char kMarkerSetup = 3;  // header set-up: set it up again
// Used bytes beyond the live bytes of the last reclaim that start another:
// what dead holders and killed writers can keep counted at most.
constexpr std::uint64_t kReclaimSlack = 1u << 20;
// checkFile: sound so far, but a change was cut short (not a result code).
constexpr int kNeedsRepair = 1;
// More references to one block than processes could hold: damage.
constexpr std::int64_t kMaxHolds = 1 << 30;

// Keeps the stores before it before the stores after it, as a kill sees them.
inline void orderForKill() noexcept { std::atomic_signal_fence(std::memory_order_seq_cst); }

static_assert(kSnapshotField == 40 && kMarkerField == kSnapshotField + 8 &&
                  kSignatureField == kMarkerField + 1 && kHeaderSizeField == kSignatureField + 4 &&
                  kKeySizeField == kHeaderSizeField + 4 && kLayoutField == kKeySizeField + 4 &&
                  kValueSizeField == kLayoutField + 4 &&
                  kSecondLayoutField == kValueSizeField + 4 &&
                  kValidField == kSecondLayoutField + 4 && kHeaderBytes == kValidField + 4,
              "the header fields follow each other without gaps");
static_assert(kSlotsOffset == kIndexOffset + 16 && kSlotBytes == 24,
              "a snapshot is its count, the index's count and spare, then the slots");

template <class T>
inline T load(const unsigned char* base, std::uint64_t offset) noexcept {
  T v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}
template <class T>
inline void store(unsigned char* base, std::uint64_t offset, T v) noexcept {
  std::memcpy(base + offset, &v, sizeof v);
}

// The offset a self-relative pointer at `at` names (mod 2^64); 0 for null.
inline std::uint64_t target(const unsigned char* base, std::uint64_t at) noexcept {
  const std::int64_t raw = load<std::int64_t>(base, at);
  if (raw == kNullPointer) return 0;
  return at + static_cast<std::uint64_t>(raw);
}
inline void point(unsigned char* base, std::uint64_t at, std::uint64_t to) noexcept {
  store<std::int64_t>(base, at, to == 0 ? kNullPointer : static_cast<std::int64_t>(to - at));
}

// The bytes of the block whose payload is at p, when it is a sound block
// inside [80, limit): 16-aligned, non-zero size, ending by limit. Else 0.
inline std::uint64_t blockBytes(const unsigned char* base, std::uint64_t limit,
                                std::uint64_t p) noexcept {
  if (p < kFirstPayload || p >= limit || p % kUnit != 0) return 0;
  const std::uint64_t units = load<std::uint64_t>(base, p - kUnit + 8);
  if (units == 0 || units > (limit - (p - kUnit)) / kUnit) return 0;
  return units * kUnit;
}

// The record at payload p has a sound block, an image that fits its
// payload and is no longer than maxRecord, and (under the lock only: other
// holders change it) a live count. A held record's other bytes never change.
template <class Value>
inline bool soundRecord(const unsigned char* base, std::uint64_t limit, std::uint64_t p,
                        std::uint64_t maxRecord, bool locked) noexcept {
  const std::uint64_t bytes = blockBytes(base, limit, p);
  if (bytes == 0) return false;
  if (Value::checkImage(base + p, bytes - kUnit) != 0) return false;
  const Value* v = reinterpret_cast<const Value*>(base + p);
  return v->length() <= maxRecord && (!locked || load<std::int32_t>(base, p) > 0);
}

// Records a counting walk fetches ahead of the one it checks: enough
// misses in flight to hide the latency of a record far away in the file.
constexpr std::uint64_t kFetchAhead = 16;

// Asks for the lines soundRecord and a count change read of the record at
// payload p: its block head, its count and the fields checkImage reads.
// Only a hint (it never faults); nothing is fetched for a p outside the heap.
inline void prefetchRecord(const unsigned char* base, std::uint64_t limit,
                           std::uint64_t p) noexcept {
  if (p < kFirstPayload || p >= limit || limit - p < 128) return;
  __builtin_prefetch(base + p - 8, 1);
  __builtin_prefetch(base + p, 1);
  __builtin_prefetch(base + p + 63, 1);
  __builtin_prefetch(base + p + 88, 1);
  __builtin_prefetch(base + p + 103, 1);
}

// Copies a record's image into its new block (no index names it yet, so an
// interrupted copy only leaks the block) and gives it its first reference.
inline void copyRecord(unsigned char* base, std::uint64_t r, const void* image,
                       std::uint64_t length) noexcept {
  const std::uint64_t half = length / 2;
  std::memcpy(base + r, image, half);
  cache_seam::stopPoint(cache_seam::kInRecordCopy);
  std::memcpy(base + r + half, static_cast<const unsigned char*>(image) + half, length - half);
  store<std::int32_t>(base, r, 1);
}

constexpr const char* kModule = "QRLFunctionalityCore";
constexpr const char* kSource = "QRLCore/QRLCacheLogic";
// Stable report codes of the cache's log lines.
constexpr int kDamageLine = 745;
constexpr int kDestructorLine = 573;
constexpr int kLayoutLine = 1001;

}  // namespace cache_file

// ---------------------------------------------------------------- Storage

template <class K, class V, class M>
QRLCacheLogic<K, V, M>::Storage::~Storage() = default;

// ------------------------------------------------------------- ScopedLock

template <class K, class V, class M>
QRLCacheLogic<K, V, M>::ScopedLock::ScopedLock(QRLCacheLogic& cache)
    : m_cache(&cache), m_result(cache.lock(m_storage)) {}

template <class K, class V, class M>
QRLCacheLogic<K, V, M>::ScopedLock::~ScopedLock() {
  if (m_result == 0) m_cache->unlock(m_storage);
}

// -------------------------------------------------------------- the cache

template <class K, class V, class M>
QRLCacheLogic<K, V, M>::QRLCacheLogic(const std::string& path, std::uint64_t maxRecordBytes,
                                      std::uint64_t maxOpenLists, std::uint64_t maxFileBytes)
    : m_id(path),
      m_maxRecordBytes(maxRecordBytes),
      m_maxOpenLists(maxOpenLists),
      m_maxFileBytes(maxFileBytes) {}

template <class K, class V, class M>
QRLCacheLogic<K, V, M>::~QRLCacheLogic() {
  // Lists hold the object, so none is left; the lock is taken once to wait
  // for a holder of this object's family on another thread.
  StoragePtr storage = currentStorage();
  if (base() != nullptr && storage && ::getpid() == m_pid) {
    if (storage->file().lock(false) == 0) {
      storage->file().unlock();
    } else {
      Log2(cache_file::kModule, cache_file::kSource, cache_file::kDestructorLine,
           "QRL::QRLCacheLogic::~QRLCacheLogic", "QRL::QRLCacheLogic::~QRLCacheLogic")
          .put(1, "CacheLogic::~CacheLogic was unable to lock cache file");
    }
  }
}

template <class K, class V, class M>
typename QRLCacheLogic<K, V, M>::StoragePtr QRLCacheLogic<K, V, M>::currentStorage() const {
  std::lock_guard<std::mutex> guard(m_fieldsMutex);
  return m_storage;
}

template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::dropMapping() {
  StoragePtr old;
  {
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    m_header.store(nullptr, std::memory_order_relaxed);
    old.swap(m_storage);
  }
}

template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::reinit() {
  dropMapping();
  return 0;
}

template <class K, class V, class M>
bool QRLCacheLogic<K, V, M>::isAccessible() const noexcept {
  return base() != nullptr && ::getpid() == m_pid;
}

template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::setMarker(unsigned char value) noexcept {
  cache_file::orderForKill();
  base()[cache_file::kMarkerField] = value;
  cache_file::orderForKill();
  if (value != 0) cache_seam::stopPoint(cache_seam::kAfterMarkerSet);
}

template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::damaged(int line, std::uint64_t offset) {
  const QRLFunctionName function(__PRETTY_FUNCTION__);
  Log2(cache_file::kModule, cache_file::kSource, line, function, function)
      .put(1, "damaged cache file %s (offset %llu): retired", m_id.c_str(),
           static_cast<unsigned long long>(offset));
  // Through the descriptor: the file may be shorter than the mapping, and
  // a write to a page past its end would fault.
  const StoragePtr storage = currentStorage();
  const std::int32_t retired = 0;
  if (storage && base() != nullptr) {
    storage->file().writeInFile(cache_file::kValidField, &retired, sizeof retired);
  }
  dropMapping();
}

// ------------------------------------------------------------------ lock

template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::lock(StoragePtr& storage) {
  storage = currentStorage();
  if (!storage) return -9;
  if (storage->file().lock(false) != 0) {
    storage.reset();
    return -9;
  }
  // Before any byte of the mapping is read, one lstat: the path must still
  // name this file (else the mapping is dropped), and a file cut shorter
  // than the mapping (even the header's page may be gone) is damage.
  std::uint64_t fileSize = 0;
  if (!storage->file().isPathCurrent(&fileSize)) {
    dropMapping();
    storage->file().unlock();
    storage.reset();
    return -9;
  }
  if (fileSize < storage->size()) {
    damaged(cache_file::kDamageLine, fileSize);
    storage->file().unlock();
    storage.reset();
    return -9;
  }
  int result = stale();
  if (result == 0) {
    result = unsafe_checkSize();
    if (result == -14) {
      damaged(cache_file::kDamageLine, cache_file::kEndField);
      result = -10;
    } else if (result != 0) {
      result = -9;  // a failed remap changes nothing
    }
  }
  if (result == 0 && base()[cache_file::kMarkerField] != 0 &&
      !repair(base()[cache_file::kMarkerField], 0)) {
    damaged(cache_file::kDamageLine, cache_file::kMarkerField);
    result = -9;
  }
  if (result != 0) {
    storage->file().unlock();
    storage.reset();
    return result;
  }
  cache_seam::stopPoint(cache_seam::kAfterLock);
  return 0;
}

template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::unlock(StoragePtr& storage) {
  if (storage) storage->file().unlock();
}

// After the lock and the path check: the file is still valid. Otherwise
// the mapping is dropped and -9 returned.
template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::stale() {
  using namespace cache_file;
  StoragePtr current = currentStorage();
  unsigned char* b = base();
  if (!current || b == nullptr) return -9;
  // Only 0 retires, as at opening: a damaged flag of another value would
  // leave a file that every process opens and none can use.
  if (load<std::int32_t>(b, kValidField) == 0) {
    dropMapping();
    return -9;
  }
  return 0;
}

// Follows a file that another process has grown. 0; -10 when the larger
// mapping cannot be made (nothing changed); -14 for an end the file cannot
// have (beyond max file bytes or the file's length, misaligned).
template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::unsafe_checkSize() {
  using namespace cache_file;
  StoragePtr current = currentStorage();
  if (!current || base() == nullptr) return -10;
  const std::uint64_t end = load<std::uint64_t>(base(), kEndField);
  if (end <= kHeapStart || end % kUnit != 0 || end > m_maxFileBytes) return -14;
  if (end <= current->size()) return 0;
  // Never grow the file to a value read from it.
  if (end > current->file().getFileSize()) return -14;
  StoragePtr next(new (std::nothrow) Storage(m_id));
  if (!next) return -10;
  unsigned char* b = next->mapRegion(end, current.get());
  if (b == nullptr) return -10;
  std::lock_guard<std::mutex> guard(m_fieldsMutex);
  m_storage = next;
  m_header.store(b, std::memory_order_relaxed);
  return 0;
}

// --------------------------------------------------------------- opening

template <class K, class V, class M>
boost::intrusive_ptr<QRLCacheLogic<K, V, M> > QRLCacheLogic<K, V, M>::createInstance(
    const std::string& path, bool attachOnly, bool flag, std::uint64_t maxRecordBytes,
    std::uint64_t maxOpenLists, std::uint64_t maxFileBytes) {
  (void)flag;
  boost::intrusive_ptr<QRLCacheLogic> cache(
      new (std::nothrow) QRLCacheLogic(path, maxRecordBytes, maxOpenLists, maxFileBytes));
  if (!cache) return cache;
  StoragePtr failed;
  if (attachOnly) {
    if (cache->openFile(false, failed) != 0) cache.reset();
    return cache;
  }
  const int r = cache->openFile(true, failed);
  if (r == 0) return cache;
  if (r == -9 && !failed) {
    // The lock was not taken within its bound: nothing was read, so
    // nothing is known to be damaged, and a second try would wait again.
    cache.reset();
    return cache;
  }
  if ((r == -8 || r == -11 || r == -12 || r == -13 || r == -14) && failed) {
    // Only the file found damaged: one that another process has already
    // put in its place stays. Its lock not taken in time: as above.
    if (removeLockedCacheFile(path.c_str(), r, failed->file()) != 0 && errno == ETIMEDOUT) {
      cache.reset();
      return cache;
    }
  } else if (r == -15 || r == -16) {
    Log2(cache_file::kModule, cache_file::kSource, cache_file::kLayoutLine,
         "QRL::QRLCacheLogic::createInstance", "QRL::QRLCacheLogic::createInstance")
        .put(1, "cache file %s has another layout (code %d): left as it is", path.c_str(), r);
  }
  failed.reset();
  if (cache->openFile(false, failed) != 0) cache.reset();
  return cache;
}

template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::initialize(bool flag, bool invalidateOnFailure) {
  bool timedOut = false;
  return initialize(flag, invalidateOnFailure, timedOut);
}

template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::initialize(bool flag, bool invalidateOnFailure, bool& timedOut) {
  (void)flag;
  StoragePtr failed;
  const int r = openFile(invalidateOnFailure, failed);
  // A file refused under the lock is left in failed; -9 without it: the
  // lock was not taken.
  timedOut = r == -9 && !failed;
  return r;
}

// initialize; a file refused after it was locked is left in `failed`.
template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::openFile(bool invalidateOnFailure, StoragePtr& failed) {
  using namespace cache_file;
  m_protect = false;
  StoragePtr storage(new (std::nothrow) Storage(m_id));
  {
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    m_header.store(nullptr, std::memory_order_relaxed);
    m_storage = storage;
  }
  if (!storage) return -2;
  const std::uint64_t page = M::pageSize();
  unsigned char* b = storage->mapRegion((kFirstMapBytes / page + 1) * page, nullptr);
  if (b == nullptr) return -2;
  if (storage->file().lock(false) != 0) {
    dropMapping();
    return -9;
  }
  m_pid = ::getpid();
  m_header.store(b, std::memory_order_relaxed);
  int r = 0;
  std::uint64_t fileSize = 0;
  if (!storage->file().isPathCurrent(&fileSize)) {
    r = -9;
  } else if (fileSize < storage->size()) {
    r = -14;  // cut short after it was mapped: no byte of it is read
  } else {
    r = openHolders(storage);
  }
  if (r == 0) {
    if (load<std::uint64_t>(b, kUsedField) == 0) {
      setUpHeader();
    } else {
      r = checkFile();
    }
    // Only an open that may change the file repairs it and gives back what
    // dead processes kept; attaching changes no byte.
    if (r == kNeedsRepair) {
      r = invalidateOnFailure && repair(base()[kMarkerField], 0) ? 0 : -14;
    } else if (r == 0 && invalidateOnFailure) {
      if (!collect(0)) r = -14;
      if (r == 0) setMarker(0);
    }
  }
  if (r != 0) {
    // Another layout is somebody else's file, -9 a file already gone, and
    // -2 a holder table that could not be used.
    const bool retire =
        invalidateOnFailure && r != -15 && r != -16 && r != -9 && r != -10 && r != -2;
    const std::int32_t retired = 0;
    if (retire) storage->file().writeInFile(kValidField, &retired, sizeof retired);
    failed = storage;
    storage->file().unlock();
    dropMapping();
    return r;
  }
  currentStorage()->file().syncMemory();
  storage->file().unlock();
  return 0;
}

template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::setUpHeader() {
  using namespace cache_file;
  unsigned char* b = base();
  const std::uint64_t size = currentStorage()->size();
  setMarker(kMarkerSetup);
  QRLSharedMemoryManager* heap = QRLSharedMemoryManager::at(b);
  heap->init(size, kHeaderBytes);
  cache_seam::stopPoint(cache_seam::kInHeaderSetup);
  point(b, kSnapshotField, 0);
  store<std::uint32_t>(b, kSignatureField, QRL_CACHE_FILE_SIGNATURE);
  store<std::int32_t>(b, kHeaderSizeField, kHeaderSize);
  store<std::int32_t>(b, kKeySizeField, kKeySize);
  store<std::int32_t>(b, kValidField, 1);
  store<std::int32_t>(b, kLayoutField, kLayout);
  store<std::int32_t>(b, kValueSizeField, kValueSize);
  store<std::int32_t>(b, kSecondLayoutField, kSecondLayout);
  const std::uint64_t first = kSlotsOffset + kSlotBytes;  // 44: count 0, spare 1
  QRLSharedMemoryManager::pointer_type<char> p = heap->allocate<char>(first);
  if (p) {
    const std::uint64_t s = static_cast<std::uint64_t>(p.get() - reinterpret_cast<char*>(b));
    store<std::int32_t>(b, s, 1);
    new (b + s + kIndexOffset) Index();
    point(b, kSnapshotField, s);
  }
  setMarker(0);
}

// The open-time checks of an existing file, under the lock.
template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::checkFile() {
  using namespace cache_file;
  unsigned char* b = base();
  // Set-up cut short: the fields after the heap's are still those of a new
  // (zero) file or already right, never another layout's.
  const std::int32_t layout = load<std::int32_t>(b, kLayoutField);
  const std::int32_t valueSize = load<std::int32_t>(b, kValueSizeField);
  if (b[kMarkerField] == kMarkerSetup && (layout == 0 || layout == kLayout) &&
      (valueSize == 0 || valueSize == kValueSize)) {
    return kNeedsRepair;
  }
  if (load<std::int32_t>(b, kValidField) == 0) return -14;
  if (load<std::int32_t>(b, kHeaderSizeField) != kHeaderSize) return -11;
  if (load<std::int32_t>(b, kKeySizeField) != kKeySize) return -13;
  if (load<std::uint32_t>(b, kSignatureField) != QRL_CACHE_FILE_SIGNATURE) return -12;
  if (load<std::int32_t>(b, kLayoutField) != kLayout) return -15;
  if (load<std::int32_t>(b, kValueSizeField) != kValueSize) return -16;
  const int sized = unsafe_checkSize();
  if (sized != 0) return sized;
  b = base();
  const std::uint64_t end = load<std::uint64_t>(b, kEndField);
  if (load<std::uint64_t>(b, kStartField) != kHeapStart) return -14;
  // A holder died inside a change: the heap and the index may be half done.
  if (b[kMarkerField] != 0) return kNeedsRepair;
  if (!QRLSharedMemoryManager::at(b)->checkHeap()) return -14;
  const std::uint64_t snap = target(b, kSnapshotField);
  if (snap == 0) return -8;
  std::uint64_t count = 0;
  if (currentSnapshot(count) == 0) return -14;
  const Index* index = reinterpret_cast<const Index*>(b + snap + kIndexOffset);
  if (!index->isSorted()) return -14;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = snap + kSlotsOffset + i * kSlotBytes + kSlotValueOffset;
    if (checkedRecord(at) == 0) return -14;
  }
  (void)end;
  return 0;
}

// ----------------------------------------------------- holders and repair

template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::openHolders(const StoragePtr& storage) {
  std::shared_ptr<cache_holders::Table> table(new (std::nothrow) cache_holders::Table());
  if (!table || table->open(m_id, storage->file().getDevice(), storage->file().getInode()) != 0) {
    return -2;
  }
  m_holders = table;
  return 0;
}

// Under the lock, the mapping covering the heap's end, with the marker
// found set to `marker`: finishes or drops the change cut short and
// rebuilds the heap (see the argument on top). keep: a block of the
// caller's change in progress that nothing names yet. False: damage.
template <class K, class V, class M>
bool QRLCacheLogic<K, V, M>::repair(unsigned char marker, std::uint64_t keep) {
  using namespace cache_file;
  if (!m_holders) return false;
  if (marker == kMarkerSetup) {
    // Set-up was the file's first change: nothing was committed in it.
    setUpHeader();
    return target(base(), kSnapshotField) != 0;
  }
  if (marker == kMarkerIndex && !finishIndexChange()) return false;
  if (!collect(keep)) return false;
  setMarker(0);
  return true;
}

// The index change the journal describes, finished from its progress.
// False when the journal names the current snapshot but does not fit it.
template <class K, class V, class M>
bool QRLCacheLogic<K, V, M>::finishIndexChange() {
  using namespace cache_file;
  namespace holders = cache_holders;
  const holders::Table& j = *m_holders;
  unsigned char* b = base();
  const std::uint64_t end = load<std::uint64_t>(b, kEndField);
  const std::uint64_t s = j.get(holders::kJournalSnapshot);
  // A journal of another file or change: the reclaim's checks decide.
  if (s == 0 || s != target(b, kSnapshotField)) return true;
  const std::uint64_t bytes = blockBytes(b, end, s);
  if (bytes < kUnit + kSlotsOffset) return false;
  const std::uint64_t slots = (bytes - kUnit - kSlotsOffset) / kSlotBytes;
  Index& index = *reinterpret_cast<Index*>(b + s + kIndexOffset);
  const std::uint64_t op = j.get(holders::kJournalOp);
  const std::uint64_t p = j.get(holders::kJournalPosition);
  const std::uint64_t c = j.get(holders::kJournalCount);
  const std::uint64_t spare = j.get(holders::kJournalSpare);
  const std::uint64_t r = j.get(holders::kJournalRecord);
  const std::uint64_t q = j.get(holders::kJournalProgress);
  if (c > slots || spare > slots - c) return false;
  if (op == holders::kInsertOp) {
    if (spare == 0 || p > c || (q != holders::kSlotsDone && (q < p || q > c))) return false;
    if (!soundRecord<V>(b, end, r, m_maxRecordBytes, false)) return false;
    K key;
    std::memcpy(static_cast<void*>(&key), j.base() + holders::kJournalKey, sizeof key);
    insertSteps(index, p, c, spare, key, r, q);
  } else if (op == holders::kRemoveOp) {
    if (c == 0 || p >= c || (q != holders::kSlotsDone && (q < p || q >= c))) return false;
    removeSteps(index, p, c, spare, q);
  } else if (op == holders::kUpdateOp) {
    if (p >= c || index.count() != c || !soundRecord<V>(b, end, r, m_maxRecordBytes, false)) {
      return false;
    }
    index.update(p, ValuePointer(reinterpret_cast<V*>(b + r)));
  }
  return true;
}

// Rebuilds counts, used bytes and the free list from what is live: the
// current snapshot, the snapshots of living holders, the records they
// name, and keep. Forgets dead holders. Leaves the marker set (the caller
// clears it). False when a live structure fails its checks: damage.
// O(live records + free blocks); allocates in this process only.
template <class K, class V, class M>
bool QRLCacheLogic<K, V, M>::collect(std::uint64_t keep) {
  using namespace cache_file;
  if (!m_holders) return false;
  cache_holders::Table& table = *m_holders;
  unsigned char* b = base();
  const StoragePtr current = currentStorage();
  const std::uint64_t end = load<std::uint64_t>(b, kEndField);
  if (!current || load<std::uint64_t>(b, kStartField) != kHeapStart ||
      load<std::uint64_t>(b, kHeadSizeField) != 1 || end <= kHeapStart || end % kUnit != 0 ||
      end > current->size()) {
    return false;
  }
  std::map<std::uint64_t, std::uint64_t> blocks;  // live payload -> block bytes
  std::map<std::uint64_t, std::int64_t> refs;     // payload -> the count it must hold
  std::set<std::uint64_t> snapshots;
  const auto addSnapshot = [&](std::uint64_t snap, bool sorted) {
    const std::uint64_t bytes = blockBytes(b, end, snap);
    if (bytes < kUnit + kSlotsOffset || blocks.count(snap) != 0) return false;
    const Index* index = reinterpret_cast<const Index*>(b + snap + kIndexOffset);
    if (!index->fits(bytes - kUnit - kIndexOffset) || (sorted && !index->isSorted())) return false;
    blocks[snap] = bytes;
    snapshots.insert(snap);
    refs[snap] = 0;
    const std::uint64_t count = index->count();
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t p = target(b, snap + kSlotsOffset + i * kSlotBytes + kSlotValueOffset);
      if (snapshots.count(p) != 0 || !soundRecord<V>(b, end, p, m_maxRecordBytes, false)) {
        return false;
      }
      blocks[p] = blockBytes(b, end, p);
      ++refs[p];
    }
    return true;
  };
  const std::uint64_t cur = target(b, kSnapshotField);
  if (!addSnapshot(cur, true)) return false;
  refs[cur] = 1;  // the header's reference
  for (std::uint64_t i = 0; i < cache_holders::kSlotCount; ++i) {
    std::uint64_t n = 0;
    if (!table.entriesOf(i, n)) continue;
    if (!table.alive(i)) {
      table.clear(i);  // its process is gone, and with it its lists
      continue;
    }
    for (std::uint64_t e = 0; e < n; ++e) {
      const std::uint64_t snap = table.entrySnapshot(i, e);
      const std::uint64_t holds = table.entryHolds(i, e);
      if (holds == 0) continue;
      if (holds > kMaxHolds || (snapshots.count(snap) == 0 && !addSnapshot(snap, false))) {
        return false;
      }
      refs[snap] += static_cast<std::int64_t>(holds);
    }
  }
  if (keep != 0 && blocks.count(keep) == 0) {
    const std::uint64_t bytes = blockBytes(b, end, keep);
    if (bytes == 0) return false;
    blocks[keep] = bytes;  // its count is its writer's
  }
  std::uint64_t at = kHeapStart;
  for (const auto& block : blocks) {
    if (block.first - kUnit < at) return false;  // live blocks overlap
    at = block.first - kUnit + block.second;
  }
  if (at > end) return false;

  for (const auto& ref : refs) {
    if (ref.second > kMaxHolds) return false;  // counts are 32 bits in the file
  }
  if (b[kMarkerField] == 0) setMarker(cache_file::kMarkerStep);
  for (const auto& ref : refs) {
    const std::int32_t count = static_cast<std::int32_t>(ref.second);
    if (load<std::int32_t>(b, ref.first) != count) store<std::int32_t>(b, ref.first, count);
  }
  // Every gap becomes one free block, linked in ascending order from the
  // sentinel (offset 0) and back to it.
  std::uint64_t used = kHeapStart, gap = kHeapStart, prev = 0;
  const auto addFree = [&](std::uint64_t from, std::uint64_t to) {
    store<std::uint64_t>(b, from + 8, (to - from) / kUnit);
    store<std::int64_t>(b, prev, static_cast<std::int64_t>(from - prev));
    prev = from;
  };
  for (const auto& block : blocks) {
    const std::uint64_t head = block.first - kUnit;
    if (head > gap) addFree(gap, head);
    gap = head + block.second;
    used += block.second;
  }
  if (end > gap) addFree(gap, end);
  store<std::int64_t>(b, prev, static_cast<std::int64_t>(0 - prev));
  store<std::uint64_t>(b, kUsedField, used);
  // keep is counted by its change when that succeeds.
  table.put(cache_holders::kLiveField, keep == 0 ? used : used - blocks[keep]);
  return QRLSharedMemoryManager::at(b)->checkHeap();
}

// The live bytes of the last reclaim, kept up to date by each change: what
// a change adds to the current snapshot and its records, less what it
// takes out of them (a release, what it frees).
template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::adjustLive(std::uint64_t added, std::uint64_t taken) noexcept {
  const std::uint64_t live = m_holders->get(cache_holders::kLiveField) + added;
  m_holders->put(cache_holders::kLiveField, live > taken ? live - taken : 0);
}

// The bytes freed since used bytes were usedBefore (freeing only lowers them).
template <class K, class V, class M>
std::uint64_t QRLCacheLogic<K, V, M>::freedSince(std::uint64_t usedBefore) const noexcept {
  const std::uint64_t used = cache_file::load<std::uint64_t>(base(), cache_file::kUsedField);
  return usedBefore > used ? usedBefore - used : 0;
}

// A reclaim when used bytes grew kReclaimSlack past the live bytes: what
// dead holders kept goes back long before the file is full.
template <class K, class V, class M>
bool QRLCacheLogic<K, V, M>::reclaimIfDue() {
  using namespace cache_file;
  const std::uint64_t used = load<std::uint64_t>(base(), kUsedField);
  const std::uint64_t live = m_holders->get(cache_holders::kLiveField);
  if (used <= live || used - live <= kReclaimSlack) return true;
  if (!collect(0)) return false;
  setMarker(0);
  return true;
}

// Writes the journal of an index change, then sets the marker that says
// it is there.
template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::beginIndexChange(std::uint64_t op, std::uint64_t snapshot,
                                              std::uint64_t position, const Index& index,
                                              std::uint64_t record, const K* key,
                                              std::uint64_t progress) {
  namespace holders = cache_holders;
  static_assert(sizeof(K) <= 16, "the journal holds a key of 16 bytes");
  holders::Table& j = *m_holders;
  j.put(holders::kJournalOp, op);
  j.put(holders::kJournalSnapshot, snapshot);
  j.put(holders::kJournalPosition, position);
  j.put(holders::kJournalCount, index.count());
  j.put(holders::kJournalSpare, index.spare());
  j.put(holders::kJournalRecord, record);
  j.put(holders::kJournalProgress, progress);
  if (key != nullptr)
    std::memcpy(j.base() + holders::kJournalKey, static_cast<const void*>(key), sizeof *key);
  setMarker(cache_file::kMarkerIndex);
}

// An insert of (key, record) at slot p of an index of c records and
// spare slots, from slot `from` on (c for a new change): each slot above
// p is written from the one below it, from the end down, then slot p; the
// journal names each slot before it is written, so the change can be
// taken up again at the named slot.
template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::insertSteps(Index& index, std::uint64_t p, std::uint64_t c,
                                         std::uint64_t spare, const K& key, std::uint64_t record,
                                         std::uint64_t from) {
  using cache_file::orderForKill;
  cache_holders::Table& j = *m_holders;
  unsigned char* const progress = j.base() + cache_holders::kJournalProgress;
  if (from != cache_holders::kSlotsDone) {
    const std::uint64_t half = p + (from - p) / 2;
    for (std::uint64_t i = from; i > p; --i) {
      std::memcpy(progress, &i, sizeof i);
      orderForKill();
      index.copySlotTo(i - 1, i);
      orderForKill();
      if (i == half) cache_seam::stopPoint(cache_seam::kInIndexShift);
    }
    j.put(cache_holders::kJournalProgress, p);
    orderForKill();
    index.writeSlotAt(p, key, ValuePointer(reinterpret_cast<V*>(base() + record)));
    orderForKill();
    j.put(cache_holders::kJournalProgress, cache_holders::kSlotsDone);
    orderForKill();
  }
  index.setHead(c + 1, spare - 1);
}

// A remove of slot p of an index of c records, from slot `from` on (p
// for a new change): each slot from p up is written from the one above.
template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::removeSteps(Index& index, std::uint64_t, std::uint64_t c,
                                         std::uint64_t spare, std::uint64_t from) {
  using cache_file::orderForKill;
  cache_holders::Table& j = *m_holders;
  unsigned char* const progress = j.base() + cache_holders::kJournalProgress;
  if (from != cache_holders::kSlotsDone) {
    const std::uint64_t half = from + (c - from) / 2;
    for (std::uint64_t i = from; i + 1 < c; ++i) {
      std::memcpy(progress, &i, sizeof i);
      orderForKill();
      index.copySlotTo(i + 1, i);
      orderForKill();
      if (i == half) cache_seam::stopPoint(cache_seam::kInIndexShift);
    }
    j.put(cache_holders::kJournalProgress, cache_holders::kSlotsDone);
    orderForKill();
  }
  index.setHead(c - 1, spare + 1);
}

// ------------------------------------------------------------- snapshots

// The current snapshot's payload offset with its block, index and count
// checked, and its record count; 0 when the file is damaged there.
template <class K, class V, class M>
std::uint64_t QRLCacheLogic<K, V, M>::currentSnapshot(std::uint64_t& count) {
  using namespace cache_file;
  const unsigned char* b = base();
  const std::uint64_t end = load<std::uint64_t>(b, kEndField);
  const std::uint64_t snap = target(b, kSnapshotField);
  const std::uint64_t bytes = blockBytes(b, end, snap);
  if (bytes < kUnit + kSlotsOffset) return 0;
  const Index* index = reinterpret_cast<const Index*>(b + snap + kIndexOffset);
  if (!index->fits(bytes - kUnit - kIndexOffset)) return 0;
  if (load<std::int32_t>(b, snap) < 1) return 0;
  count = index->count();
  return snap;
}

// The record a slot's pointer (at offset `at`) names, checked; 0 if unsound.
template <class K, class V, class M>
std::uint64_t QRLCacheLogic<K, V, M>::checkedRecord(std::uint64_t at) const {
  using namespace cache_file;
  const unsigned char* b = base();
  const std::uint64_t end = load<std::uint64_t>(b, kEndField);
  const std::uint64_t p = target(b, at);
  return soundRecord<V>(b, end, p, m_maxRecordBytes, true) ? p : 0;
}

template <class K, class V, class M>
std::uint64_t QRLCacheLogic<K, V, M>::acquireSnapshot(StoragePtr& storage, std::uint64_t& count) {
  using namespace cache_file;
  if (m_openLists.load(std::memory_order_relaxed) >= m_maxOpenLists) return 0;
  const std::uint64_t snap = currentSnapshot(count);
  if (snap == 0) {
    damaged(kDamageLine, kSnapshotField);
    return 0;
  }
  // A holder the table does not know could lose its snapshot to a reclaim.
  if (!m_holders || !m_holders->addHold(snap)) return 0;
  store<std::int32_t>(base(), snap, load<std::int32_t>(base(), snap) + 1);
  m_openLists.fetch_add(1, std::memory_order_relaxed);
  storage = currentStorage();
  return snap;
}

template <class K, class V, class M>
void QRLCacheLogic<K, V, M>::releaseSnapshot(std::uint64_t snap, StoragePtr& storage) {
  using namespace cache_file;
  StoragePtr current = currentStorage();
  // Positions are offsets, the same in every mapping of one file; a list
  // of a file this object no longer maps has nothing to release here.
  if (!current || !storage || current->fileSerial() != storage->fileSerial()) {
    storage.reset();
    return;
  }
  unsigned char* b = base();
  const std::uint64_t end = load<std::uint64_t>(b, kEndField);
  const std::uint64_t bytes = blockBytes(b, end, snap);
  const Index* index = reinterpret_cast<const Index*>(b + snap + kIndexOffset);
  const std::int32_t rc = bytes >= kUnit + kSlotsOffset ? load<std::int32_t>(b, snap) : 0;
  if (rc < 1 || !index->fits(bytes - kUnit - kIndexOffset)) {
    damaged(kDamageLine, snap);
    storage.reset();
    return;
  }
  m_holders->dropHold(snap);
  store<std::int32_t>(b, snap, rc - 1);
  cache_seam::stopPoint(cache_seam::kInSnapshotRelease);
  const std::uint64_t usedBefore = load<std::uint64_t>(b, kUsedField);
  if (rc - 1 <= 0) {
    if (!dropSnapshotRecords(snap)) {
      damaged(kDamageLine, snap);
    } else {
      adjustLive(0, usedBefore - load<std::uint64_t>(base(), kUsedField));
    }
  }
  storage.reset();
}

// A snapshot nobody refers to any more: one count less on each record it
// names, then its block goes. False on damage.
template <class K, class V, class M>
bool QRLCacheLogic<K, V, M>::dropSnapshotRecords(std::uint64_t snap) {
  using namespace cache_file;
  const std::uint64_t count = reinterpret_cast<const Index*>(base() + snap + kIndexOffset)->count();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t rec =
        checkedRecord(snap + kSlotsOffset + i * kSlotBytes + kSlotValueOffset);
    if (rec == 0 || !dropRecord(rec)) return false;
  }
  return freeBlock(snap);
}

template <class K, class V, class M>
bool QRLCacheLogic<K, V, M>::freeBlock(std::uint64_t payload) {
  setMarker(cache_file::kMarkerStep);
  QRLSharedMemoryManager::pointer_type<char> p(reinterpret_cast<char*>(base() + payload));
  const int r = QRLSharedMemoryManager::at(base())->deallocate(p);
  setMarker(0);
  return r == 0;
}

// One count less on a checked record; its block is freed at 0.
template <class K, class V, class M>
bool QRLCacheLogic<K, V, M>::dropRecord(std::uint64_t rec) {
  using namespace cache_file;
  const std::int32_t rc = load<std::int32_t>(base(), rec);
  if (rc < 1) return false;
  store<std::int32_t>(base(), rec, rc - 1);
  return rc - 1 > 0 || freeBlock(rec);
}

template <class K, class V, class M>
std::uint64_t QRLCacheLogic<K, V, M>::allocateGrowing(std::uint64_t n, bool& damage,
                                                      std::uint64_t keep) {
  using namespace cache_file;
  bool reclaimed = false;
  for (;;) {
    setMarker(cache_file::kMarkerStep);
    QRLSharedMemoryManager::pointer_type<char> p =
        QRLSharedMemoryManager::at(base())->template allocate<char>(n);
    setMarker(0);
    if (p) return static_cast<std::uint64_t>(reinterpret_cast<unsigned char*>(p.get()) - base());
    if (!QRLSharedMemoryManager::at(base())->checkHeap()) {
      damage = true;
      return 0;
    }
    if (!reclaimed) {
      // Before the file grows, what dead processes kept goes back.
      reclaimed = true;
      if (!collect(keep)) {
        damage = true;
        return 0;
      }
      setMarker(0);
      continue;
    }
    StoragePtr current = currentStorage();
    const std::uint64_t size = current->size();
    const std::uint64_t page = M::pageSize();
    if (n > m_maxFileBytes / 5) return 0;
    const std::uint64_t increment = size / 5 < 5 * n ? 5 * n : size / 5;
    if (increment > m_maxFileBytes || size > m_maxFileBytes - increment) return 0;
    const std::uint64_t wanted = size + increment;
    const std::uint64_t newSize = (wanted + page - 1) / page * page;
    if (newSize > m_maxFileBytes) return 0;
    current->mapRegion(newSize, nullptr);  // maps already: only flushes it
    StoragePtr next(new (std::nothrow) Storage(m_id));
    if (!next) return 0;
    unsigned char* b = next->mapRegion(newSize, current.get());
    if (b == nullptr) return 0;
    cache_seam::stopPoint(cache_seam::kAfterFileExtended);
    {
      std::lock_guard<std::mutex> guard(m_fieldsMutex);
      m_storage = next;
      m_header.store(b, std::memory_order_relaxed);
    }
    setMarker(cache_file::kMarkerStep);
    const int r = QRLSharedMemoryManager::at(b)->resize(newSize);
    setMarker(0);
    if (r != 0) {
      damage = true;
      return 0;
    }
  }
}

template <class K, class V, class M>
std::uint64_t QRLCacheLogic<K, V, M>::getWritableSnapshot(eSnapshotHint hint, bool& damage,
                                                          std::uint64_t keep) {
  using namespace cache_file;
  std::uint64_t count = 0;
  std::uint64_t cur = currentSnapshot(count);
  if (cur == 0) {
    damage = true;
    return 0;
  }
  const std::int32_t rc = load<std::int32_t>(base(), cur);
  const Index* curIndex = reinterpret_cast<const Index*>(base() + cur + kIndexOffset);
  const bool held = rc > 1;
  if (!held && (hint != eForInsert || curIndex->spare() > 0)) return cur;

  // A copy for a holder gets room for the one record asked for. A full
  // index nobody holds doubles, so that inserts without readers work in
  // place and copy the index only log n times (the first move is still to
  // 2 slots, 68 bytes).
  std::uint64_t slots = hint == eForInsert ? count + 1 : count;
  if (!held && count > 1) slots = count * 2;
  std::uint64_t size = kSlotsOffset + kSlotBytes * slots;
  std::uint64_t fresh = allocateGrowing(size, damage, keep);
  if (fresh == 0 && !damage && slots > count + 1) {
    // Near max file bytes: the one slot needed may still fit.
    size = kSlotsOffset + kSlotBytes * (count + 1);
    fresh = allocateGrowing(size, damage, keep);
  }
  if (fresh == 0) return 0;
  // The growth may have moved the mapping; offsets stay.
  cur = currentSnapshot(count);
  if (cur == 0) {
    damage = true;
    return 0;
  }
  unsigned char* b = base();
  // A reclaim in the allocation may have dropped dead holders' counts.
  const std::int32_t rcNow = load<std::int32_t>(b, cur);
  curIndex = reinterpret_cast<const Index*>(b + cur + kIndexOffset);
  Index* index = new (b + fresh + kIndexOffset) Index(*curIndex);
  index->setCapacity(size - kIndexOffset);
  if (held) {
    // Both snapshots now hold every record. The records lie scattered over
    // the file, so each is fetched some records ahead and the misses
    // overlap; every record gets the checks of checkedRecord.
    const std::uint64_t end = load<std::uint64_t>(b, kEndField);
    const std::uint64_t first = fresh + kSlotsOffset + kSlotValueOffset;
    for (std::uint64_t i = 0; i < count && i < kFetchAhead; ++i) {
      prefetchRecord(b, end, target(b, first + i * kSlotBytes));
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      if (i + kFetchAhead < count) {
        prefetchRecord(b, end, target(b, first + (i + kFetchAhead) * kSlotBytes));
      }
      const std::uint64_t rec = target(b, first + i * kSlotBytes);
      if (!soundRecord<V>(b, end, rec, m_maxRecordBytes, false)) {
        damage = true;
        return 0;
      }
      const std::int32_t holds = load<std::int32_t>(b, rec);
      if (holds < 1) {
        damage = true;
        return 0;
      }
      store<std::int32_t>(b, rec, holds + 1);
    }
    store<std::int32_t>(b, fresh, 1);
  } else {
    store<std::int32_t>(b, fresh, rcNow);
  }
  setMarker(cache_file::kMarkerStep);
  point(b, kSnapshotField, fresh);
  setMarker(0);
  const std::uint64_t usedBefore = load<std::uint64_t>(b, kUsedField);
  if (held) {
    // Loses the header's reference; its holders release it (none may be
    // left after the reclaim).
    store<std::int32_t>(b, cur, rcNow - 1);
    if (rcNow - 1 <= 0 && !dropSnapshotRecords(cur)) {
      damage = true;
      return 0;
    }
  } else if (!freeBlock(cur)) {
    damage = true;
    return 0;
  }
  // A snapshot still held stays live until its last holder releases it
  // (the release takes what it frees off), so only what went here is taken.
  adjustLive(blockBytes(b, load<std::uint64_t>(b, kEndField), fresh), freedSince(usedBefore));
  return fresh;
}

// ---------------------------------------------------------- operations

template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::insertImage(const K& key, const void* buffer, std::uint64_t length) {
  using namespace cache_file;
  if (base() == nullptr) return -7;
  ScopedLock lock(*this);
  if (!lock.isLocked()) return lock.result();
  std::uint64_t count = 0;
  const std::uint64_t cur = currentSnapshot(count);
  if (cur == 0) {
    damaged(kDamageLine, kSnapshotField);
    return -10;
  }
  std::uint64_t i = 0;
  if (reinterpret_cast<const Index*>(base() + cur + kIndexOffset)->findIndex(key, i)) return -5;
  if (buffer == nullptr || V::checkImage(buffer, length) != 0) return -10;
  if (length > m_maxRecordBytes) return -3;
  if (!reclaimIfDue()) {
    damaged(kDamageLine, kUsedField);
    return -10;
  }
  const StoragePtr keep = currentStorage();  // the source's bytes may lie in this mapping
  // The record's block first: when the index then finds no room, the
  // block goes back and the file holds what it held.
  bool damage = false;
  const std::uint64_t r = allocateGrowing(length, damage);
  const std::uint64_t s = r == 0 ? 0 : getWritableSnapshot(eForInsert, damage, r);
  if (s == 0) {
    if (!damage && r != 0 && !freeBlock(r)) damage = true;
    if (damage) damaged(kDamageLine, r);
    return -10;
  }
  unsigned char* b = base();
  copyRecord(b, r, buffer, length);
  Index& index = *reinterpret_cast<Index*>(b + s + kIndexOffset);
  const std::uint64_t before = index.count(), spare = index.spare();
  if (spare == 0) {
    damaged(kDamageLine, s);
    return -10;
  }
  beginIndexChange(cache_holders::kInsertOp, s, i, index, r, &key, before);
  insertSteps(index, i, before, spare, key, r, before);
  cache_seam::stopPoint(cache_seam::kAfterIndexChange);
  setMarker(0);
  adjustLive(blockBytes(b, load<std::uint64_t>(b, kEndField), r), 0);
  return 0;
}

template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::updateImage(const K& key, const void* buffer, std::uint64_t length) {
  using namespace cache_file;
  if (base() == nullptr) return -7;
  ScopedLock lock(*this);
  if (!lock.isLocked()) return lock.result();
  std::uint64_t count = 0;
  const std::uint64_t cur = currentSnapshot(count);
  if (cur == 0) {
    damaged(kDamageLine, kSnapshotField);
    return -10;
  }
  std::uint64_t i = 0;
  if (!reinterpret_cast<const Index*>(base() + cur + kIndexOffset)->findIndex(key, i)) return -6;
  if (buffer == nullptr || V::checkImage(buffer, length) != 0) return -10;
  if (length > m_maxRecordBytes) return -3;
  if (!reclaimIfDue()) {
    damaged(kDamageLine, kUsedField);
    return -10;
  }
  const StoragePtr keep = currentStorage();
  bool damage = false;
  const std::uint64_t r = allocateGrowing(length, damage);
  const std::uint64_t s = r == 0 ? 0 : getWritableSnapshot(eForUpdate, damage, r);
  const std::uint64_t old =
      s == 0 ? 0 : checkedRecord(s + kSlotsOffset + i * kSlotBytes + kSlotValueOffset);
  if (s != 0 && old == 0) damage = true;
  if (old == 0) {
    if (!damage && r != 0 && !freeBlock(r)) damage = true;
    if (damage) damaged(kDamageLine, r);
    return -10;
  }
  unsigned char* b = base();
  copyRecord(b, r, buffer, length);
  // The slot moves to the new record before the old one may be freed, so
  // an interrupted update never leaves a slot naming a freed block.
  Index& index = *reinterpret_cast<Index*>(b + s + kIndexOffset);
  beginIndexChange(cache_holders::kUpdateOp, s, i, index, r, nullptr, 0);
  index.update(i, ValuePointer(reinterpret_cast<V*>(b + r)));
  cache_seam::stopPoint(cache_seam::kAfterIndexChange);
  setMarker(0);
  const std::uint64_t usedBefore = load<std::uint64_t>(b, kUsedField);
  if (!dropRecord(old)) {
    damaged(kDamageLine, old);
    return -10;
  }
  // The old record stays live while a held snapshot names it.
  adjustLive(blockBytes(b, load<std::uint64_t>(b, kEndField), r), freedSince(usedBefore));
  return 0;
}

template <class K, class V, class M>
int QRLCacheLogic<K, V, M>::remove(const K& key) {
  using namespace cache_file;
  if (base() == nullptr) return -7;
  ScopedLock lock(*this);
  if (!lock.isLocked()) return lock.result();
  std::uint64_t count = 0;
  const std::uint64_t cur = currentSnapshot(count);
  if (cur == 0) {
    damaged(kDamageLine, kSnapshotField);
    return -10;
  }
  std::uint64_t i = 0;
  if (!reinterpret_cast<const Index*>(base() + cur + kIndexOffset)->findIndex(key, i)) return -6;
  if (!reclaimIfDue()) {
    damaged(kDamageLine, kUsedField);
    return -10;
  }
  bool damage = false;
  const std::uint64_t s = getWritableSnapshot(eForRemove, damage);
  const std::uint64_t old =
      s == 0 ? 0 : checkedRecord(s + kSlotsOffset + i * kSlotBytes + kSlotValueOffset);
  if (old == 0) {
    if (damage || s != 0) damaged(kDamageLine, s);
    return -10;
  }
  Index& index = *reinterpret_cast<Index*>(base() + s + kIndexOffset);
  beginIndexChange(cache_holders::kRemoveOp, s, i, index, 0, nullptr, i);
  removeSteps(index, i, index.count(), index.spare(), i);
  cache_seam::stopPoint(cache_seam::kAfterIndexChange);
  setMarker(0);
  const std::uint64_t usedBefore = load<std::uint64_t>(base(), kUsedField);
  if (!dropRecord(old)) {
    damaged(kDamageLine, old);
    return -10;
  }
  adjustLive(0, freedSince(usedBefore));
  return 0;
}

template <class K, class V, class M>
boost::shared_ptr<V> QRLCacheLogic<K, V, M>::getCopy(const K& key) {
  using namespace cache_file;
  boost::shared_ptr<V> result;
  if (base() == nullptr) return result;
  ScopedLock lock(*this);
  if (!lock.isLocked()) return result;
  std::uint64_t count = 0;
  const std::uint64_t cur = currentSnapshot(count);
  if (cur == 0) {
    damaged(kDamageLine, kSnapshotField);
    return result;
  }
  std::uint64_t i = 0;
  if (!reinterpret_cast<const Index*>(base() + cur + kIndexOffset)->findIndex(key, i)) {
    return result;
  }
  const std::uint64_t rec = checkedRecord(cur + kSlotsOffset + i * kSlotBytes + kSlotValueOffset);
  if (rec == 0) {
    damaged(kDamageLine, cur);
    return result;
  }
  const std::uint64_t length = reinterpret_cast<const V*>(base() + rec)->length();
  void* copy = std::calloc(1, length);
  if (copy == nullptr) return result;
  std::memcpy(copy, base() + rec, length);
  try {
    result.reset(static_cast<V*>(copy), QRLCachedItem::deleter_free());
  } catch (...) {
    // shared_ptr frees through the deleter when it cannot own.
  }
  return result;
}

template <class K, class V, class M>
const typename QRLCacheLogic<K, V, M>::ValuesListPtr QRLCacheLogic<K, V, M>::getList() {
  ValuesListPtr list;
  if (base() == nullptr) return list;
  list.reset(new (std::nothrow) ValuesList(boost::intrusive_ptr<QRLCacheLogic>(this)));
  if (list && !list->holdsSnapshot()) list.reset();
  return list;
}

template <class K, class V, class M>
std::uint64_t QRLCacheLogic<K, V, M>::getAchiveableSize() {
  using namespace cache_file;
  if (base() == nullptr) return 0;
  ScopedLock lock(*this);
  if (!lock.isLocked()) return 0;
  std::uint64_t count = 0;
  const std::uint64_t cur = currentSnapshot(count);
  if (cur == 0) {
    damaged(kDamageLine, kSnapshotField);
    return 0;
  }
  const unsigned char* b = base();
  const std::uint64_t end = load<std::uint64_t>(b, kEndField);
  std::uint64_t total = kHeapStart + blockBytes(b, end, cur);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t rec = checkedRecord(cur + kSlotsOffset + i * kSlotBytes + kSlotValueOffset);
    if (rec == 0) {
      damaged(kDamageLine, cur);
      return 0;
    }
    total += blockBytes(b, end, rec);
  }
  return total;
}

template <class K, class V, class M>
std::uint64_t QRLCacheLogic<K, V, M>::getTotalAllocatedSize() const noexcept {
  StoragePtr storage;
  {
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    storage = m_storage;
  }
  if (!storage || storage->base() == nullptr) return 0;
  // No lock: a file cut short under the mapping gives 0, not a fault.
  if (storage->file().getFileSize() < cache_file::kUsedField + 8) return 0;
  const std::uint64_t* used =
      reinterpret_cast<const std::uint64_t*>(storage->base() + cache_file::kUsedField);
  return __atomic_load_n(used, __ATOMIC_RELAXED);
}

// ------------------------------------------------------------ ValuesList

template <class K, class V, class M>
QRLCacheLogic<K, V, M>::ValuesList::ValuesList(const boost::intrusive_ptr<QRLCacheLogic>& cache)
    : m_cache(cache) {
  if (!m_cache) return;
  ScopedLock lock(*m_cache);
  if (!lock.isLocked()) return;
  std::uint64_t count = 0;
  const std::uint64_t snap = m_cache->acquireSnapshot(m_storage, count);
  if (snap == 0 || !m_storage) return;
  m_snapshot = snap;
  m_count = count;
  const std::uint64_t end =
      cache_file::load<std::uint64_t>(m_storage->base(), cache_file::kEndField);
  m_limit = end < m_storage->size() ? end : m_storage->size();
}

template <class K, class V, class M>
QRLCacheLogic<K, V, M>::ValuesList::~ValuesList() {
  if (m_snapshot == 0) return;
  ScopedLock lock(*m_cache);
  if (!lock.isLocked()) return;  // stays counted: a bounded leak
  m_cache->m_openLists.fetch_sub(1, std::memory_order_relaxed);
  m_cache->releaseSnapshot(m_snapshot, m_storage);
}

template <class K, class V, class M>
const typename QRLCacheLogic<K, V, M>::ValuesList::record_t*
QRLCacheLogic<K, V, M>::ValuesList::begin() const noexcept {
  if (m_snapshot == 0) return nullptr;
  return reinterpret_cast<const record_t*>(m_storage->base() + m_snapshot +
                                           cache_file::kSlotsOffset);
}

template <class K, class V, class M>
const typename QRLCacheLogic<K, V, M>::ValuesList::record_t*
QRLCacheLogic<K, V, M>::ValuesList::end() const noexcept {
  if (m_snapshot == 0) return nullptr;
  return begin() + m_count;
}

template <class K, class V, class M>
const V* QRLCacheLogic<K, V, M>::ValuesList::getRecord(const record_t* slot) const noexcept {
  using namespace cache_file;
  if (m_snapshot == 0 || slot < begin() || slot >= end()) return nullptr;
  const unsigned char* b = m_storage->base();
  const std::uint64_t at =
      static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(slot) - b) +
      kSlotValueOffset;
  const std::uint64_t p = target(b, at);
  if (!soundRecord<V>(b, m_limit, p, m_cache->m_maxRecordBytes, false)) return nullptr;
  return reinterpret_cast<const V*>(b + p);
}

template <class K, class V, class M>
const V* QRLCacheLogic<K, V, M>::ValuesList::find(const K& key) const noexcept {
  // Lower bound by halving over the count checked when the snapshot was
  // acquired: a damaged count in the mapping cannot lead the walk out.
  const record_t* first = begin();
  std::uint64_t n = m_count;
  while (n > 0) {
    const std::uint64_t half = n / 2;
    if (first[half].key() < key) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  if (first == end() || key < first->key()) return nullptr;
  return getRecord(first);
}

}  // namespace QRL
