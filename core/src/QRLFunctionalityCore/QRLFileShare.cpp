#include <QRLFunctionalityCore/QRLFileShare.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>

#include <cstdint>
#include <string>

namespace QRL {

namespace {

// Element ids of this unit only.
constexpr int kText2247 = 2247;  // a text of a file share (Base64)
constexpr int kLong1845 = 1845;  // a 64-bit number of a file share
constexpr int kGuid2248 = 2248;  // a second GUID of a disk image
constexpr int kText2249 = 2249;  // a text of a disk image (Base64)
constexpr int kText2262 = 2262;  // a text of a disk image (Base64)
constexpr int kImage = 2259;     // the disk image of an image info

}  // namespace

// ---------------------------------------------------------------------------
// QRLFileShare

QRLFileShare::QRLFileShare() = default;
QRLFileShare::QRLFileShare(const QRLFileShare&) = default;
QRLFileShare& QRLFileShare::operator=(const QRLFileShare&) = default;
QRLFileShare::~QRLFileShare() = default;

int QRLFileShare::Reader::operator()(const QRLMessageIterator& it, QRLFileShare& s) const {
  readField(it, s.id, kElemId);
  readField(it, s.name, kElemName, FieldText::plain);
  readField(it, s.path, kElemPath, FieldText::base64);
  readField(it, s.description, kElemDescription, FieldText::base64);
  readField(it, s.text2247, kText2247, FieldText::base64);
  readField(it, s.password, kElemSecret, FieldText::base64);
  readField(it, s.int1192, kElemStatusCode);
  readField(it, s.long1845, kLong1845);
  readField(it, s.int1712, kElemFlags1712);
  readField(it, s.long1024, kElemSize);
  return 0;
}

int QRLFileShare::Writer::operator()(QRLMessageIterator& it, const QRLFileShare& s) const {
  if (putField(it, s.id, kElemId) != 0 || putField(it, s.name, kElemName, FieldText::plain) != 0 ||
      putField(it, s.path, kElemPath, FieldText::base64) != 0 ||
      putField(it, s.description, kElemDescription, FieldText::base64) != 0 ||
      putField(it, s.text2247, kText2247, FieldText::base64) != 0 ||
      putField(it, s.password, kElemSecret, FieldText::base64) != 0 ||
      putField(it, s.int1192, kElemStatusCode) != 0 || putField(it, s.long1845, kLong1845) != 0 ||
      putField(it, s.int1712, kElemFlags1712) != 0 || putField(it, s.long1024, kElemSize) != 0) {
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
  readField(it, image.name, kElemName, FieldText::plain);
  readField(it, image.description, kElemDescription, FieldText::base64);
  readField(it, image.text2249, kText2249, FieldText::base64);
  readField(it, image.text2262, kText2262, FieldText::base64);
  readField(it, image.flag1856, kElemFlag1856);
  readField(it, image.long1024, kElemSize);
  return 0;
}

int QRLDiskImage::Writer::operator()(QRLMessageIterator& it, const QRLDiskImage& image) const {
  if (putField(it, image.id, kElemId) != 0 || putField(it, image.guid2248, kGuid2248) != 0 ||
      putField(it, image.name, kElemName, FieldText::plain) != 0 ||
      putField(it, image.description, kElemDescription, FieldText::base64) != 0 ||
      putField(it, image.text2249, kText2249, FieldText::base64) != 0 ||
      putField(it, image.text2262, kText2262, FieldText::base64) != 0 ||
      putField(it, image.flag1856, kElemFlag1856) != 0 ||
      putField(it, image.long1024, kElemSize) != 0) {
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
