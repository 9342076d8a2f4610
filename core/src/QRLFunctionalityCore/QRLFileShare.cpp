#include <QRLFunctionalityCore/QRLFileShare.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <cstdint>
#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kText2247 = 2247;
constexpr int kLong1845 = 1845;
constexpr int kInt1712 = 1712;
constexpr int kLong1024 = 1024;
constexpr int kGuid2248 = 2248;
constexpr int kText2249 = 2249;
constexpr int kText2262 = 2262;
constexpr int kImage = 2259;

// How a string field travels.
enum class Text { plain, base64 };

// Writing: an unset field puts nothing and succeeds; otherwise the put's
// result.

int putField(QRLMessageIterator& it, const QRLOptionalProperty<std::string>& f, int id, Text form) {
  if (!f.isSet()) return 0;
  return form == Text::base64 ? it.putValueBase64(f.get(), id) : it.putValue(f.get(), id);
}

int putField(QRLMessageIterator& it, const QRLOptionalProperty<int>& f, int id) {
  return f.isSet() ? it.putValue(f.get(), id) : 0;
}

int putField(QRLMessageIterator& it, const QRLOptionalProperty<std::int64_t>& f, int id) {
  return f.isSet() ? it.putValueLongLong(f.get(), id) : 0;
}

int putField(QRLMessageIterator& it, const QRLOptionalProperty<bool>& f, int id) {
  return f.isSet() ? it.putValue(f.get() ? 1 : 0, id) : 0;
}

int putField(QRLMessageIterator& it, const QRLOptionalProperty<QRLGUID>& f, int id) {
  return f.isSet() ? it.putObject(f.get(), id) : 0;
}

// Reading: the flag tells whether the fetch succeeded; a failed fetch
// leaves the value as it was (the message library changes no output on
// failure, and 64-bit values go through a temporary).

void readField(const QRLMessageIterator& it, QRLOptionalProperty<std::string>& f, int id,
               Text form) {
  const int result =
      form == Text::base64 ? it.getValueBase64(f.value(), id) : it.getValue(f.value(), id);
  f.setIsSet(result == 0);
}

void readField(const QRLMessageIterator& it, QRLOptionalProperty<int>& f, int id) {
  f.setIsSet(it.getValue(f.value(), id) == 0);
}

void readField(const QRLMessageIterator& it, QRLOptionalProperty<std::int64_t>& f, int id) {
  std::int64_t v = 0;
  const bool ok = it.getValueLongLong(v, id) == 0;
  if (ok) f.value() = v;
  f.setIsSet(ok);
}

void readField(const QRLMessageIterator& it, QRLOptionalProperty<bool>& f, int id) {
  f.setIsSet(it.getValue(f.value(), id) == 0);
}

void readField(const QRLMessageIterator& it, QRLOptionalProperty<QRLGUID>& f, int id) {
  f.setIsSet(it.getObject(f.value(), id) == 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLFileShare

QRLFileShare::QRLFileShare() = default;
QRLFileShare::QRLFileShare(const QRLFileShare&) = default;
QRLFileShare& QRLFileShare::operator=(const QRLFileShare&) = default;
QRLFileShare::~QRLFileShare() = default;

int QRLFileShare::Reader::operator()(const QRLMessageIterator& it, QRLFileShare& s) const {
  readField(it, s.id, kElemId);
  readField(it, s.name, kElemName, Text::plain);
  readField(it, s.path, kElemPath, Text::base64);
  readField(it, s.description, kElemDescription, Text::base64);
  readField(it, s.text2247, kText2247, Text::base64);
  readField(it, s.password, kElemSecret, Text::base64);
  readField(it, s.int1192, kElemStatusCode);
  readField(it, s.long1845, kLong1845);
  readField(it, s.int1712, kInt1712);
  readField(it, s.long1024, kLong1024);
  return 0;
}

int QRLFileShare::Writer::operator()(QRLMessageIterator& it, const QRLFileShare& s) const {
  if (putField(it, s.id, kElemId) != 0 || putField(it, s.name, kElemName, Text::plain) != 0 ||
      putField(it, s.path, kElemPath, Text::base64) != 0 ||
      putField(it, s.description, kElemDescription, Text::base64) != 0 ||
      putField(it, s.text2247, kText2247, Text::base64) != 0 ||
      putField(it, s.password, kElemSecret, Text::base64) != 0 ||
      putField(it, s.int1192, kElemStatusCode) != 0 || putField(it, s.long1845, kLong1845) != 0 ||
      putField(it, s.int1712, kInt1712) != 0 || putField(it, s.long1024, kLong1024) != 0) {
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDiskImage

QRLDiskImage::QRLDiskImage() = default;
QRLDiskImage::QRLDiskImage(const QRLDiskImage&) = default;
QRLDiskImage& QRLDiskImage::operator=(const QRLDiskImage&) = default;
QRLDiskImage::~QRLDiskImage() = default;

int QRLDiskImage::Reader::operator()(const QRLMessageIterator& it, QRLDiskImage& image) const {
  readField(it, image.id, kElemId);
  readField(it, image.guid2248, kGuid2248);
  readField(it, image.name, kElemName, Text::plain);
  readField(it, image.description, kElemDescription, Text::base64);
  readField(it, image.text2249, kText2249, Text::base64);
  readField(it, image.text2262, kText2262, Text::base64);
  readField(it, image.flag1856, kElemFlag1856);
  readField(it, image.long1024, kLong1024);
  return 0;
}

int QRLDiskImage::Writer::operator()(QRLMessageIterator& it, const QRLDiskImage& image) const {
  if (putField(it, image.id, kElemId) != 0 || putField(it, image.guid2248, kGuid2248) != 0 ||
      putField(it, image.name, kElemName, Text::plain) != 0 ||
      putField(it, image.description, kElemDescription, Text::base64) != 0 ||
      putField(it, image.text2249, kText2249, Text::base64) != 0 ||
      putField(it, image.text2262, kText2262, Text::base64) != 0 ||
      putField(it, image.flag1856, kElemFlag1856) != 0 ||
      putField(it, image.long1024, kLong1024) != 0) {
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLImageInfo

int QRLImageInfo::Reader::operator()(const QRLMessageIterator& it, QRLImageInfo& info) const {
  if (it.getValue(info.type, kElemType) != 0) return -1;
  // The image reader never fails, so only a missing child leaves it unset.
  info.image.setIsSet(it.getObject(info.image.value(), kImage) == 0);
  return 0;
}

int QRLImageInfo::Writer::operator()(QRLMessageIterator& it, const QRLImageInfo& info) const {
  if (it.putValue(info.type, kElemType) != 0) return -1;
  if (info.image.isSet() && it.putObject(info.image.get(), kImage) != 0) return -1;
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLDiskImageLibraryBase::~QRLDiskImageLibraryBase() = default;

}  // namespace QRL
