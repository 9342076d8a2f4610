#include <QRLCommon/QRLInstanceFolders.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "QRLUploadsOpen.h"

namespace QRL {

namespace {

constexpr char kDefaultRoot[] = "/var/lib/qrl";        // used when the environment names none
constexpr char kRootVariable[] = "QRL_INSTANCE_ROOT";  // environment variable with the root
constexpr char kConfigurationLeaf[] = "agent.conf";    // global configuration file in etc
constexpr std::size_t kMaxClientIdLength = 255;        // longest client id accepted
constexpr mode_t kFolderMode = 0700;                   // folders made for clients
constexpr char kClientsFolder[] = "clients";           // below the root: one folder per client
constexpr char kUploadsFolder[] = "uploads";           // below a client's folder

// What openat2 may resolve below an upload folder: nothing above it, no
// link of any kind.
constexpr std::uint64_t kBeneathUploads =
    RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;

// Cleared once the kernel answers ENOSYS: opens below an upload folder
// then walk name by name instead.
std::atomic<bool> g_openat2{true};
// Set by a test: openat2 answers ENOSYS without asking the kernel.
std::atomic<bool> g_openat2Missing{false};

struct RootState {
  std::mutex mutex;
  bool taken = false;  // the root was read from the environment (or set)
  std::string root;
  std::string configurationFile;  // override; empty for the default
};

// Leaked, so that the root stays usable while static objects are destroyed.
RootState& rootState() {
  static auto* state = new RootState();
  return *state;
}

bool isAbsolute(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// A name that stays inside the folder it is joined to.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool isClientId(const std::string& id) {
  if (id.empty() || id.size() > kMaxClientIdLength || id == "." || id == "..") return false;
  for (const char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

int openFolder(int at, const char* name, int extra) {
  int fd;
  do {
    fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra);
  } while (fd == -1 && errno == EINTR);
  return fd;
}

// Walks from the root down through `names`, making what is missing. Each
// step opens the folder it just checked, so a component swapped for a link
// in between is still refused.
int makeFolders(const std::string& root, const std::string* names, std::size_t count) {
  int dir = openFolder(AT_FDCWD, root.c_str(), 0);
  if (dir == -1 && errno == ENOENT) {
    if (::mkdir(root.c_str(), kFolderMode) != 0 && errno != EEXIST) return -1;
    dir = openFolder(AT_FDCWD, root.c_str(), 0);
  }
  if (dir == -1) return -1;
  for (std::size_t i = 0; i < count; ++i) {
    if (::mkdirat(dir, names[i].c_str(), kFolderMode) != 0 && errno != EEXIST) {
      const int saved = errno;
      ::close(dir);
      errno = saved;
      return -1;
    }
    // O_NOFOLLOW refuses a link (ENOTDIR, as O_DIRECTORY is given too),
    // O_DIRECTORY anything but a folder.
    const int next = openFolder(dir, names[i].c_str(), O_NOFOLLOW);
    const int saved = errno;
    ::close(dir);
    if (next == -1) {
      errno = saved;
      return -1;
    }
    dir = next;
  }
  ::close(dir);
  return 0;
}

void closeKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// The names of path between its "/", without empty ones and ".".
std::vector<std::string> pathNames(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start && path.compare(start, end - start, ".") != 0) {
      names.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return names;
}

// The folder `name` inside `at`, for lookups only, never a link: a link is
// refused with ELOOP (O_NOFOLLOW with O_DIRECTORY answers ENOTDIR for one).
int openFolderBeneath(int at, const char* name) {
  int fd;
  do {
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1 && errno == ENOTDIR) {
    struct stat st;
    const bool link = ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    errno = link ? ELOOP : ENOTDIR;
  }
  return fd;
}

// openat2 of relative beneath folder, through no link; ENOSYS where the
// kernel lacks it.
int openat2Beneath(int folder, const std::string& relative, int flags, mode_t mode) {
  if (g_openat2Missing.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<std::uint64_t>(static_cast<unsigned int>(flags));
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;  // openat2 refuses a mode it would not use
  how.resolve = kBeneathUploads;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
  } while (fd == -1 && errno == EINTR);
  return static_cast<int>(fd);
}

// The same by a walk: each folder of names opened with O_NOFOLLOW from the
// one before, then the last name (".", the folder reached, when there is
// none or the path ends in "/") with the flags and O_NOFOLLOW. Names hold
// no "..".
int walkBeneath(int folder, const std::vector<std::string>& names, bool endsInFolder, int flags,
                mode_t mode) {
  const std::size_t folders = endsInFolder ? names.size() : names.size() - 1;
  int dir = folder;
  for (std::size_t i = 0; i < folders; ++i) {
    const int next = openFolderBeneath(dir, names[i].c_str());
    if (dir != folder) closeKeepingErrno(dir);
    if (next == -1) return -1;
    dir = next;
  }
  const char* last = folders == names.size() ? "." : names.back().c_str();
  int fd;
  do {
    fd = ::openat(dir, last, flags | O_NOFOLLOW, mode);
  } while (fd == -1 && errno == EINTR);
  if (dir != folder) closeKeepingErrno(dir);
  return fd;
}

}  // namespace

namespace detail {

bool openInsideUploads(const char* path, int flags, mode_t mode, int& fd) {
  if (path == nullptr || path[0] != '/') return false;
  const std::string root = instanceRoot();
  const std::vector<std::string> rootNames = pathNames(root);
  const std::vector<std::string> names = pathNames(path);
  const std::size_t clients = rootNames.size();
  if (names.size() <= clients || names[clients] != kClientsFolder) return false;
  for (std::size_t i = 0; i < clients; ++i) {
    if (names[i] != rootNames[i]) return false;
  }
  // Below "clients" a ".." could lead into an upload folder by another
  // spelling, or out of one.
  for (std::size_t i = clients + 1; i < names.size(); ++i) {
    if (names[i] == "..") {
      fd = -1;
      errno = EXDEV;
      return true;
    }
  }
  const std::size_t id = clients + 1;
  if (names.size() <= id + 1 || names[id + 1] != kUploadsFolder || !isClientId(names[id])) {
    return false;
  }

  // The root is the agent's setting and may be reached through links; no
  // folder below it may be one, as they can be swapped.
  int dir;
  do {
    dir = ::openat(AT_FDCWD, root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (dir == -1 && errno == EINTR);
  for (std::size_t i = clients; dir != -1 && i <= id + 1; ++i) {
    const int next = openFolderBeneath(dir, names[i].c_str());
    closeKeepingErrno(dir);
    dir = next;
  }
  if (dir == -1) {
    fd = -1;
    return true;
  }

  const std::vector<std::string> rest(names.begin() + static_cast<std::ptrdiff_t>(id + 2),
                                      names.end());
  const std::size_t length = std::strlen(path);
  const bool endsInFolder = rest.empty() || path[length - 1] == '/';
  bool walk = !g_openat2.load(std::memory_order_relaxed);
  if (!walk) {
    std::string relative = rest.empty() ? "." : rest[0];
    for (std::size_t i = 1; i < rest.size(); ++i) relative += "/" + rest[i];
    if (endsInFolder && !rest.empty()) relative += "/";
    fd = openat2Beneath(dir, relative, flags, mode);
    if (fd == -1 && errno == ENOSYS) {
      g_openat2.store(false, std::memory_order_relaxed);
      walk = true;
    }
  }
  if (walk) fd = walkBeneath(dir, rest, endsInFolder, flags, mode);
  closeKeepingErrno(dir);
  return true;
}

}  // namespace detail

pathSimple pathSimple::leaf(const std::string& name) const {
  if (text_.empty() || !isPlainName(name)) return pathSimple();
  return pathSimple(join(text_, name));
}

int QRLInstanceFolders::client::uploads(bool create, std::string& folder) const {
  if (!isClientId(id_)) {
    errno = EINVAL;
    return -1;
  }
  const std::string names[] = {kClientsFolder, id_, kUploadsFolder};
  std::string path = root_;
  for (const std::string& name : names) path = join(path, name);
  if (create && makeFolders(root_, names, sizeof names / sizeof names[0]) != 0) return -1;
  folder = path;
  return 0;
}

QRLInstanceFolders::QRLInstanceFolders() : root_(instanceRoot()) {}

pathSimple QRLInstanceFolders::etc() const { return pathSimple(join(root_, "etc")); }

QRLInstanceFolders::client QRLInstanceFolders::getClient(const std::string& id) const {
  return client(root_, id);
}

std::string instanceRoot() {
  RootState& state = rootState();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (!state.taken) {
    const char* env = std::getenv(kRootVariable);
    state.root = env != nullptr && isAbsolute(env) ? withoutTrailingSlashes(env) : kDefaultRoot;
    state.taken = true;
  }
  return state.root;
}

void setInstanceRoot(const std::string& absolutePath) {
  if (!isAbsolute(absolutePath)) return;
  RootState& state = rootState();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.root = withoutTrailingSlashes(absolutePath);
  state.taken = true;
}

std::string getConfigurationFile() {
  {
    RootState& state = rootState();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (!state.configurationFile.empty()) return state.configurationFile;
  }
  return join(join(instanceRoot(), "etc"), kConfigurationLeaf);
}

void setOpenat2Enabled(bool enabled) {
  g_openat2Missing.store(!enabled, std::memory_order_relaxed);
  g_openat2.store(true, std::memory_order_relaxed);
}

void setConfigurationFile(const std::string& path) {
  RootState& state = rootState();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.configurationFile = path;
}

}  // namespace QRL
