#pragma once
// The cache of environment records that the agent's processes share through
// one memory-mapped file: the file's header and heap, one process's view of
// it, the lock that excludes every other process, growth, copy-on-write
// snapshots that readers hold without the lock, and the record operations.
//
// The file is input: another process may have died in the middle of a
// change, removed or replaced it, or damaged it. A process killed at any
// moment costs only the change it was making: the next locker finishes or
// drops that change and gives back what the dead process held (its lists'
// snapshots, blocks it had taken), in the same file. The holders are known
// from a table beside the file ("<path>-holders", see QRLCacheHolders.h).
// Every pointer and length read from the file is checked before it is
// followed; a file found damaged in a way no process of the cache leaves
// (changed bytes, a file cut short, another's file) is marked invalid
// (other processes then set up a new one), this object drops its mapping,
// and the call fails with a result code. Nothing read from the file ends
// the process.
//
// Result codes (0 is success):
//   -1  the environment's id is not valid (the environment facade)
//   -2  the file could not be mapped (also: a file refused as untrusted)
//   -3  the record image is longer than max record bytes
//   -5  the key is already present           -6  the key is not present
//   -7  no mapping (not opened, after reinit, or after a failed call
//       dropped it)
//   -8  the file holds no current snapshot
//   -9  the lock was not taken (timeout, a process other than the one
//       that opened the object, or the file was retired, removed or
//       replaced: open the cache anew)
//   -10 no memory (file at max file bytes, growth or remap failed), a bad
//       value image, or damage found inside a change
//   -11 header size is not 77   -12 signature is wrong   -13 key size is
//       not 16   -14 the file is invalid or damaged   -15 another layout
//   -16 another value size
//
// Thread safety: the operations of one object may be called from several
// threads at once (the file lock serialises them with each other and with
// other processes); createInstance, reinit and the destructor need the
// object to themselves. A list may be read by several threads at once.

#include <QRLCore/QRLCachedItem.h>
#include <QRLCore/QRLFlatSortedArray.h>
#include <QRLCore/QRLMemoryMappedFile.h>
#include <QRLCore/QRLSharedMemoryManager.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLHelpers.h>

#include <atomic>
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace QRL {

namespace cache_holders {
class Table;
}

// The signature at offset 49 of a cache file (bytes 03 FE CE CA); frozen.
#define QRL_CACHE_FILE_SIGNATURE 0xCACEFE03

// The memory of the cache is a file mapped shared between processes.
class QRLFC_EXPORT QRLMappedMemoryManager {
 public:
  // One mapping of the cache file, never changed once made: a process
  // switches to a new Storage when the file grew, and old ones live on
  // while somebody (a list) holds them. Every Storage of one cache object
  // is remapped from the first, so they share one open file and one lock.
  class QRLFC_EXPORT Storage {
   public:
    explicit Storage(const std::string& path);
    virtual ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Maps size bytes: the path (no hint) or the hint's file. Up to 100
    // attempts, yielding between them. An object that already maps only
    // flushes and gives null. The base address, or null.
    unsigned char* mapRegion(std::uint64_t size, const Storage* hint);

    unsigned char* base() const noexcept { return static_cast<unsigned char*>(m_file.getMemory()); }
    std::uint64_t size() const noexcept { return m_file.getSize(); }
    const std::string& path() const noexcept { return m_path; }
    // The same for every Storage remapped from one first mapping.
    std::uint64_t fileSerial() const noexcept { return m_serial; }

    QRLMemoryMappedFile& file() noexcept { return m_file; }
    const QRLMemoryMappedFile& file() const noexcept { return m_file; }

   private:
    QRLMemoryMappedFile m_file;
    std::string m_path;
    std::uint64_t m_serial = 0;
  };

  // The page size the file grows by; never 0.
  static std::uint64_t pageSize() noexcept;
};

template <class Key, class Value, class MemoryManager>
class QRLFC_EXPORT QRLCacheLogic : public virtual QRLRefCounter {
 public:
  class Storage : public QRLRefCounter, public MemoryManager::Storage {
   public:
    explicit Storage(const std::string& path) : MemoryManager::Storage(path) {}
    ~Storage() override;
  };
  typedef boost::intrusive_ptr<Storage> StoragePtr;
  typedef QRLSharedMemoryManager::pointer_type<Value> ValuePointer;
  typedef QRLFlatSortedArray<Key, ValuePointer> Index;

  // A snapshot block's payload: its count (the header's reference plus
  // one per holder) and the index. 44 bytes for one slot.
  struct Snapshot : public QRLCachedItemRefCounterBase<int> {
    Index index;
  };

  enum eSnapshotHint { eForInsert = 0, eForUpdate = 1, eForRemove = 2 };

  // Holds the lock of the cache file while it lives (when isLocked).
  class ScopedLock {
   public:
    explicit ScopedLock(QRLCacheLogic& cache);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    bool isLocked() const noexcept { return m_result == 0; }
    int result() const noexcept { return m_result; }

   private:
    boost::intrusive_ptr<QRLCacheLogic> m_cache;
    StoragePtr m_storage;
    int m_result;
  };

  // A snapshot held for reading without the lock: its slots, records and
  // mapping stay exactly as they were while the list lives, whatever other
  // processes do. Pointers taken from it are valid only that long.
  class ValuesList : public virtual QRLRefCounter {
   public:
    typedef typename Index::record_t record_t;

    explicit ValuesList(const boost::intrusive_ptr<QRLCacheLogic>& cache);
    ~ValuesList() override;

    // The held snapshot's slots; both null when none is held. No lock.
    const record_t* begin() const noexcept;
    const record_t* end() const noexcept;
    // The record with that key, or null (also for a record that fails its
    // checks). O(log n), no lock, no allocation.
    const Value* find(const Key& key) const noexcept;
    // The record a slot of this list names, checked; null when damaged.
    const Value* getRecord(const record_t* slot) const noexcept;
    std::uint64_t size() const noexcept { return m_count; }
    bool holdsSnapshot() const noexcept { return m_snapshot != 0; }

   private:
    boost::intrusive_ptr<QRLCacheLogic> m_cache;
    std::uint64_t m_snapshot = 0;  // offset of the held snapshot's payload; 0: none
    StoragePtr m_storage;
    std::uint64_t m_count = 0;  // the held index's count, checked when acquired
    std::uint64_t m_limit = 0;  // bytes of the mapping that the checks trust
  };
  typedef boost::intrusive_ptr<ValuesList> ValuesListPtr;

  // Makes and opens a cache; empty on failure. Without attachOnly a file
  // that a dead process left inside a change is repaired in place, what
  // dead processes kept is given back, and a damaged file (-8, -11 to -14)
  // is removed (only that file: one that another process already replaced
  // stays) and set up anew; a file of another layout (-15, -16) is left
  // alone. A lock not taken within its bound is no damage: empty at once,
  // with no second try, so the call waits at most one bound for a holder
  // that stopped. attachOnly never changes a byte of the file (a file left
  // inside a change is refused, -14, for the next locker to repair). Both
  // open the holder table beside the file (-2 when it cannot be trusted).
  // The flag is not used.
  static boost::intrusive_ptr<QRLCacheLogic> createInstance(const std::string& path,
                                                            bool attachOnly, bool flag,
                                                            std::uint64_t maxRecordBytes,
                                                            std::uint64_t maxOpenLists,
                                                            std::uint64_t maxFileBytes);

  // Drops the mapping; lists keep theirs. 0.
  int reinit();
  // Mapped and usable in this process (false in a forked child).
  bool isAccessible() const noexcept;
  const std::string& getID() const noexcept { return m_id; }

  // Stores a new record, the image the source gives: anything with
  // getBuffer(const void** buffer, std::uint64_t* length, const void* hint)
  // returning 0. The image is taken before the lock (the hint is null).
  // 0, -7, -9, -5, -10 (also for a source that gives no image, a null
  // buffer or fewer than 112 bytes), -3, in this order of checks.
  template <class Source>
  int insert(const Key& key, const Source& source) {
    const void* buffer = nullptr;
    std::uint64_t length = 0;
    const int got = source.getBuffer(&buffer, &length, nullptr);
    return insertImage(key, got == 0 ? buffer : nullptr, length);
  }
  // Replaces a stored record. 0, -7, -9, -6, -10, -3.
  template <class Source>
  int update(const Key& key, const Source& source) {
    const void* buffer = nullptr;
    std::uint64_t length = 0;
    const int got = source.getBuffer(&buffer, &length, nullptr);
    return updateImage(key, got == 0 ? buffer : nullptr, length);
  }
  // 0, -7, -9, -6, -10.
  int remove(const Key& key);
  // A private copy (freed with free through its deleter), or empty.
  boost::shared_ptr<Value> getCopy(const Key& key);
  // A list holding the current snapshot, or empty (no mapping, no lock,
  // max open lists of this object already open, or no room in the holder
  // table: 256 objects holding lists per file, 63 snapshots per object).
  const ValuesListPtr getList();
  // 80 + the blocks of the current snapshot and its records; 0 when the
  // lock is not taken.
  std::uint64_t getAchiveableSize();
  // The heap's used bytes; 0 without a mapping. No lock.
  std::uint64_t getTotalAllocatedSize() const noexcept;

 protected:
  // Takes the lock through storage (set to the current mapping) and checks
  // that the file is still the current, valid one: 0; -9 (not taken,
  // retired, replaced, or the grown file could not be mapped) or -10
  // (damage found), with nothing held.
  int lock(StoragePtr& storage);
  // Through the storage the lock was taken with.
  void unlock(StoragePtr& storage);

  QRLCacheLogic(const std::string& path, std::uint64_t maxRecordBytes, std::uint64_t maxOpenLists,
                std::uint64_t maxFileBytes);
  ~QRLCacheLogic() override;

  int initialize(bool flag, bool invalidateOnFailure);
  // The same; timedOut tells a lock not taken (-9 before any byte was
  // read: a slow or stopped holder, no damage) from a file refused under
  // the lock, so that an open waits one lock bound, not one per try.
  int initialize(bool flag, bool invalidateOnFailure, bool& timedOut);
  int unsafe_checkSize();
  bool isSnapshotMemoryAccessible(std::uint64_t, const StoragePtr&) const noexcept { return true; }

 private:
  friend class ValuesList;
  friend class ScopedLock;

  int insertImage(const Key& key, const void* buffer, std::uint64_t length);
  int updateImage(const Key& key, const void* buffer, std::uint64_t length);
  int openFile(bool invalidateOnFailure, StoragePtr& failed);
  int checkFile();
  int stale();
  void setUpHeader();
  int openHolders(const StoragePtr& storage);
  bool repair(unsigned char marker, std::uint64_t keep);
  bool collect(std::uint64_t keep);
  bool finishIndexChange();
  bool reclaimIfDue();
  void adjustLive(std::uint64_t added, std::uint64_t taken) noexcept;
  std::uint64_t freedSince(std::uint64_t usedBefore) const noexcept;
  void beginIndexChange(std::uint64_t op, std::uint64_t snapshot, std::uint64_t position,
                        const Index& index, std::uint64_t record, const Key* key,
                        std::uint64_t progress);
  void insertSteps(Index& index, std::uint64_t position, std::uint64_t count, std::uint64_t spare,
                   const Key& key, std::uint64_t record, std::uint64_t from);
  void removeSteps(Index& index, std::uint64_t position, std::uint64_t count, std::uint64_t spare,
                   std::uint64_t from);
  bool dropSnapshotRecords(std::uint64_t snapshot);
  std::uint64_t acquireSnapshot(StoragePtr& storage, std::uint64_t& count);
  void releaseSnapshot(std::uint64_t snapshot, StoragePtr& storage);
  std::uint64_t getWritableSnapshot(eSnapshotHint hint, bool& damage, std::uint64_t keep = 0);
  std::uint64_t allocateGrowing(std::uint64_t n, bool& damage, std::uint64_t keep = 0);
  bool freeBlock(std::uint64_t payload);
  bool dropRecord(std::uint64_t record);
  std::uint64_t currentSnapshot(std::uint64_t& count);
  std::uint64_t checkedRecord(std::uint64_t slotValueOffset) const;
  void damaged(int line, std::uint64_t offset);
  void dropMapping();
  StoragePtr currentStorage() const;
  unsigned char* base() const noexcept { return m_header.load(std::memory_order_relaxed); }
  void setMarker(unsigned char value) noexcept;

  std::atomic<unsigned char*> m_header{nullptr};
  StoragePtr m_storage;
  std::string m_id;
  bool m_protect = true;
  std::uint64_t m_maxRecordBytes;
  std::uint64_t m_maxOpenLists;
  std::atomic<std::uint64_t> m_openLists{0};
  std::uint64_t m_maxFileBytes;
  pid_t m_pid = 0;                   // the process that opened the mapping
  mutable std::mutex m_fieldsMutex;  // guards the m_storage handle itself
  // The holder table of the mapped file: set by openFile only, used under
  // the lock.
  std::shared_ptr<cache_holders::Table> m_holders;
};

}  // namespace QRL
