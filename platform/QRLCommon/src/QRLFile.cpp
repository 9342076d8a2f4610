#include <QRLCommon/QRLFile.h>
#include <fcntl.h>

#include <cerrno>

#include "QRLUploadsOpen.h"

namespace QRL {

namespace {

constexpr int kKnownFlags =
    QRL_O_WRONLY | QRL_O_APPEND | QRL_O_CREAT | QRL_O_TRUNC | QRL_O_EXCL | QRL_O_BINARY;

}  // namespace

int openU(const char* path, int flags, int mode) {
  if (path == nullptr || (flags & ~kKnownFlags) != 0 ||
      ((flags & QRL_O_TRUNC) != 0 && (flags & QRL_O_WRONLY) == 0)) {
    errno = EINVAL;
    return -1;
  }
  int posix = O_CLOEXEC;
  posix |= (flags & QRL_O_WRONLY) != 0 ? O_WRONLY : O_RDONLY;
  if ((flags & QRL_O_APPEND) != 0) posix |= O_APPEND;
  if ((flags & QRL_O_CREAT) != 0) posix |= O_CREAT;
  if ((flags & QRL_O_TRUNC) != 0) posix |= O_TRUNC;
  if ((flags & QRL_O_EXCL) != 0) posix |= O_EXCL;
  // QRL_O_BINARY: POSIX files have no text mode.
  // Only the permission bits: a caller's mode never makes a created file
  // setuid, setgid or sticky.
  const mode_t permissions = static_cast<mode_t>(mode) & 0777;
  int fd;
  // A client can place links in its upload folder (or swap the folder):
  // such a path is opened beneath the folder, never through one.
  if (detail::openInsideUploads(path, posix, permissions, fd)) return fd;
  do {
    fd = ::open(path, posix, permissions);
  } while (fd == -1 && errno == EINTR);
  return fd;
}

}  // namespace QRL
