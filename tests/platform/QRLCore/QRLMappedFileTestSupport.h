#pragma once
// Scratch folder and child-process helpers for the mapped-file tests.

#include <QRLCore/QRLMemoryMappedFile.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace QRL {
namespace test {

// What the cache passes: read-write, shared between processes, open or
// create, zero-filled growth.
inline constexpr QRLMemoryMappedFile::Options kCacheOptions{7, 2, 1, 1};

inline std::uint64_t pageSize() { return QRLMemoryMappedFile::getMemoryPageSize(); }

// A scratch folder with a cache file path in it, removed afterwards.
class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-mapped-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/cache";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Device and inode of the file at the path (lstat), or {0, 0}.
  std::pair<dev_t, ino_t> identity() const {
    struct stat st;
    if (lstat(path_.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
  }
  std::uint64_t fileSize() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  std::string dir_;
  std::string path_;
};

// One direction of a pipe between parent and child, for "go" signals.
class Signal {
 public:
  Signal() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Signal() {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  bool valid() const { return fds_[0] >= 0; }
  void send(char c = '!') const { (void)!write(fds_[1], &c, 1); }
  // The next byte, or 0 when none came in time (or the writer is gone).
  char receive(int timeoutMs = 20000) const {
    pollfd p{fds_[0], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return 0;
    char c = 0;
    return read(fds_[0], &c, 1) == 1 ? c : 0;
  }

 private:
  int fds_[2];
};

// A child process running body; its result becomes the child's exit code
// (so a child reports the step that failed). The child never returns into
// the test framework. A child not waited for is killed and reaped when the
// object goes, so a failed assertion leaves no process behind.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) : pid_(fork()) {
    if (pid_ == 0) {
      int code = 99;
      try {
        code = body();
      } catch (...) {
      }
      _exit(code);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void kill9() const {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }

  // How the child ended: "exit N", "signal N", or "timeout" (it is killed
  // then). Never waits longer than the limit.
  std::string wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (pid_ <= 0) return "no child";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (done == -1) {
        pid_ = -1;
        return "lost";
      }
      if (std::chrono::steady_clock::now() > deadline)
        return "timeout";  // killed by the destructor
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return "signal " + std::to_string(WTERMSIG(status));
  }

 private:
  pid_t pid_;
};

}  // namespace test
}  // namespace QRL
