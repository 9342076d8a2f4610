#pragma once
// The records of the file service: file entries with their nested entries,
// listing filters, operation options, the mode of created files, the
// identity an operation runs under, one piece of a file in transit, and
// the reader of file paths that expands the session marker.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace QRL {

// One file-system entry and the entries below it. `mask` tells which
// optional attributes are held, one bit each (the QRLFileType::k* bits);
// an attribute whose bit is clear means nothing. Copies share the child
// entries.
struct QRLFC_EXPORT QRLFileType {
  // The bits of `mask`; they also name the elements of the mask functors.
  static constexpr unsigned int kType = 0x1;
  static constexpr unsigned int kMode = 0x2;
  static constexpr unsigned int kUser = 0x4;
  static constexpr unsigned int kUid = 0x8;
  static constexpr unsigned int kGroup = 0x10;
  static constexpr unsigned int kGid = 0x20;
  static constexpr unsigned int kSize = 0x40;
  static constexpr unsigned int kTime1023 = 0x80;
  static constexpr unsigned int kValue1136 = 0x100;
  static constexpr unsigned int kText1137 = 0x200;
  static constexpr unsigned int kName = 0x400;
  static constexpr unsigned int kText1798 = 0x800;

  // The deepest nesting read or written, the entry itself being level 1:
  // a peer's message must not run the recursion off the stack.
  static constexpr int kMaxDepth = 256;

  std::vector<boost::shared_ptr<QRLFileType> > children;
  std::string name;
  int type;
  int mode;
  std::string user;
  int uid;
  std::string group;
  int gid;
  std::int64_t size;
  std::int64_t time1023;
  int value1136;
  std::string text1137;
  std::string text1798;
  std::vector<std::int64_t> list1087;
  unsigned int mask;

  QRLFileType();
  QRLFileType(const QRLFileType&);
  QRLFileType& operator=(const QRLFileType&);
  ~QRLFileType();

  // Fails without a readable 1026, on a child entry that fails, and on
  // entries nested deeper than kMaxDepth; children read before the failing
  // one stay, the failing one is dropped, and the iterator is back on the
  // entry's node.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLFileType& entry) const;
  };
  // Fails on a null child entry and on entries nested deeper than
  // kMaxDepth, leaving what was written before; the iterator is back on
  // the entry's node.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLFileType& entry) const;
  };
};

// Each set bit of a QRLFileType mask as an empty element, in the order
// 1007, 1026, 1135, 1025, 1030, 1029, 1027, 1024, 1023, 1136, 1137, 1798;
// bits without an element write nothing. Always 0.
struct QRLFC_EXPORT QRLWriterFileTypeMask : QRLWriterBase {
  int operator()(QRLMessageIterator& it, unsigned int mask) const;
};
// The mask of the elements of that list present under the node. Always 0.
struct QRLFC_EXPORT QRLReaderFileTypeMask {
  int operator()(const QRLMessageIterator& it, unsigned int& mask) const;
};

// A listing filter: a criterion counts when its bit in `mask` is set. The
// owner is given by name (kUser), by id (kUid) or by an id range (kUidRange),
// the group in the same three ways.
struct QRLFC_EXPORT QRLFileFilter {
  static constexpr unsigned int kType = 0x1;
  static constexpr unsigned int kUser = 0x2;
  static constexpr unsigned int kUid = 0x4;
  static constexpr unsigned int kUidRange = 0x8;
  static constexpr unsigned int kGroup = 0x10;
  static constexpr unsigned int kGid = 0x20;
  static constexpr unsigned int kGidRange = 0x40;
  static constexpr unsigned int kTime1146 = 0x80;
  static constexpr unsigned int kTime1147 = 0x100;
  static constexpr unsigned int kValue1149 = 0x200;
  static constexpr unsigned int kValue1148 = 0x400;
  static constexpr unsigned int kName = 0x800;
  static constexpr unsigned int kText1150 = 0x1000;

  int type;
  std::string user;
  int uid;
  int uidFirst;
  int uidLast;
  std::string group;
  int gid;
  int gidFirst;
  int gidLast;
  std::int64_t time1146;
  std::int64_t time1147;
  std::int64_t value1148;
  std::int64_t value1149;
  std::string name;
  std::string text1150;
  unsigned int mask;

  QRLFileFilter();

  // Never fails. The mask is rebuilt from what is present; fields whose
  // element is absent keep their values. A name wins over an id, an id
  // over a range, and a range needs both ends.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLFileFilter& filter) const;
  };
  // Always 0; writes the criteria whose bit is set, one form each for the
  // owner and the group (range, else name, else id).
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLFileFilter& filter) const;
  };
};

// The options of a file operation, one bit each.
struct QRLFC_EXPORT QRLFilerOptions {
  // The operation may replace an existing file.
  static constexpr unsigned int kOverwrite = 0x1;
  static constexpr unsigned int kOption2 = 0x2;
  static constexpr unsigned int kOption4 = 0x4;
  // 0x10 and 0x20 share one element; 0x20 wins when both are set.
  static constexpr unsigned int kOption10 = 0x10;
  static constexpr unsigned int kOption20 = 0x20;
  static constexpr unsigned int kOption40 = 0x40;
  static constexpr unsigned int kOption80 = 0x80;

  unsigned int flags;

  QRLFilerOptions() : flags(0) {}
  explicit QRLFilerOptions(unsigned int f) : flags(f) {}

  // Never fails; the flags are rebuilt from what is present.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLFilerOptions& options) const;
  };
  // Always 0; bits without an element (0x8 and above 0x80) are not written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLFilerOptions& options) const;
  };
};

// The permission mode given to a file that is created (only its permission
// bits count). The two platform variants add nothing.
class QRLFC_EXPORT QRLSecurityAttributes {
 public:
  explicit QRLSecurityAttributes(int m = 0777);
  QRLSecurityAttributes(const QRLSecurityAttributes&);
  QRLSecurityAttributes& operator=(const QRLSecurityAttributes&);
  virtual ~QRLSecurityAttributes();

  int mode;

  // Without a readable 1135 the iterator's code, mode unchanged.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSecurityAttributes& attrs) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLSecurityAttributes& attrs) const;
  };
};

class QRLFC_EXPORT QRLSecurityAttributesLin : public QRLSecurityAttributes {
 public:
  explicit QRLSecurityAttributesLin(int m = 0777);
  QRLSecurityAttributesLin(const QRLSecurityAttributesLin&);
  QRLSecurityAttributesLin& operator=(const QRLSecurityAttributesLin&);
  ~QRLSecurityAttributesLin() override;
};

class QRLFC_EXPORT QRLSecurityAttributesWin : public QRLSecurityAttributes {
 public:
  explicit QRLSecurityAttributesWin(int m = 0777);
  QRLSecurityAttributesWin(const QRLSecurityAttributesWin&);
  QRLSecurityAttributesWin& operator=(const QRLSecurityAttributesWin&);
  ~QRLSecurityAttributesWin() override;
};

// The user and supplementary groups a file operation runs as. The user is
// named by `user` or, when that is empty, by `uid` (-1: none); the groups
// by `groups` or, when that is empty, by `gids`. A default record names
// nobody, so it never stands for uid 0.
class QRLFC_EXPORT QRLUserCredentials {
 public:
  std::string user;
  int uid = -1;
  std::vector<std::string> groups;
  std::vector<int> gids;
  int value1176 = 0;

  // Never fails; lists are appended to. A name is read in preference to
  // an id. Each group id is a 1027 child, holding the id in a 1030 inside
  // it or as its own value; a child with neither ends the id list.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLUserCredentials& creds) const;
  };
  // Always 0. Group ids are written as the 1027 children's own values.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLUserCredentials& creds) const;
  };
};

// One piece of a file in transit: where it goes or comes from (`path`),
// the file's size (-1: not given), the piece's offset (-1 append, -2
// replace the whole file) and the bytes. Base of the transfer sources and
// sinks of <QRLFunctionalityCore/QRLFile.h>, which give the operations
// their meaning; here start and finish do nothing and both names are
// `path`.
class QRLFC_EXPORT QRLFileInfo {
 public:
  std::string path;
  std::int64_t size;
  std::int64_t offset;
  std::string data;

  QRLFileInfo();
  QRLFileInfo(const std::string& p, std::int64_t s, std::int64_t o);
  QRLFileInfo(const QRLFileInfo&);
  QRLFileInfo& operator=(const QRLFileInfo&);
  virtual ~QRLFileInfo();

  // Prepares the transfer; 0 on success.
  virtual int start();
  // Ends the transfer and releases what start took.
  virtual void finish();
  virtual const std::string getSrc() const;
  virtual const std::string getDst() const;

  // The result of reading 1156; size, offset and data are read when
  // present and never fail the read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLFileInfo& info) const;
  };
  // Always 0; empty data is not written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLFileInfo& info) const;
  };
};

// Reads a file path, the current node's value. A path that starts with the
// session marker "$SESSION$" names a file in the upload folder of the
// client that sent the message (the message's session, else its origin):
// the marker is replaced with that folder, the rest kept as it is. Such a
// path fails (-1, path as read) when no client id is found or the id is no
// plain name, when the folder cannot be had, or when the rest would leave
// the folder: it must be empty or start with "/", and hold neither a ".."
// segment (split at "/" and "\") nor a NUL. Other paths are returned as
// read. Fails also when the value cannot be read, the path then unchanged.
// Creates the client's upload folder when it is missing. The result is only
// text: open it through openU of <QRLCommon/QRLFile.h> (as QRLFile does),
// which refuses links in the folder and the folder swapped for one later.
// The client id is what the message header says (not verified here).
struct QRLFC_EXPORT QRLFilePathReader {
  int operator()(const QRLMessageIterator& it, std::string& path) const;
};

}  // namespace QRL
