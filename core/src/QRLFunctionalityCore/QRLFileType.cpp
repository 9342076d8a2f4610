#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLFunctionalityCore/QRLFileType.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kElemTime1023 = 1023;    // a time of a file entry
constexpr int kElemMode = 1135;        // the mode: of a file entry, of security attributes
constexpr int kElemValue1136 = 1136;   // an int of a file entry
constexpr int kElemText1137 = 1137;    // a text of a file entry (Base64)
constexpr int kElemText1798 = 1798;    // a text of a file entry
constexpr int kElemChild = 1161;       // a nested file entry
constexpr int kElemUidFirst = 1142;    // first user id of a filter range (bit 0x8)
constexpr int kElemUidLast = 1143;     // last user id of a filter range (bit 0x8)
constexpr int kElemGidFirst = 1144;    // first group id of a filter range (bit 0x40)
constexpr int kElemGidLast = 1145;     // last group id of a filter range (bit 0x40)
constexpr int kElemValue1148 = 1148;   // a 64-bit value of a filter (bit 0x400)
constexpr int kElemValue1149 = 1149;   // a 64-bit value of a filter (bit 0x200)
constexpr int kElemText1150 = 1150;    // a text of a filter (Base64, bit 0x1000)
constexpr int kElemOption1151 = 1151;  // file option 0x2
constexpr int kElemOption1140 = 1140;  // file option 0x4
constexpr int kElemOption1138 = 1138;  // file option 0x10, or 0x20 holding 1139
constexpr int kElemOption1139 = 1139;  // inside 1138: option 0x20 rather than 0x10
constexpr int kElemOption1170 = 1170;  // file option 0x40
constexpr int kElemOption1174 = 1174;  // file option 0x80
constexpr int kElemValue1176 = 1176;   // an int of the user credentials

// The elements of the file-type mask bits, in the order the mask functors
// handle them; the order is what peers have always received.
struct MaskElement {
  unsigned int bit;
  int element;
};
constexpr MaskElement kMaskElements[] = {
    {QRLFileType::kType, kElemType},         {QRLFileType::kName, kElemName},
    {QRLFileType::kMode, kElemMode},         {QRLFileType::kUser, kElemUser},
    {QRLFileType::kUid, kElemUserId},        {QRLFileType::kGroup, kElemGroup},
    {QRLFileType::kGid, kElemGroupId},       {QRLFileType::kSize, kElemSize},
    {QRLFileType::kTime1023, kElemTime1023}, {QRLFileType::kValue1136, kElemValue1136},
    {QRLFileType::kText1137, kElemText1137}, {QRLFileType::kText1798, kElemText1798},
};

// The option bits that are plain empty elements, in writing order.
constexpr MaskElement kOptionElements[] = {
    {QRLFilerOptions::kOverwrite, kElemOverwrite}, {QRLFilerOptions::kOption2, kElemOption1151},
    {QRLFilerOptions::kOption4, kElemOption1140},  {QRLFilerOptions::kOption40, kElemOption1170},
    {QRLFilerOptions::kOption80, kElemOption1174},
};

// The session marker at the start of a path. Kept here rather than taken
// from QRLFilerBase::SESSION_DIR, so that reading a path never depends on
// the order in which the library's statics are built.
constexpr char kSessionMarker[] = "$SESSION$";
constexpr std::size_t kSessionMarkerLength = sizeof kSessionMarker - 1;

// Reads the entry on the current node at nesting level depth (1 for the
// entry the caller asked for); the cursor ends on that node on every path.
int readEntry(const QRLMessageIterator& it, QRLFileType& e, int depth) {
  if (depth > QRLFileType::kMaxDepth) return -1;
  e.mask = 0;
  if (it.getValueBase64(e.name, kElemName) != 0) return -1;
  e.mask |= QRLFileType::kName;

  if (it.firstChild(kElemChild) == 0) {
    do {
      boost::shared_ptr<QRLFileType> child(new QRLFileType());
      if (readEntry(it, *child, depth + 1) != 0) {
        it.seekUp();
        return -1;
      }
      e.children.push_back(child);
    } while (it.nextSibling(kElemChild) == 0);
    it.seekUp();
  }

  if (it.getValue(e.type, kElemType) == 0) e.mask |= QRLFileType::kType;
  if (it.getValue(e.mode, kElemMode) == 0) e.mask |= QRLFileType::kMode;
  if (it.getValue(e.user, kElemUser) == 0) e.mask |= QRLFileType::kUser;
  if (it.getValue(e.group, kElemGroup) == 0) e.mask |= QRLFileType::kGroup;
  if (it.getValue(e.uid, kElemUserId) == 0) e.mask |= QRLFileType::kUid;
  if (it.getValue(e.gid, kElemGroupId) == 0) e.mask |= QRLFileType::kGid;
  if (it.getValue(e.value1136, kElemValue1136) == 0) e.mask |= QRLFileType::kValue1136;
  if (it.getValueBase64(e.text1137, kElemText1137) == 0) e.mask |= QRLFileType::kText1137;
  if (it.getValue(e.text1798, kElemText1798) == 0) e.mask |= QRLFileType::kText1798;
  if (it.getValueLongLong(e.size, kElemSize) == 0) e.mask |= QRLFileType::kSize;
  if (it.getValueTime(e.time1023, kElemTime1023) == 0) e.mask |= QRLFileType::kTime1023;

  if (it.firstChild(kElemOffset) == 0) {
    std::int64_t value = 0;
    // An unreadable entry ends the list; the entry itself still counts.
    while (it.getValueLongLong(value, 0) == 0) {
      e.list1087.push_back(value);
      if (it.nextSibling(kElemOffset) != 0) break;
    }
    it.seekUp();
  }
  return 0;
}

// Writes the entry on the current node at nesting level depth; the cursor
// ends on that node on every path.
int writeEntry(QRLMessageIterator& it, const QRLFileType& e, int depth) {
  if (depth > QRLFileType::kMaxDepth) return -1;
  it.putValueBase64(e.name, kElemName);
  for (const boost::shared_ptr<QRLFileType>& child : e.children) {
    if (!child) return -1;
    if (it.newChild(kElemChild) != 0) return -1;
    const int result = writeEntry(it, *child, depth + 1);
    it.seekUp();
    if (result != 0) return -1;
  }
  const unsigned int m = e.mask;
  if (m & QRLFileType::kType) it.putValue(e.type, kElemType);
  if (m & QRLFileType::kMode) it.putValue(e.mode, kElemMode);
  if (m & QRLFileType::kUser) it.putValue(e.user, kElemUser);
  if (m & QRLFileType::kGroup) it.putValue(e.group, kElemGroup);
  if (m & QRLFileType::kUid) it.putValue(e.uid, kElemUserId);
  if (m & QRLFileType::kGid) it.putValue(e.gid, kElemGroupId);
  if (m & QRLFileType::kValue1136) it.putValue(e.value1136, kElemValue1136);
  if (m & QRLFileType::kText1137) it.putValueBase64(e.text1137, kElemText1137);
  if (m & QRLFileType::kText1798) it.putValue(e.text1798, kElemText1798);
  if (m & QRLFileType::kSize) it.putValueLongLong(e.size, kElemSize);
  if (m & QRLFileType::kTime1023) it.putValueTime(e.time1023, kElemTime1023);
  for (std::int64_t value : e.list1087) it.putValueLongLong(value, kElemOffset);
  return 0;
}

// Reads an int child into value only when it is there and readable.
bool readInt(const QRLMessageIterator& it, int& value, int id) {
  int v = 0;
  if (it.getValue(v, id) != 0) return false;
  value = v;
  return true;
}

// One group id of the credentials: a 1030 inside the 1027 child, as the
// older peers send it, else the child's own value, as this library writes
// it.
int readGroupId(const QRLMessageIterator& it, std::vector<int>& gids) {
  int gid = 0;
  if (!readInt(it, gid, kElemUserId) && !readInt(it, gid, 0)) return -1;
  gids.push_back(gid);
  return 0;
}

// A client id names a folder: a plain name, never a way up or down.
bool isPlainClientId(const std::string& id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// What follows the marker stays inside the folder: nothing, or a path that
// starts with "/" and has no ".." segment (either separator) and no NUL.
bool staysInside(const std::string& rest) {
  if (rest.empty()) return true;
  if (rest[0] != '/') return false;
  if (rest.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("/\\", start);
    if (end == std::string::npos) end = rest.size();
    if (rest.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// The id of the client that sent the message: its session, else its
// origin; empty when neither names one.
std::string senderId(const QRLMessageIterator& it) {
  std::string id;
  const QRLMessage* const msg = it.getMessage();
  if (msg != nullptr && msg->getSession(id) == 0 && !id.empty()) return id;
  id.clear();
  if (it.getOrigin(id) != 0) id.clear();
  return id;
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLFileType

QRLFileType::QRLFileType()
    : children(),
      name(),
      type(0),
      mode(0),
      user(),
      uid(0),
      group(),
      gid(0),
      size(0),
      time1023(0),
      value1136(0),
      text1137(),
      text1798(),
      list1087(),
      mask(0) {}

QRLFileType::QRLFileType(const QRLFileType&) = default;
QRLFileType& QRLFileType::operator=(const QRLFileType&) = default;
QRLFileType::~QRLFileType() = default;

int QRLFileType::Reader::operator()(const QRLMessageIterator& it, QRLFileType& entry) const {
  return readEntry(it, entry, 1);
}

int QRLFileType::Writer::operator()(QRLMessageIterator& it, const QRLFileType& entry) const {
  return writeEntry(it, entry, 1);
}

int QRLWriterFileTypeMask::operator()(QRLMessageIterator& it, unsigned int mask) const {
  for (const MaskElement& m : kMaskElements) {
    if (mask & m.bit) it.putChild(m.element);
  }
  return 0;
}

int QRLReaderFileTypeMask::operator()(const QRLMessageIterator& it, unsigned int& mask) const {
  mask = 0;
  for (const MaskElement& m : kMaskElements) {
    if (it.seekPresence(m.element) == 0) mask |= m.bit;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLFileFilter

QRLFileFilter::QRLFileFilter()
    : type(0),
      user(),
      uid(0),
      uidFirst(0),
      uidLast(0),
      group(),
      gid(0),
      gidFirst(0),
      gidLast(0),
      time1146(0),
      time1147(0),
      value1148(0),
      value1149(0),
      name(),
      text1150(),
      mask(0) {}

int QRLFileFilter::Reader::operator()(const QRLMessageIterator& it, QRLFileFilter& f) const {
  f.mask = 0;
  if (it.getValueBase64(f.name, kElemName) == 0) f.mask |= QRLFileFilter::kName;
  if (it.getValue(f.type, kElemType) == 0) f.mask |= QRLFileFilter::kType;
  if (it.getValueBase64(f.text1150, kElemText1150) == 0) f.mask |= QRLFileFilter::kText1150;
  if (it.getValueTime(f.time1146, kElemFromTime) == 0) f.mask |= QRLFileFilter::kTime1146;
  if (it.getValueTime(f.time1147, kElemToTime) == 0) f.mask |= QRLFileFilter::kTime1147;
  if (it.getValueLongLong(f.value1148, kElemValue1148) == 0) f.mask |= QRLFileFilter::kValue1148;
  if (it.getValueLongLong(f.value1149, kElemValue1149) == 0) f.mask |= QRLFileFilter::kValue1149;

  int first = 0;
  int last = 0;
  if (it.getValue(f.user, kElemUser) == 0) {
    f.mask |= QRLFileFilter::kUser;
  } else if (readInt(it, f.uid, kElemUserId)) {
    f.mask |= QRLFileFilter::kUid;
  } else if (readInt(it, first, kElemUidFirst) && readInt(it, last, kElemUidLast)) {
    f.uidFirst = first;
    f.uidLast = last;
    f.mask |= QRLFileFilter::kUidRange;
  }
  if (it.getValue(f.group, kElemGroup) == 0) {
    f.mask |= QRLFileFilter::kGroup;
  } else if (readInt(it, f.gid, kElemGroupId)) {
    f.mask |= QRLFileFilter::kGid;
  } else if (readInt(it, first, kElemGidFirst) && readInt(it, last, kElemGidLast)) {
    f.gidFirst = first;
    f.gidLast = last;
    f.mask |= QRLFileFilter::kGidRange;
  }
  return 0;
}

int QRLFileFilter::Writer::operator()(QRLMessageIterator& it, const QRLFileFilter& f) const {
  const unsigned int m = f.mask;
  if (m & QRLFileFilter::kName) it.putValueBase64(f.name, kElemName);
  if (m & QRLFileFilter::kType) it.putValue(f.type, kElemType);
  if (m & QRLFileFilter::kText1150) it.putValueBase64(f.text1150, kElemText1150);
  if (m & QRLFileFilter::kTime1146) it.putValueTime(f.time1146, kElemFromTime);
  if (m & QRLFileFilter::kTime1147) it.putValueTime(f.time1147, kElemToTime);
  if (m & QRLFileFilter::kValue1148) it.putValueLongLong(f.value1148, kElemValue1148);
  if (m & QRLFileFilter::kValue1149) it.putValueLongLong(f.value1149, kElemValue1149);
  if (m & QRLFileFilter::kUidRange) {
    it.putValue(f.uidFirst, kElemUidFirst);
    it.putValue(f.uidLast, kElemUidLast);
  } else if (m & QRLFileFilter::kUser) {
    it.putValue(f.user, kElemUser);
  } else if (m & QRLFileFilter::kUid) {
    it.putValue(f.uid, kElemUserId);
  }
  if (m & QRLFileFilter::kGidRange) {
    it.putValue(f.gidFirst, kElemGidFirst);
    it.putValue(f.gidLast, kElemGidLast);
  } else if (m & QRLFileFilter::kGroup) {
    it.putValue(f.group, kElemGroup);
  } else if (m & QRLFileFilter::kGid) {
    it.putValue(f.gid, kElemGroupId);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLFilerOptions

int QRLFilerOptions::Reader::operator()(const QRLMessageIterator& it,
                                        QRLFilerOptions& options) const {
  options.flags = 0;
  for (const MaskElement& m : kOptionElements) {
    if (it.seekPresence(m.element) == 0) options.flags |= m.bit;
  }
  if (it.seek(kElemOption1138) == 0) {
    options.flags |= it.seekPresence(kElemOption1139) == 0 ? QRLFilerOptions::kOption20
                                                           : QRLFilerOptions::kOption10;
    it.seekUp();
  }
  return 0;
}

int QRLFilerOptions::Writer::operator()(QRLMessageIterator& it,
                                        const QRLFilerOptions& options) const {
  for (const MaskElement& m : kOptionElements) {
    if (options.flags & m.bit) it.putChild(m.element);
  }
  if (options.flags & (QRLFilerOptions::kOption10 | QRLFilerOptions::kOption20)) {
    if (it.newChild(kElemOption1138) == 0) {
      if (options.flags & QRLFilerOptions::kOption20) it.putChild(kElemOption1139);
      it.seekUp();
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Security attributes

QRLSecurityAttributes::QRLSecurityAttributes(int m) : mode(m) {}
QRLSecurityAttributes::QRLSecurityAttributes(const QRLSecurityAttributes&) = default;
QRLSecurityAttributes& QRLSecurityAttributes::operator=(const QRLSecurityAttributes&) = default;
QRLSecurityAttributes::~QRLSecurityAttributes() = default;

int QRLSecurityAttributes::Reader::operator()(const QRLMessageIterator& it,
                                              QRLSecurityAttributes& attrs) const {
  return it.getValue(attrs.mode, kElemMode);
}

int QRLSecurityAttributes::Writer::operator()(QRLMessageIterator& it,
                                              const QRLSecurityAttributes& attrs) const {
  return it.putValue(attrs.mode, kElemMode);
}

QRLSecurityAttributesLin::QRLSecurityAttributesLin(int m) : QRLSecurityAttributes(m) {}
QRLSecurityAttributesLin::QRLSecurityAttributesLin(const QRLSecurityAttributesLin&) = default;
QRLSecurityAttributesLin& QRLSecurityAttributesLin::operator=(const QRLSecurityAttributesLin&) =
    default;
QRLSecurityAttributesLin::~QRLSecurityAttributesLin() = default;

QRLSecurityAttributesWin::QRLSecurityAttributesWin(int m) : QRLSecurityAttributes(m) {}
QRLSecurityAttributesWin::QRLSecurityAttributesWin(const QRLSecurityAttributesWin&) = default;
QRLSecurityAttributesWin& QRLSecurityAttributesWin::operator=(const QRLSecurityAttributesWin&) =
    default;
QRLSecurityAttributesWin::~QRLSecurityAttributesWin() = default;

// ---------------------------------------------------------------------------
// QRLUserCredentials

int QRLUserCredentials::Reader::operator()(const QRLMessageIterator& it,
                                           QRLUserCredentials& c) const {
  if (it.getValue(c.user, kElemUser) != 0) readInt(it, c.uid, kElemUserId);

  // The names are read when there is at least one; only when none could be
  // read do the ids count.
  bool namesRead = false;
  if (it.firstChild(kElemGroup) == 0) {
    namesRead = true;
    do {
      std::string groupName;
      if (it.getValue(groupName, 0) != 0) {
        namesRead = false;
        break;
      }
      c.groups.push_back(groupName);
    } while (it.nextSibling(kElemGroup) == 0);
    it.seekUp();
  }
  if (!namesRead && it.firstChild(kElemGroupId) == 0) {
    while (readGroupId(it, c.gids) == 0 && it.nextSibling(kElemGroupId) == 0) {
    }
    it.seekUp();
  }
  readInt(it, c.value1176, kElemValue1176);
  return 0;
}

int QRLUserCredentials::Writer::operator()(QRLMessageIterator& it,
                                           const QRLUserCredentials& c) const {
  if (!c.user.empty()) {
    it.putValue(c.user, kElemUser);
  } else if (c.uid != -1) {
    it.putValue(c.uid, kElemUserId);
  }
  if (!c.groups.empty()) {
    for (const std::string& g : c.groups) it.putValue(g, kElemGroup);
  } else {
    for (int gid : c.gids) it.putValue(gid, kElemGroupId);
  }
  it.putValue(c.value1176, kElemValue1176);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLFileInfo

QRLFileInfo::QRLFileInfo() : path(), size(-1), offset(-2), data() {}
QRLFileInfo::QRLFileInfo(const std::string& p, std::int64_t s, std::int64_t o)
    : path(p), size(s), offset(o), data() {}
QRLFileInfo::QRLFileInfo(const QRLFileInfo&) = default;
QRLFileInfo& QRLFileInfo::operator=(const QRLFileInfo&) = default;
QRLFileInfo::~QRLFileInfo() = default;

int QRLFileInfo::start() { return 0; }
void QRLFileInfo::finish() {}
const std::string QRLFileInfo::getSrc() const { return path; }
const std::string QRLFileInfo::getDst() const { return path; }

int QRLFileInfo::Reader::operator()(const QRLMessageIterator& it, QRLFileInfo& info) const {
  it.getValueBase64(info.data, kElemBytes1328);
  it.getValueLongLong(info.offset, kElemOffset);
  it.getValueLongLong(info.size, kElemSize);
  return it.getValueBase64(info.path, kElemPath);
}

int QRLFileInfo::Writer::operator()(QRLMessageIterator& it, const QRLFileInfo& info) const {
  if (!info.data.empty()) it.putValueBase64(info.data, kElemBytes1328);
  it.putValueBase64(info.path, kElemPath);
  it.putValueLongLong(info.offset, kElemOffset);
  it.putValueLongLong(info.size, kElemSize);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLFilePathReader

int QRLFilePathReader::operator()(const QRLMessageIterator& it, std::string& path) const {
  if (it.getValueBase64(path, 0) != 0) return -1;
  if (path.compare(0, kSessionMarkerLength, kSessionMarker) != 0) return 0;

  // Checked before any folder is looked up, so a refused path creates
  // nothing.
  const std::string rest = path.substr(kSessionMarkerLength);
  if (!staysInside(rest)) return -1;
  const std::string id = senderId(it);
  if (!isPlainClientId(id)) return -1;

  std::string folder;
  if (QRLInstanceFolders().getClient(id).uploads(true, folder) != 0 || folder.empty()) return -1;
  path = folder + rest;
  return 0;
}

}  // namespace QRL
