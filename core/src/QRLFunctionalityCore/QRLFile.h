#pragma once
// The local side of a file transfer: sources that hand out the content of
// an upload piece by piece (from memory or from a local file), sinks that
// take the pieces of a download (into memory or into a local file), and the
// file-descriptor holder they use.
//
// A transfer runs: construct, start, then fillBuffer (upload) until size
// bytes were handed out or saveBuffer (download) for each piece in order,
// then finish or destruction. Failures return -1 and leave one text for
// lastErrorMessage of <QRLCommon/QRLError.h>, with errno as the system set
// it; nothing is logged. Nothing here is locked: one transfer object serves
// one thread at a time.
//
// Local paths are opened by openU of <QRLCommon/QRLFile.h>: a path inside a
// client's upload folder (what QRLFilePathReader makes of a "$SESSION$"
// path) is opened beneath that folder and never through a symbolic link, so
// a link that the client placed there, or the folder swapped for a link
// after the path was read, fails the open (errno ELOOP, or EXDEV for a
// "..") and creates nothing. Code of its own that opens such a path must go
// through openU (or QRLFile) too.

#include <QRLFunctionalityCore/QRLFileType.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

#include <cstdint>
#include <string>

namespace QRL {

// Content held in memory, `src` naming where it comes from. The base's
// `path` is the destination of the upload.
class QRLFC_EXPORT QRLFileUploadInfo : public QRLFileInfo {
 public:
  std::string src;

  QRLFileUploadInfo();
  // data null leaves the content empty. size -1 takes data as a
  // NUL-terminated text and size becomes its length; size 0 or more copies
  // exactly size bytes; a size below -1 copies nothing.
  QRLFileUploadInfo(const std::string& source, const std::string& p, std::int64_t s, std::int64_t o,
                    const char* bytes);
  QRLFileUploadInfo(const std::string& p, std::int64_t s, std::int64_t o, const char* bytes);
  QRLFileUploadInfo(const QRLFileUploadInfo&);
  QRLFileUploadInfo& operator=(const QRLFileUploadInfo&);
  ~QRLFileUploadInfo() override;

  const std::string getSrc() const override;

  // Hands out the whole content at every call (len on input is not used):
  // buf points into data, valid until data changes. Fails, buf and len
  // unchanged, when size is above 0x7FFFFFFF or differs from the bytes
  // held.
  virtual int fillBuffer(const char*& buf, int& len);
  virtual void setSrc(const std::string& source);
};

// Collects the content of a download in memory. `path` is where it comes
// from, `dst` the local name; attrs is not owned.
class QRLFC_EXPORT QRLFileDownloadInfo : public QRLFileInfo {
 public:
  std::string dst;
  QRLFilerOptions options;
  const QRLSecurityAttributes* attrs;

  QRLFileDownloadInfo();
  QRLFileDownloadInfo(const std::string& destination, const std::string& p, std::int64_t s,
                      std::int64_t o, const QRLFilerOptions& opts, const QRLSecurityAttributes* a);
  QRLFileDownloadInfo(const QRLFileDownloadInfo&);
  QRLFileDownloadInfo& operator=(const QRLFileDownloadInfo&);
  ~QRLFileDownloadInfo() override;

  const std::string getDst() const override;

  // Appends the len bytes at buf to data; -1 for a negative len, or a null
  // buf with bytes to take.
  virtual int saveBuffer(const char* buf, int len);
  virtual void setDst(const std::string& destination);
  virtual const QRLFilerOptions& getOptions() const;
  virtual void setOptions(const QRLFilerOptions& opts);
  virtual const QRLSecurityAttributes* getAttrs() const;
  virtual void setAttrs(const QRLSecurityAttributes* a);
};

// An open file descriptor of the runtime (win_* of <win32/QRLWinRuntime.h>),
// or -1 when closed. The holder closes it when it goes. Copying copies the
// descriptor number: of two holders of one open descriptor only one may
// close it, so never copy an open one. Failures return -1 with errno as
// the system set it (it survives the holder's own clean-up); no text is
// set.
struct QRLFC_EXPORT QRLFile {
  int fd;

  explicit QRLFile(int descriptor = -1);
  QRLFile(const QRLFile&);
  QRLFile& operator=(const QRLFile&);
  ~QRLFile();

  bool isOpened() const;
  // Closes an open descriptor; nothing when closed.
  void close();

  // When closed, opens path with openU and the open flags of
  // <QRLCommon/QRLFile.h> (the descriptor is not inherited by child
  // processes; a path inside an upload folder is opened beneath it, through
  // no link) and the mode of attrs for a created file, 0600 without attrs;
  // when open, uses the open descriptor. Then moves to offset when it is above 0 and, with size
  // given, stores the bytes after that offset. A failure after the open
  // closes the file.
  int openFile(const std::string& path, int flags, std::int64_t offset,
               const QRLSecurityAttributes* attrs, std::int64_t* size);
  // For reading; size (may be null) receives the bytes after offset.
  int openRead(const std::string& path, std::int64_t offset, std::int64_t* size);
  // For writing: creates the file, refusing an existing one (or link)
  // unless options has kOverwrite; offset -1 appends, -2 empties the file
  // first, above 0 writes from there.
  int openWrite(const std::string& path, std::int64_t offset, const QRLFilerOptions& options,
                const QRLSecurityAttributes* attrs);
};

// An upload read from a local file (`src`, or a descriptor handed in, which
// the upload then owns), at most 512 KiB at a time through one buffer. A
// copy takes the record fields but starts closed and without a buffer.
class QRLFC_EXPORT QRLFileUploadFromFile : public QRLFileUploadInfo {
 public:
  // The most that one piece holds.
  static constexpr int kMaxPiece = 0x80000;

  QRLFile file;
  // The piece buffer, min(kMaxPiece, size) bytes after start; owned.
  char* buffer;

  // With size -1 the bytes after offset are measured here (size stays -1
  // when src cannot be opened); the file is closed again.
  QRLFileUploadFromFile(const std::string& source, const std::string& p, std::int64_t s,
                        std::int64_t o);
  // With size -1 the bytes after offset are measured through descriptor,
  // which stays open where it is.
  QRLFileUploadFromFile(int descriptor, const std::string& p, std::int64_t s, std::int64_t o);
  QRLFileUploadFromFile(const QRLFileUploadFromFile&);
  // Finishes this transfer first.
  QRLFileUploadFromFile& operator=(const QRLFileUploadFromFile&);
  ~QRLFileUploadFromFile() override;

  // Opens src (or positions the descriptor) at offset and allocates the
  // buffer. A size still -1 becomes the bytes after offset. Fails with
  // "Cannot open src file" when the file cannot be opened or positioned,
  // and with "Src file size was changed" when fewer bytes than size lie
  // after offset or size is negative; either leaves the file closed and no
  // buffer. A second start first releases what the first one took.
  int start() override;
  // Frees the buffer and closes the file.
  void finish() override;
  // Reads the next piece, at most min(len, kMaxPiece) bytes and never more
  // than the buffer holds: buf points into the buffer, valid until the next
  // call. Fails with "Cannot read from file" when nothing could be read
  // (the end of the file included), buf and len unchanged; the file stays
  // open.
  int fillBuffer(const char*& buf, int& len) override;

 private:
  void getSize();

  int m_capacity;  // bytes of buffer
  bool m_descriptorGiven;
};

// A download written to a local file (`dst`, or a descriptor handed in,
// which the download then owns). A copy takes the record fields but starts
// closed.
class QRLFC_EXPORT QRLFileDownloadToFile : public QRLFileDownloadInfo {
 public:
  QRLFile file;

  // p is the path of the message, destination the local file.
  QRLFileDownloadToFile(const std::string& p, const std::string& destination, std::int64_t s,
                        std::int64_t o, const QRLFilerOptions& opts,
                        const QRLSecurityAttributes* a);
  // Writes through descriptor; options hold kOverwrite only.
  QRLFileDownloadToFile(const std::string& p, int descriptor, std::int64_t s, std::int64_t o);
  QRLFileDownloadToFile(const QRLFileDownloadToFile&);
  // Finishes this transfer first.
  QRLFileDownloadToFile& operator=(const QRLFileDownloadToFile&);
  ~QRLFileDownloadToFile() override;

  // openWrite of dst with offset, options and attrs; with a descriptor
  // open already only the offset is applied. Fails with "Cannot open dst
  // file".
  int start() override;
  void finish() override;
  // Writes all len bytes; fails with "Cannot write to file" when the system
  // stops it, the file is not open or len is negative.
  int saveBuffer(const char* buf, int len) override;
};

}  // namespace QRL
