#pragma once
// The holder table of a cache file: a companion file beside it
// ("<cache path>-holders") in which every cache object that may hold
// snapshots has a slot, alive exactly while its open file description
// holds a lock on the slot's first byte (F_OFD_SETLK: the kernel drops the
// lock when the last descriptor of that description closes, so when the
// process dies). A slot lists the snapshots its object holds; a locker
// that knows every living holder can give back what dead ones held, and
// rebuild the heap after a holder died inside a change. The table also
// holds the journal of the index change in progress.
//
// The companion file is trusted like the cache file (a regular file of
// this user, not writable by group or others, one link, never a symbolic
// link) and paired with one cache file by its device and inode: a table
// paired with another file is stale (its cache file was removed) and is
// replaced, never reused. Everything here is called under the cache
// file's lock, except claiming a slot and the fork handler.
//
// A forked child closes the descriptions it inherited (a handler run at
// fork), so it never keeps its parent's slots alive.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace QRL {
namespace cache_holders {

// Layout of the companion file, little-endian; frozen once written.
constexpr std::uint64_t kMagicField = 0;    // u32 kMagic
constexpr std::uint64_t kVersionField = 4;  // u32 kVersion
constexpr std::uint64_t kDeviceField = 8;   // u64 st_dev of the paired cache file
constexpr std::uint64_t kInodeField = 16;   // u64 st_ino of the paired cache file
constexpr std::uint64_t kLiveField = 24;  // u64 live heap bytes: set by a reclaim, kept by changes
constexpr std::uint64_t kJournalField = 64;  // the journal, below
constexpr std::uint64_t kSlotsField = 4096;  // the first slot
constexpr std::uint64_t kSlotBytes = 1024;   // one slot
constexpr std::uint64_t kSlotCount = 256;    // holders at once per cache file
constexpr std::uint64_t kFileBytes = kSlotsField + kSlotCount * kSlotBytes;
constexpr std::uint32_t kMagic = 0x484C5251;  // "QRLH"
constexpr std::uint32_t kVersion = 1;

// A slot: the owner's pid (for a reader of the file; liveness is the
// lock), the number of entries in use, then the entries, each a held
// snapshot's payload offset and how many lists of the owner hold it.
constexpr std::uint64_t kSlotPidField = 0;      // u64
constexpr std::uint64_t kSlotEntriesField = 8;  // u64 entries in use, packed from the first
constexpr std::uint64_t kSlotFirstEntry = 16;
constexpr std::uint64_t kEntryBytes = 16;  // u64 snapshot, u64 holds
constexpr std::uint64_t kEntriesPerSlot = (kSlotBytes - kSlotFirstEntry) / kEntryBytes;  // 63

// The journal: what the index change in progress is, written whole before
// the cache file's marker says so (marker kIndexStep), so a locker that
// finds the marker can finish the change from the progress field.
constexpr std::uint64_t kJournalOp = kJournalField + 0;  // u64 kInsertOp, kRemoveOp, kUpdateOp
constexpr std::uint64_t kJournalSnapshot = kJournalField + 8;  // u64 the changed snapshot's payload
constexpr std::uint64_t kJournalPosition =
    kJournalField + 16;                                       // u64 the slot inserted, removed, set
constexpr std::uint64_t kJournalCount = kJournalField + 24;   // u64 the index's count before
constexpr std::uint64_t kJournalSpare = kJournalField + 32;   // u64 the index's spare before
constexpr std::uint64_t kJournalRecord = kJournalField + 40;  // u64 the record payload set
constexpr std::uint64_t kJournalProgress = kJournalField + 48;  // u64 the slot being written
constexpr std::uint64_t kJournalKey = kJournalField + 56;       // 16 bytes: the key inserted
constexpr std::uint64_t kInsertOp = 1;
constexpr std::uint64_t kRemoveOp = 2;
constexpr std::uint64_t kUpdateOp = 3;
// Progress once every slot is written and only the index's head is left.
constexpr std::uint64_t kSlotsDone = ~std::uint64_t(0);

static_assert(kJournalKey + 16 <= kSlotsField, "the journal lies before the slots");

class QRLFC_EXPORT Table {
 public:
  Table() = default;
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Under the cache file's lock: opens the table beside cachePath for the
  // cache file (device, inode), making a new one where none is or the one
  // there is paired with another file or is no table, and claims a free
  // slot (cleared). 0; -2 when the companion file cannot be trusted,
  // made or mapped (nothing of a planted file is changed). Having no
  // free slot is no failure: hasSlot() then says false.
  int open(const std::string& cachePath, std::uint64_t device, std::uint64_t inode);

  unsigned char* base() const noexcept { return m_base; }
  bool hasSlot() const noexcept { return m_slot >= 0; }

  // This object's holds. addHold is false when the slot is missing or full.
  bool addHold(std::uint64_t snapshot) noexcept;
  void dropHold(std::uint64_t snapshot) noexcept;

  // Slot i (below kSlotCount) has entries and its owner lives: this
  // object's own slot, or one whose lock another description holds.
  bool entriesOf(std::uint64_t i, std::uint64_t& entries) const noexcept;
  bool alive(std::uint64_t i) const noexcept;
  // Empties slot i, whose owner is dead.
  void clear(std::uint64_t i) noexcept;
  std::uint64_t entrySnapshot(std::uint64_t i, std::uint64_t e) const noexcept;
  std::uint64_t entryHolds(std::uint64_t i, std::uint64_t e) const noexcept;

  // Inline: the index steps store their progress once per slot.
  std::uint64_t get(std::uint64_t offset) const noexcept {
    std::uint64_t v;
    std::memcpy(&v, m_base + offset, sizeof v);
    return v;
  }
  void put(std::uint64_t offset, std::uint64_t v) noexcept {
    std::memcpy(m_base + offset, &v, sizeof v);
  }

  // For the fork handler: drops the child's references to the inherited
  // description (descriptor and mapping), so that only the parent keeps
  // its slot's lock. The child's copy of the object is not used again
  // (the cache refuses to work in a process that did not open it).
  void forgetInChild() noexcept;

 private:
  int m_fd = -1;
  pid_t m_owner = 0;
  unsigned char* m_base = nullptr;
  std::int64_t m_slot = -1;
};

}  // namespace cache_holders
}  // namespace QRL
