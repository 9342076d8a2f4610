#pragma once
// A file mapped into memory and shared between processes, with the file
// lock that excludes every other holder.

#include <QRLCore/QRLCoreExport.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace QRL {

class QRLMemoryMappedFile;
QRL_CORE_EXPORT int removeLockedCacheFile(const char* path, int code,
                                          const QRLMemoryMappedFile& expected);

// One mapping of one file. Results are 0 on success and -1 with errno set
// on failure; a failed map or remap leaves the object mapping nothing.
//
// Locking: the objects made by one map() and every object remapped from it
// (directly or through another remapped one) form a lock family; they share
// one open file description, so a hold taken through any of them is
// released through any of them. Between families (other map() calls in this
// process, or other processes) the lock is an flock() on that description,
// which the kernel drops when a holder dies. Within a family a recursive
// in-process lock serialises threads: the holding thread may lock again
// and then unlocks as often; the file lock is taken on its first hold and
// released on its last. An object used in another process than the one
// that mapped it (after fork) refuses lock and unlock with EPERM, since its
// description is still its parent's.
//
// Not copyable. One object is used by one thread at a time apart from
// lock, unlock and the read-only accessors, which any thread may call.
class QRL_CORE_EXPORT QRLMemoryMappedFile {
 public:
  // How map() opens and maps the file. Only the combination below is
  // supported; any other value gives EINVAL rather than a different
  // behaviour.
  struct Options {
    std::int32_t access;
    std::int32_t sharing;
    std::int32_t disposition;
    std::int32_t growth;
  };
  static constexpr std::int32_t kAccessReadWrite = 7;        // read and write
  static constexpr std::int32_t kSharingProcesses = 2;       // shared between processes
  static constexpr std::int32_t kDispositionOpenAlways = 1;  // open, or create when missing
  static constexpr std::int32_t kGrowthZeroFill = 1;         // new bytes read as zero

  QRLMemoryMappedFile() noexcept;
  // Releases the holds the calling thread took through this object, then
  // unmaps and closes. In another process than the mapping one it only
  // unmaps and closes.
  ~QRLMemoryMappedFile();

  QRLMemoryMappedFile(const QRLMemoryMappedFile&) = delete;
  QRLMemoryMappedFile& operator=(const QRLMemoryMappedFile&) = delete;

  // Opens path (O_RDWR | O_CREAT | O_NOFOLLOW, a new file gets mode 0600)
  // and maps exactly `size` bytes of it, shared and writable. The file must
  // be a regular file owned by the effective user, not writable by group
  // or others and with no other name (one link; else EPERM: a hard link
  // would make another file the cache); a symbolic link is refused
  // (ELOOP). A
  // shorter file is extended with zero bytes whose blocks are reserved at
  // once, so a full disk fails here (ENOSPC) rather than faulting on a
  // later write; a longer file is never shortened. `address` is a hint
  // only; null lets the system choose. size 0 or bad options give EINVAL,
  // an object that already maps EBUSY (its mapping unchanged).
  int map(const std::string& path, std::uint64_t size, const Options& opt, void* address);

  // Maps the file of `hint` anew into this object, at least `size` bytes,
  // extending the file as map() does. The file is not reopened: the new
  // object shares the hint's open file description, so it maps the same
  // file even when the path was removed or replaced, and joins the hint's
  // lock family. The hint keeps its mapping. A null or unmapped hint gives
  // EINVAL, a hint of another process EPERM, an object that already maps
  // EBUSY.
  int remap(std::uint64_t size, void* address, const QRLMemoryMappedFile* hint);

  void* getMemory() const noexcept { return memory_; }
  std::uint64_t getSize() const noexcept { return size_; }
  // The current length of the mapped file (it may exceed the mapping when
  // another process extended it); 0 for an unmapped object or on error.
  std::uint64_t getFileSize() const;
  // Writes n bytes at offset through the descriptor, never through the
  // mapping, and only where the file still holds them (it never grows
  // the file): for a file that another process shortened under the
  // mapping. 0; -1 when the file is shorter or the write failed.
  int writeInFile(std::uint64_t offset, const void* bytes, std::uint64_t n);
  // The identity of the mapped file (0 for an unmapped object).
  std::uint64_t getDevice() const noexcept { return device_; }
  std::uint64_t getInode() const noexcept { return inode_; }

  // Takes the family's lock. With tryOnly, -1 (EWOULDBLOCK) at once when
  // another thread or another holder has it; otherwise waits, bounded by
  // setLockTimeout (ETIMEDOUT on expiry). An unmapped object gives EINVAL.
  int lock(bool tryOnly);
  // Releases one hold of the calling thread; -1 (EPERM) when it holds none.
  int unlock();

  // A bound for lock(false) in milliseconds; 0, the default, waits without
  // bound, and so does a negative value. Copied by remap from the hint.
  void setLockTimeout(int milliseconds) noexcept;

  // True while the path given to map (the hint's, for remap) still names
  // the mapped file itself: the same device and inode. False when the file
  // was removed or replaced, and for an unmapped object. When it is true
  // and fileSize is given, *fileSize is the file's length in bytes, read by
  // the same lstat (one system call for both questions).
  bool isPathCurrent(std::uint64_t* fileSize = nullptr) const;

  // Schedules the mapped bytes for writing to the file (MS_ASYNC); other
  // processes see them at once through their own mappings.
  int syncMemory();

  // The system's page size; never 0.
  static std::uint64_t getMemoryPageSize() noexcept;

  // Makes the whole mapping read-only, or readable and writable again.
  int protectMemory(bool readOnly);

 private:
  friend int removeLockedCacheFile(const char* path, int code, const QRLMemoryMappedFile& expected);
  struct LockFamily;

  int attach(int fd, std::uint64_t size, void* address);
  void releaseHold(LockFamily& family);

  void* memory_ = nullptr;
  std::uint64_t size_ = 0;
  int fd_ = -1;
  pid_t owner_ = 0;           // process that mapped; the only one that may lock
  std::uint64_t device_ = 0;  // identity of the mapped file
  std::uint64_t inode_ = 0;
  int lockTimeoutMs_ = 0;
  std::string path_;
  std::shared_ptr<LockFamily> family_;
};

// Removes the cache file at path so that the next map() makes a fresh one:
// opens it (no create, O_NOFOLLOW), takes its file lock, and unlinks the
// path when it still names the locked file. The file is never truncated:
// processes that still map it keep valid memory and see the change through
// isPathCurrent() after their next lock. Logs one level-1 line with the
// path and `code` on removal. 0 when removed or already gone; -1 when the
// path cannot be opened (a link or no regular file included) or removed.
QRL_CORE_EXPORT int removeLockedCacheFile(const char* path, int code);

// The same, but only removes the file that `expected` maps (same device
// and inode): when another process already replaced it at the path, the
// new file is left alone, nothing is logged, and the result is 0. The wait
// for the file lock is bounded by `expected`'s lock timeout (ETIMEDOUT, -1,
// nothing removed), so a stopped holder cannot stall the caller. An
// unmapped `expected` gives -1 (EINVAL). (Declared above the class.)

}  // namespace QRL
