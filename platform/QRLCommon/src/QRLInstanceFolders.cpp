#include <QRLCommon/QRLInstanceFolders.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace QRL {

namespace {

constexpr char kDefaultRoot[] = "/var/lib/qrl";        // used when the environment names none
constexpr char kRootVariable[] = "QRL_INSTANCE_ROOT";  // environment variable with the root
constexpr char kConfigurationLeaf[] = "agent.conf";    // global configuration file in etc
constexpr std::size_t kMaxClientIdLength = 255;        // longest client id accepted
constexpr mode_t kFolderMode = 0700;                   // folders made for clients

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
    // O_NOFOLLOW refuses a link (ELOOP), O_DIRECTORY anything but a folder.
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

}  // namespace

pathSimple pathSimple::leaf(const std::string& name) const {
  if (text_.empty() || !isPlainName(name)) return pathSimple();
  return pathSimple(join(text_, name));
}

int QRLInstanceFolders::client::uploads(bool create, std::string& folder) const {
  if (!isClientId(id_)) {
    errno = EINVAL;
    return -1;
  }
  const std::string names[] = {"clients", id_, "uploads"};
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

void setConfigurationFile(const std::string& path) {
  RootState& state = rootState();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.configurationFile = path;
}

}  // namespace QRL
