#include <QRLCommon/QRLLog.h>
#include <QRLCore/QRLMemoryMappedFile.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace QRL {

namespace {

using Clock = std::chrono::steady_clock;

constexpr mode_t kFileMode = 0600;                 // a new cache file: the agent's user only
constexpr std::uint64_t kFallbackPageSize = 4096;  // should sysconf ever fail
// Pause between attempts of a bounded wait for another holder's file lock.
// Holds last microseconds (a list taken or released, one record written),
// so the first pauses are that short; they double up to the longest.
constexpr std::chrono::microseconds kFirstPoll{10};
constexpr std::chrono::milliseconds kLongestPoll{10};

constexpr char kModule[] = "QRLCore";
constexpr char kSource[] = "QRLMemoryMappedFile.cpp";
constexpr char kRemoveFunction[] = "QRL::removeLockedCacheFile";

bool supported(const QRLMemoryMappedFile::Options& opt) {
  return opt.access == QRLMemoryMappedFile::kAccessReadWrite &&
         opt.sharing == QRLMemoryMappedFile::kSharingProcesses &&
         opt.disposition == QRLMemoryMappedFile::kDispositionOpenAlways &&
         opt.growth == QRLMemoryMappedFile::kGrowthZeroFill;
}

// A size that both the file offset and the address space can hold.
bool mappableSize(std::uint64_t size) {
  return size != 0 && size <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
         size <= std::numeric_limits<std::size_t>::max();
}

int fail(int error) {
  errno = error;
  return -1;
}

void closeKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

int flockRetrying(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// flock has no timeout of its own: a bounded wait polls, with pauses that
// grow from microseconds to a few milliseconds.
int takeFileLock(int fd, bool tryOnly, bool bounded, Clock::time_point deadline) {
  if (tryOnly) return flockRetrying(fd, LOCK_EX | LOCK_NB);
  if (!bounded) return flockRetrying(fd, LOCK_EX);
  auto pause = std::chrono::duration_cast<Clock::duration>(kFirstPoll);
  for (;;) {
    if (flockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return -1;
    const auto now = Clock::now();
    if (now >= deadline) return fail(ETIMEDOUT);
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::duration_cast<Clock::duration>(kLongestPoll));
  }
}

// Reserves the blocks of the first `size` bytes, extending the file with
// zero bytes when shorter. Never shortens it.
int reserve(int fd, std::uint64_t size) {
  int rc;
  do {
    rc = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  } while (rc == EINTR);
  return rc == 0 ? 0 : fail(rc);
}

}  // namespace

// The state shared by the objects of one lock family. The in-process
// lock is a holder thread plus the list of holds it took, one entry per
// hold naming the object it was taken through; all of it is guarded by
// `mutex`. The file lock itself is taken and released outside that mutex
// only by the thread that was made holder.
struct QRLMemoryMappedFile::LockFamily {
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id holder;
  std::vector<const QRLMemoryMappedFile*> holds;
};

QRLMemoryMappedFile::QRLMemoryMappedFile() noexcept = default;

QRLMemoryMappedFile::~QRLMemoryMappedFile() {
  if (family_ && ::getpid() == owner_) {
    LockFamily& family = *family_;
    std::unique_lock<std::mutex> guard(family.mutex);
    if (family.holder == std::this_thread::get_id()) {
      family.holds.erase(std::remove(family.holds.begin(), family.holds.end(), this),
                         family.holds.end());
      if (family.holds.empty()) {
        flockRetrying(fd_, LOCK_UN);
        family.holder = std::thread::id();
        guard.unlock();
        family.released.notify_one();
      }
    }
  }
  if (memory_ != nullptr) ::munmap(memory_, static_cast<std::size_t>(size_));
  if (fd_ >= 0) ::close(fd_);
}

int QRLMemoryMappedFile::attach(int fd, std::uint64_t size, void* address) {
  if (reserve(fd, size) != 0) return -1;
  void* memory =
      ::mmap(address, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return -1;
  memory_ = memory;
  size_ = size;
  fd_ = fd;
  owner_ = ::getpid();
  return 0;
}

int QRLMemoryMappedFile::map(const std::string& path, std::uint64_t size, const Options& opt,
                             void* address) {
  if (memory_ != nullptr) return fail(EBUSY);
  if (!supported(opt) || !mappableSize(size) || path.find('\0') != std::string::npos) {
    return fail(EINVAL);
  }
  auto family = std::make_shared<LockFamily>();
  std::string pathCopy = path;

  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) return -1;
  // Whoever else may write the file could hand this process bytes it then
  // trusts as its own; such a file is not used.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    closeKeepingErrno(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      st.st_nlink != 1) {
    ::close(fd);
    return fail(EPERM);
  }
  if (attach(fd, size, address) != 0) {
    closeKeepingErrno(fd);
    return -1;
  }
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  path_ = std::move(pathCopy);
  family_ = std::move(family);
  return 0;
}

int QRLMemoryMappedFile::remap(std::uint64_t size, void* address, const QRLMemoryMappedFile* hint) {
  if (memory_ != nullptr) return fail(EBUSY);
  if (hint == nullptr || hint->memory_ == nullptr || !mappableSize(size)) return fail(EINVAL);
  // The hint's description belongs to the process that mapped it.
  if (hint->owner_ != ::getpid()) return fail(EPERM);
  std::string pathCopy = hint->path_;
  const int fd = ::fcntl(hint->fd_, F_DUPFD_CLOEXEC, 0);
  if (fd == -1) return -1;
  if (attach(fd, size, address) != 0) {
    closeKeepingErrno(fd);
    return -1;
  }
  device_ = hint->device_;
  inode_ = hint->inode_;
  lockTimeoutMs_ = hint->lockTimeoutMs_;
  path_ = std::move(pathCopy);
  family_ = hint->family_;
  return 0;
}

int QRLMemoryMappedFile::lock(bool tryOnly) {
  if (memory_ == nullptr || !family_) return fail(EINVAL);
  if (::getpid() != owner_) return fail(EPERM);
  LockFamily& family = *family_;
  const auto me = std::this_thread::get_id();
  const bool bounded = !tryOnly && lockTimeoutMs_ > 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(lockTimeoutMs_);

  std::unique_lock<std::mutex> guard(family.mutex);
  if (family.holder == me) {
    family.holds.push_back(this);
    return 0;
  }
  const auto free = [&family] { return family.holder == std::thread::id(); };
  if (!free()) {
    if (tryOnly) return fail(EWOULDBLOCK);
    if (bounded) {
      if (!family.released.wait_until(guard, deadline, free)) return fail(ETIMEDOUT);
    } else {
      family.released.wait(guard, free);
    }
  }
  // Claimed: threads of this family wait on the mutex state while this one
  // waits for other holders of the file.
  family.holder = me;
  guard.unlock();
  const int rc = takeFileLock(fd_, tryOnly, bounded, deadline);
  const int error = errno;
  guard.lock();
  if (rc != 0) {
    family.holder = std::thread::id();
    guard.unlock();
    family.released.notify_one();
    return fail(error);
  }
  family.holds.push_back(this);
  return 0;
}

void QRLMemoryMappedFile::releaseHold(LockFamily& family) {
  // The hold taken through this object when there is one, else the latest.
  const auto it = std::find(family.holds.rbegin(), family.holds.rend(), this);
  if (it != family.holds.rend()) {
    family.holds.erase(std::next(it).base());
  } else {
    family.holds.pop_back();
  }
}

int QRLMemoryMappedFile::unlock() {
  if (!family_ || ::getpid() != owner_) return fail(EPERM);
  LockFamily& family = *family_;
  std::unique_lock<std::mutex> guard(family.mutex);
  if (family.holder != std::this_thread::get_id() || family.holds.empty()) return fail(EPERM);
  releaseHold(family);
  if (family.holds.empty()) {
    flockRetrying(fd_, LOCK_UN);
    family.holder = std::thread::id();
    guard.unlock();
    family.released.notify_one();
  }
  return 0;
}

void QRLMemoryMappedFile::setLockTimeout(int milliseconds) noexcept {
  lockTimeoutMs_ = std::max(milliseconds, 0);
}

bool QRLMemoryMappedFile::isPathCurrent(std::uint64_t* fileSize) const {
  if (memory_ == nullptr) return false;
  // lstat: a link put in the file's place is not the file (map refuses it).
  struct stat st;
  if (::lstat(path_.c_str(), &st) != 0) return false;
  if (static_cast<std::uint64_t>(st.st_dev) != device_ ||
      static_cast<std::uint64_t>(st.st_ino) != inode_) {
    return false;
  }
  // The same inode: its length is the mapped file's, as fstat would give.
  if (fileSize != nullptr) *fileSize = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return true;
}

std::uint64_t QRLMemoryMappedFile::getFileSize() const {
  if (memory_ == nullptr) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

int QRLMemoryMappedFile::writeInFile(std::uint64_t offset, const void* bytes, std::uint64_t n) {
  if (memory_ == nullptr) return fail(EINVAL);
  if (getFileSize() < offset + n || offset + n < offset) return fail(ERANGE);
  ssize_t written;
  do {
    written = ::pwrite(fd_, bytes, static_cast<std::size_t>(n), static_cast<off_t>(offset));
  } while (written == -1 && errno == EINTR);
  return written == static_cast<ssize_t>(n) ? 0 : -1;
}

int QRLMemoryMappedFile::syncMemory() {
  if (memory_ == nullptr) return fail(EINVAL);
  return ::msync(memory_, static_cast<std::size_t>(size_), MS_ASYNC);
}

std::uint64_t QRLMemoryMappedFile::getMemoryPageSize() noexcept {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::uint64_t>(size) : kFallbackPageSize;
}

int QRLMemoryMappedFile::protectMemory(bool readOnly) {
  if (memory_ == nullptr) return fail(EINVAL);
  const int prot = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  return ::mprotect(memory_, static_cast<std::size_t>(size_), prot);
}

namespace {

struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
};

bool sameFile(const struct stat& st, const FileIdentity& id) {
  return static_cast<std::uint64_t>(st.st_dev) == id.device &&
         static_cast<std::uint64_t>(st.st_ino) == id.inode;
}

int logFailure(const char* path, int code) {
  const int error = errno;
  Log2(kModule, kSource, __LINE__, kRemoveFunction, kRemoveFunction)
      .put(1, "Cannot remove damaged cache file %s (code %d): %s", path, code,
           std::strerror(error));
  errno = error;
  return -1;
}

// Removes the file at path under its file lock, but only while the path
// still names the locked file (and, with `expected`, only that file): among
// callers that all remove this way, none can remove a file another one has
// just made in its place.
int removeUnderLock(const char* path, int code, const FileIdentity* expected, int timeoutMs) {
  if (path == nullptr) return fail(EINVAL);
  int fd;
  do {
    // O_NONBLOCK: a FIFO planted at the path must not stall the open.
    fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) return errno == ENOENT ? 0 : logFailure(path, code);

  struct stat opened;
  if (::fstat(fd, &opened) != 0) {
    closeKeepingErrno(fd);
    return logFailure(path, code);
  }
  // A second name makes it another file too: refused like a link.
  if (!S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
    ::close(fd);
    errno = EPERM;
    return logFailure(path, code);
  }
  const FileIdentity openedId{static_cast<std::uint64_t>(opened.st_dev),
                              static_cast<std::uint64_t>(opened.st_ino)};
  if (expected != nullptr && !sameFile(opened, *expected)) {
    ::close(fd);
    return 0;  // already replaced by someone else
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (takeFileLock(fd, false, timeoutMs > 0, deadline) != 0) {
    closeKeepingErrno(fd);
    return logFailure(path, code);
  }
  int result = 0;
  struct stat current;
  if (::lstat(path, &current) != 0) {
    if (errno != ENOENT) result = logFailure(path, code);
  } else if (sameFile(current, openedId)) {
    if (::unlink(path) == 0) {
      Log2(kModule, kSource, __LINE__, kRemoveFunction, kRemoveFunction)
          .put(1, "Removed damaged cache file %s (code %d)", path, code);
    } else if (errno != ENOENT) {
      result = logFailure(path, code);
    }
  }
  const int error = errno;
  flockRetrying(fd, LOCK_UN);
  ::close(fd);
  errno = error;
  return result;
}

}  // namespace

int removeLockedCacheFile(const char* path, int code) {
  return removeUnderLock(path, code, nullptr, 0);
}

int removeLockedCacheFile(const char* path, int code, const QRLMemoryMappedFile& expected) {
  if (expected.memory_ == nullptr) return fail(EINVAL);
  const FileIdentity id{expected.device_, expected.inode_};
  return removeUnderLock(path, code, &id, expected.lockTimeoutMs_);
}

}  // namespace QRL
