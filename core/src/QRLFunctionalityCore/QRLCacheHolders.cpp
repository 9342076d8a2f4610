// The holder table beside a cache file: opening, pairing, slots and their
// liveness locks, and the fork handler.

#include <QRLCommon/QRLLog.h>
#include <QRLCore/internal/QRLCacheHolders.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace QRL {
namespace cache_holders {

namespace {

constexpr const char* kModule = "QRLFunctionalityCore";
constexpr const char* kSource = "QRLCore/QRLCacheHolders";
constexpr const char* kOpenFunction = "QRL::cache_holders::Table::open";
constexpr int kRefusedLine = 61;  // stable report code
constexpr const char* kSuffix = "-holders";
constexpr mode_t kFileMode = 0600;  // like the cache file

// Every table of this process, for the fork handler. The handler takes
// the mutex before fork and releases it on both sides after.
std::mutex g_tablesMutex;
std::set<Table*>* g_tables = nullptr;
std::once_flag g_atforkOnce;

void beforeFork() { g_tablesMutex.lock(); }
void afterForkParent() { g_tablesMutex.unlock(); }
void afterForkChild() {
  if (g_tables != nullptr) {
    for (Table* t : *g_tables) t->forgetInChild();
  }
  g_tablesMutex.unlock();
}

void enrol(Table* t) {
  std::call_once(g_atforkOnce, [] { pthread_atfork(beforeFork, afterForkParent, afterForkChild); });
  std::lock_guard<std::mutex> guard(g_tablesMutex);
  if (g_tables == nullptr) g_tables = new std::set<Table*>();
  g_tables->insert(t);
}
void leave(Table* t) {
  std::lock_guard<std::mutex> guard(g_tablesMutex);
  if (g_tables == nullptr) return;
  g_tables->erase(t);
  // Gone with the last table, so that unloading the library leaves nothing.
  if (g_tables->empty()) {
    delete g_tables;
    g_tables = nullptr;
  }
}

std::uint64_t load64(const unsigned char* b, std::uint64_t off) {
  std::uint64_t v;
  std::memcpy(&v, b + off, sizeof v);
  return v;
}
std::uint32_t load32(const unsigned char* b, std::uint64_t off) {
  std::uint32_t v;
  std::memcpy(&v, b + off, sizeof v);
  return v;
}

// The trust checks of the cache file: a regular file of this user that
// group and others cannot write, with one name.
bool trusted(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_nlink == 1;
}

int openNoFollow(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  } while (fd == -1 && errno == EINTR);
  return fd;
}

int refuse(const std::string& path, const char* why) {
  Log2(kModule, kSource, kRefusedLine, kOpenFunction, kOpenFunction)
      .put(1, "holder table %s not used: %s", path.c_str(), why);
  return -2;
}

bool lockByte(int fd, short type, int command, std::uint64_t at, struct flock* out) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(at);
  fl.l_len = 1;
  int rc;
  do {
    rc = ::fcntl(fd, command, &fl);
  } while (rc != 0 && errno == EINTR);
  if (out != nullptr) *out = fl;
  return rc == 0;
}

}  // namespace

Table::~Table() {
  leave(this);
  if (m_base != nullptr) ::munmap(m_base, kFileBytes);
  if (m_fd >= 0 && ::getpid() == m_owner) ::close(m_fd);
}

void Table::forgetInChild() noexcept {
  // The mapping holds the description as much as the descriptor does.
  if (m_base != nullptr) ::munmap(m_base, kFileBytes);
  if (m_fd >= 0) ::close(m_fd);
  m_base = nullptr;
  m_fd = -1;
  m_slot = -1;
}

int Table::open(const std::string& cachePath, std::uint64_t device, std::uint64_t inode) {
  const std::string path = cachePath + kSuffix;
  int fd = -1;
  // Two rounds at most: a stale or foreign table is removed once and made
  // anew. All openers hold the cache file's lock, so none races another.
  for (int round = 0; round < 2 && fd < 0; ++round) {
    fd = openNoFollow(path, O_CREAT);
    if (fd < 0) return refuse(path, std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !trusted(st)) {
      ::close(fd);
      return refuse(path, "not a private regular file with one name");
    }
    bool fresh = st.st_size == 0;
    bool paired = false;
    if (!fresh && static_cast<std::uint64_t>(st.st_size) == kFileBytes) {
      unsigned char head[24];
      if (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head)) {
        paired = load32(head, kMagicField) == kMagic && load32(head, kVersionField) == kVersion &&
                 load64(head, kDeviceField) == device && load64(head, kInodeField) == inode;
      }
    }
    if (!fresh && !paired) {
      // A table of a removed cache file (or no table): processes of that
      // file may still use it, so it is never rewritten, only unlinked.
      ::close(fd);
      fd = -1;
      struct stat now;
      if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
          ::unlink(path.c_str()) != 0) {
        return refuse(path, std::strerror(errno));
      }
      continue;
    }
    if (fresh) {
      int rc;
      do {
        rc = ::posix_fallocate(fd, 0, static_cast<off_t>(kFileBytes));
      } while (rc == EINTR);
      if (rc != 0) {
        ::close(fd);
        return refuse(path, std::strerror(rc));
      }
    }
    void* m = ::mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
      ::close(fd);
      return refuse(path, std::strerror(errno));
    }
    m_base = static_cast<unsigned char*>(m);
    if (fresh) {
      put(kDeviceField, device);
      put(kInodeField, inode);
      const std::uint32_t version = kVersion, magic = kMagic;
      std::memcpy(m_base + kVersionField, &version, sizeof version);
      std::memcpy(m_base + kMagicField, &magic, sizeof magic);  // last: the table is whole
    }
  }
  if (fd < 0) return refuse(path, "replaced while it was opened");
  m_fd = fd;
  m_owner = ::getpid();
  enrol(this);
  for (std::uint64_t i = 0; i < kSlotCount; ++i) {
    if (!lockByte(m_fd, F_WRLCK, F_OFD_SETLK, kSlotsField + i * kSlotBytes, nullptr)) continue;
    m_slot = static_cast<std::int64_t>(i);
    clear(i);
    put(kSlotsField + i * kSlotBytes + kSlotPidField, static_cast<std::uint64_t>(m_owner));
    break;
  }
  return 0;
}

bool Table::addHold(std::uint64_t snapshot) noexcept {
  if (m_slot < 0 || m_base == nullptr) return false;
  const std::uint64_t slot = kSlotsField + static_cast<std::uint64_t>(m_slot) * kSlotBytes;
  const std::uint64_t n = get(slot + kSlotEntriesField);
  for (std::uint64_t e = 0; e < n && e < kEntriesPerSlot; ++e) {
    const std::uint64_t at = slot + kSlotFirstEntry + e * kEntryBytes;
    if (get(at) == snapshot) {
      put(at + 8, get(at + 8) + 1);
      return true;
    }
  }
  if (n >= kEntriesPerSlot) return false;
  const std::uint64_t at = slot + kSlotFirstEntry + n * kEntryBytes;
  put(at, snapshot);
  put(at + 8, 1);
  put(slot + kSlotEntriesField, n + 1);  // last: a reader sees the entry whole
  return true;
}

void Table::dropHold(std::uint64_t snapshot) noexcept {
  if (m_slot < 0 || m_base == nullptr) return;
  const std::uint64_t slot = kSlotsField + static_cast<std::uint64_t>(m_slot) * kSlotBytes;
  const std::uint64_t n = get(slot + kSlotEntriesField);
  for (std::uint64_t e = 0; e < n && e < kEntriesPerSlot; ++e) {
    const std::uint64_t at = slot + kSlotFirstEntry + e * kEntryBytes;
    if (get(at) != snapshot) continue;
    const std::uint64_t holds = get(at + 8);
    if (holds > 1) {
      put(at + 8, holds - 1);
      return;
    }
    // The last entry moves into the hole; the count drops last.
    const std::uint64_t last = slot + kSlotFirstEntry + (n - 1) * kEntryBytes;
    put(at, get(last));
    put(at + 8, get(last + 8));
    put(slot + kSlotEntriesField, n - 1);
    return;
  }
}

bool Table::entriesOf(std::uint64_t i, std::uint64_t& entries) const noexcept {
  entries = get(kSlotsField + i * kSlotBytes + kSlotEntriesField);
  if (entries > kEntriesPerSlot) entries = kEntriesPerSlot;
  return entries > 0;
}

bool Table::alive(std::uint64_t i) const noexcept {
  if (static_cast<std::int64_t>(i) == m_slot) return true;
  if (m_fd < 0) return true;  // cannot tell: keep what it holds
  struct flock fl;
  if (!lockByte(m_fd, F_WRLCK, F_OFD_GETLK, kSlotsField + i * kSlotBytes, &fl)) return true;
  return fl.l_type != F_UNLCK;
}

void Table::clear(std::uint64_t i) noexcept {
  put(kSlotsField + i * kSlotBytes + kSlotEntriesField, 0);
}

std::uint64_t Table::entrySnapshot(std::uint64_t i, std::uint64_t e) const noexcept {
  return get(kSlotsField + i * kSlotBytes + kSlotFirstEntry + e * kEntryBytes);
}
std::uint64_t Table::entryHolds(std::uint64_t i, std::uint64_t e) const noexcept {
  return get(kSlotsField + i * kSlotBytes + kSlotFirstEntry + e * kEntryBytes + 8);
}

}  // namespace cache_holders
}  // namespace QRL
