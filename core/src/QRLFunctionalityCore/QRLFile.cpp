#include <QRLCommon/QRLError.h>
#include <QRLCommon/QRLFile.h>
#include <QRLFunctionalityCore/QRLFile.h>
#include <win32/QRLWinRuntime.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace QRL {

namespace {

// The mode of a created file when the caller gives none: the owner's only.
// Content that arrives from a peer is never made executable unasked.
constexpr int kPrivateMode = 0600;

// The offset markers of a piece.
constexpr std::int64_t kAppend = -1;
constexpr std::int64_t kTruncate = -2;

// The largest piece a single runtime read or write takes.
constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;

// Closes the holder and leaves errno as it was.
void closeKeepingErrno(QRLFile& file) {
  const int saved = errno;
  file.close();
  errno = saved;
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLFileUploadInfo

QRLFileUploadInfo::QRLFileUploadInfo() : QRLFileInfo(), src() {}

QRLFileUploadInfo::QRLFileUploadInfo(const std::string& source, const std::string& p,
                                     std::int64_t s, std::int64_t o, const char* bytes)
    : QRLFileInfo(p, s, o), src(source) {
  if (bytes == nullptr) return;
  if (s == -1) {
    data.assign(bytes);
    size = static_cast<std::int64_t>(data.size());
  } else if (s >= 0) {
    data.assign(bytes, static_cast<std::size_t>(s));
  }
}

QRLFileUploadInfo::QRLFileUploadInfo(const std::string& p, std::int64_t s, std::int64_t o,
                                     const char* bytes)
    : QRLFileUploadInfo(std::string(), p, s, o, bytes) {}

QRLFileUploadInfo::QRLFileUploadInfo(const QRLFileUploadInfo&) = default;
QRLFileUploadInfo& QRLFileUploadInfo::operator=(const QRLFileUploadInfo&) = default;
QRLFileUploadInfo::~QRLFileUploadInfo() = default;

const std::string QRLFileUploadInfo::getSrc() const { return src; }

int QRLFileUploadInfo::fillBuffer(const char*& buf, int& len) {
  if (size > kMaxBytes || static_cast<std::int64_t>(data.size()) != size) return -1;
  buf = data.data();
  len = static_cast<int>(data.size());
  return 0;
}

void QRLFileUploadInfo::setSrc(const std::string& source) { src = source; }

// ---------------------------------------------------------------------------
// QRLFileDownloadInfo

QRLFileDownloadInfo::QRLFileDownloadInfo() : QRLFileInfo(), dst(), options(), attrs(nullptr) {}

QRLFileDownloadInfo::QRLFileDownloadInfo(const std::string& destination, const std::string& p,
                                         std::int64_t s, std::int64_t o,
                                         const QRLFilerOptions& opts,
                                         const QRLSecurityAttributes* a)
    : QRLFileInfo(p, s, o), dst(destination), options(opts), attrs(a) {}

QRLFileDownloadInfo::QRLFileDownloadInfo(const QRLFileDownloadInfo&) = default;
QRLFileDownloadInfo& QRLFileDownloadInfo::operator=(const QRLFileDownloadInfo&) = default;
QRLFileDownloadInfo::~QRLFileDownloadInfo() = default;

const std::string QRLFileDownloadInfo::getDst() const { return dst; }

int QRLFileDownloadInfo::saveBuffer(const char* buf, int len) {
  if (len < 0 || (buf == nullptr && len > 0)) return -1;
  data.append(buf, static_cast<std::size_t>(len));
  return 0;
}

void QRLFileDownloadInfo::setDst(const std::string& destination) { dst = destination; }
const QRLFilerOptions& QRLFileDownloadInfo::getOptions() const { return options; }
void QRLFileDownloadInfo::setOptions(const QRLFilerOptions& opts) { options.flags = opts.flags; }
const QRLSecurityAttributes* QRLFileDownloadInfo::getAttrs() const { return attrs; }
void QRLFileDownloadInfo::setAttrs(const QRLSecurityAttributes* a) { attrs = a; }

// ---------------------------------------------------------------------------
// QRLFile

QRLFile::QRLFile(int descriptor) : fd(descriptor) {}
QRLFile::QRLFile(const QRLFile&) = default;
QRLFile& QRLFile::operator=(const QRLFile&) = default;
QRLFile::~QRLFile() { close(); }

bool QRLFile::isOpened() const { return fd != -1; }

void QRLFile::close() {
  if (fd == -1) return;
  win_close(fd);
  fd = -1;
}

int QRLFile::openFile(const std::string& path, int flags, std::int64_t offset,
                      const QRLSecurityAttributes* attrs, std::int64_t* size) {
  if (!isOpened()) {
    fd = openU(path.c_str(), flags, attrs != nullptr ? attrs->mode : kPrivateMode);
    if (!isOpened()) return -1;
  }
  if (offset > 0 && win_lseeki64(fd, offset, 0) < 0) {
    closeKeepingErrno(*this);
    return -1;
  }
  if (size == nullptr) return 0;
  win_stat64 st;
  if (win_fstat64(fd, &st) != 0) {
    closeKeepingErrno(*this);
    return -1;
  }
  *size = st.st_size - (offset > 0 ? offset : 0);
  return 0;
}

int QRLFile::openRead(const std::string& path, std::int64_t offset, std::int64_t* size) {
  return openFile(path, QRL_O_BINARY | QRL_O_RDONLY, offset, nullptr, size);
}

int QRLFile::openWrite(const std::string& path, std::int64_t offset, const QRLFilerOptions& options,
                       const QRLSecurityAttributes* attrs) {
  int flags = QRL_O_BINARY | QRL_O_WRONLY | QRL_O_CREAT;
  if ((options.flags & QRLFilerOptions::kOverwrite) == 0) flags |= QRL_O_EXCL;
  if (offset == kAppend) flags |= QRL_O_APPEND;
  if (offset == kTruncate) flags |= QRL_O_TRUNC;
  return openFile(path, flags, offset, attrs, nullptr);
}

// ---------------------------------------------------------------------------
// QRLFileUploadFromFile

QRLFileUploadFromFile::QRLFileUploadFromFile(const std::string& source, const std::string& p,
                                             std::int64_t s, std::int64_t o)
    : QRLFileUploadInfo(source, p, s, o, nullptr),
      file(),
      buffer(nullptr),
      m_capacity(0),
      m_descriptorGiven(false) {
  getSize();
}

QRLFileUploadFromFile::QRLFileUploadFromFile(int descriptor, const std::string& p, std::int64_t s,
                                             std::int64_t o)
    : QRLFileUploadInfo(std::string(), p, s, o, nullptr),
      file(descriptor),
      buffer(nullptr),
      m_capacity(0),
      m_descriptorGiven(descriptor != -1) {
  getSize();
}

QRLFileUploadFromFile::QRLFileUploadFromFile(const QRLFileUploadFromFile& other)
    : QRLFileUploadInfo(other), file(), buffer(nullptr), m_capacity(0), m_descriptorGiven(false) {}

QRLFileUploadFromFile& QRLFileUploadFromFile::operator=(const QRLFileUploadFromFile& other) {
  if (this != &other) {
    QRLFileUploadFromFile::finish();
    QRLFileUploadInfo::operator=(other);
    m_descriptorGiven = false;
  }
  return *this;
}

QRLFileUploadFromFile::~QRLFileUploadFromFile() { QRLFileUploadFromFile::finish(); }

void QRLFileUploadFromFile::getSize() {
  if (size != -1) return;
  const int saved = errno;
  if (m_descriptorGiven) {
    // Measured without moving or closing it: the caller handed it in to be
    // read, and start positions it.
    win_stat64 st;
    if (win_fstat64(file.fd, &st) == 0) size = st.st_size - (offset > 0 ? offset : 0);
  } else {
    std::int64_t measured = -1;
    if (file.openRead(src, offset, &measured) == 0) size = measured;
    file.close();
  }
  errno = saved;
}

int QRLFileUploadFromFile::start() {
  // A second start begins afresh: its own file is opened anew at offset.
  delete[] buffer;
  buffer = nullptr;
  m_capacity = 0;
  if (!m_descriptorGiven) file.close();

  std::int64_t remaining = -1;
  int opened = 0;
  if (m_descriptorGiven && file.isOpened() && offset <= 0) {
    // openFile moves only to offsets above 0; a handed-in descriptor may
    // stand anywhere.
    opened = win_lseeki64(file.fd, 0, 0) < 0 ? -1 : 0;
    if (opened != 0) closeKeepingErrno(file);
  }
  if (opened == 0) opened = file.openRead(src, offset, &remaining);
  if (opened != 0) {
    const int error = errno;
    setErrorMessage("Cannot open src file \"%s\": %s [%d]", src.c_str(), std::strerror(error),
                    error);
    return -1;
  }
  if (size == -1) size = remaining;
  if (size > remaining || size < 0) {
    closeKeepingErrno(file);
    setErrorMessage("Src file size was changed \"%s\"", src.c_str());
    return -1;
  }
  m_capacity = size < kMaxPiece ? static_cast<int>(size) : kMaxPiece;
  buffer = new char[static_cast<std::size_t>(m_capacity)];
  return 0;
}

void QRLFileUploadFromFile::finish() {
  delete[] buffer;
  buffer = nullptr;
  m_capacity = 0;
  closeKeepingErrno(file);
}

int QRLFileUploadFromFile::fillBuffer(const char*& buf, int& len) {
  int want = len < kMaxPiece ? len : kMaxPiece;
  if (want > m_capacity) want = m_capacity;
  int got = 0;
  if (want <= 0) {
    errno = buffer == nullptr ? EBADF : EINVAL;
  } else {
    got = win_read(file.fd, buffer, static_cast<unsigned int>(want));
  }
  if (got < 1) {
    const int error = errno;
    setErrorMessage("Cannot read from file \"%s\": %s [%d]", src.c_str(), std::strerror(error),
                    error);
    return -1;
  }
  buf = buffer;
  len = got;
  return 0;
}

// ---------------------------------------------------------------------------
// QRLFileDownloadToFile

QRLFileDownloadToFile::QRLFileDownloadToFile(const std::string& p, const std::string& destination,
                                             std::int64_t s, std::int64_t o,
                                             const QRLFilerOptions& opts,
                                             const QRLSecurityAttributes* a)
    : QRLFileDownloadInfo(destination, p, s, o, opts, a), file() {}

QRLFileDownloadToFile::QRLFileDownloadToFile(const std::string& p, int descriptor, std::int64_t s,
                                             std::int64_t o)
    : QRLFileDownloadInfo(std::string(), p, s, o, QRLFilerOptions(QRLFilerOptions::kOverwrite),
                          nullptr),
      file(descriptor) {}

QRLFileDownloadToFile::QRLFileDownloadToFile(const QRLFileDownloadToFile& other)
    : QRLFileDownloadInfo(other), file() {}

QRLFileDownloadToFile& QRLFileDownloadToFile::operator=(const QRLFileDownloadToFile& other) {
  if (this != &other) {
    QRLFileDownloadToFile::finish();
    QRLFileDownloadInfo::operator=(other);
  }
  return *this;
}

QRLFileDownloadToFile::~QRLFileDownloadToFile() { QRLFileDownloadToFile::finish(); }

int QRLFileDownloadToFile::start() {
  const int result = file.openWrite(dst, offset, options, attrs);
  if (result != 0) {
    const int error = errno;
    setErrorMessage("Cannot open dst file \"%s\": %s [%d]", dst.c_str(), std::strerror(error),
                    error);
  }
  return result;
}

void QRLFileDownloadToFile::finish() { closeKeepingErrno(file); }

int QRLFileDownloadToFile::saveBuffer(const char* buf, int len) {
  bool done = false;
  if (len < 0 || (buf == nullptr && len > 0)) {
    errno = EINVAL;
  } else if (!file.isOpened()) {
    errno = EBADF;
  } else {
    int written = 0;
    while (written < len) {
      const int n = win_write(file.fd, buf + written, static_cast<unsigned int>(len - written));
      if (n <= 0) break;
      written += n;
    }
    done = written == len;
  }
  if (!done) {
    const int error = errno;
    setErrorMessage("Cannot write to file \"%s\": %s [%d]", dst.c_str(), std::strerror(error),
                    error);
    return -1;
  }
  return 0;
}

}  // namespace QRL
