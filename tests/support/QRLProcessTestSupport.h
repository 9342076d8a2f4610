#pragma once
// Real processes for the cross-process tests and the cache soak: a pipe for
// "go" signals and small reports between a parent and its forked children,
// and a forked child with a deadline on every wait. Nothing here depends on
// the test framework, so programs outside GoogleTest use it too.

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <thread>

namespace QRL {
namespace test {

// A pipe whose both ends stay open in the parent and in every child forked
// after it: either side may send. A write of at most PIPE_BUF bytes arrives
// whole, so fixed-size reports need no framing.
class Pipe {
 public:
  Pipe() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool valid() const { return fds_[0] >= 0; }
  int readFd() const { return fds_[0]; }

  void send(char c = '!') const { (void)!write(fds_[1], &c, 1); }
  // The next byte, or 0 when none came in time (0: do not wait).
  char receive(int timeoutMs = 20000) const {
    char c = 0;
    return receiveBytes(&c, 1, timeoutMs) ? c : 0;
  }

  // One whole report of n <= PIPE_BUF bytes; false when it was not written.
  bool sendBytes(const void* bytes, std::size_t n) const {
    return write(fds_[1], bytes, n) == static_cast<ssize_t>(n);
  }
  // The next report of n bytes sent by sendBytes; false when none came in
  // time.
  bool receiveBytes(void* bytes, std::size_t n, int timeoutMs) const {
    pollfd p{fds_[0], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1 || (p.revents & POLLIN) == 0) return false;
    return read(fds_[0], bytes, n) == static_cast<ssize_t>(n);
  }

 private:
  int fds_[2];
};

// A child process running body; its result becomes the child's exit code
// (so a child reports the step that failed). The child never returns into
// its caller's code: an exception ends it with 99. It runs in a process
// group of its own, so that a child the parent stops cannot be sent
// SIGHUP by the kernel when another process of an orphaned group exits.
// A child not waited for is killed and reaped when the object goes, so a
// failed assertion leaves no process behind.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) : pid_(fork()) {
    if (pid_ == 0) {
      setpgid(0, 0);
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

  void signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }
  void kill9() const { signal(SIGKILL); }
  pid_t pid() const { return pid_; }
  // Not yet reaped by wait.
  bool running() const { return pid_ > 0; }

  // How the child ended: "exit N", "signal N", or "timeout" (it is killed
  // when the object goes). Never waits longer than the limit.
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
      if (std::chrono::steady_clock::now() > deadline) return "timeout";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
