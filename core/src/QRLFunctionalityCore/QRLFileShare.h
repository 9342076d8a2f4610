#pragma once
// Records of the disk-image library: the file shares that hold images, the
// images themselves, and the typed info that may carry one image.
// The library's service QRLDiskImageLibraryBase comes last.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QRL {

// A share that holds images. Every field is optional: a Writer puts only
// the set ones, and a Reader marks each field set exactly when its element
// was there and readable. The password travels in the clear inside the
// message (Base64 is no protection); it is never logged, nor any other
// field value.
struct QRLFC_EXPORT QRLFileShare {
  QRLOptionalProperty<QRLGUID> id;
  QRLOptionalProperty<std::string> name;
  QRLOptionalProperty<std::string> path;
  QRLOptionalProperty<std::string> description;
  QRLOptionalProperty<std::string> text2247;
  QRLOptionalProperty<std::string> password;
  QRLOptionalProperty<int> int1192;
  QRLOptionalProperty<std::int64_t> long1845;
  QRLOptionalProperty<int> int1712;
  QRLOptionalProperty<std::int64_t> long1024;

  // Every field unset.
  QRLFileShare();
  QRLFileShare(const QRLFileShare&);
  QRLFileShare& operator=(const QRLFileShare&);
  ~QRLFileShare();

  // Never fails (0). A field whose element is absent or unreadable is
  // marked unset and keeps the value it held.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLFileShare& share) const;
  };
  // -1 at the first failed put; the fields put before it stay, no later
  // field is written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 308; }
    static constexpr int getTypeID() noexcept { return 374; }
    int operator()(QRLMessageIterator& it, const QRLFileShare& share) const;
  };
};

// One disk image; every field optional, with the rules of QRLFileShare.
// flag1856 is written as int 0 or 1 and read as a boolean value.
struct QRLFC_EXPORT QRLDiskImage {
  QRLOptionalProperty<QRLGUID> id;
  QRLOptionalProperty<QRLGUID> guid2248;
  QRLOptionalProperty<std::string> name;
  QRLOptionalProperty<std::string> description;
  QRLOptionalProperty<std::string> text2249;
  QRLOptionalProperty<std::string> text2262;
  QRLOptionalProperty<bool> flag1856;
  QRLOptionalProperty<std::int64_t> long1024;

  // Every field unset.
  QRLDiskImage();
  QRLDiskImage(const QRLDiskImage&);
  QRLDiskImage& operator=(const QRLDiskImage&);
  ~QRLDiskImage();

  // Never fails (0). A field whose element is absent or unreadable is
  // marked unset and keeps the value it held.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDiskImage& image) const;
  };
  // -1 at the first failed put; the fields put before it stay.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 308; }
    static constexpr int getTypeID() noexcept { return 375; }
    int operator()(QRLMessageIterator& it, const QRLDiskImage& image) const;
  };
};

// A type with an optional image, the image written as a child stamped as a
// disk image.
struct QRLFC_EXPORT QRLImageInfo {
  int type = 0;
  QRLOptionalProperty<QRLDiskImage> image;

  // -1 without element 1007 (nothing else changed); otherwise 0, the image
  // marked set exactly when its child was there.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLImageInfo& info) const;
  };
  // -1 when the type or the image cannot be put; the type stays written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 308; }
    static constexpr int getTypeID() noexcept { return 376; }
    int operator()(QRLMessageIterator& it, const QRLImageInfo& info) const;
  };
};

// The disk-image library: the file shares that hold images and the images on
// them. Implemented by the agent's image-library module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Shares and images are named by their
// id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLDiskImageLibraryBase : public QRLFunctional {
 public:
  QRLDiskImageLibraryBase() = default;
  QRLDiskImageLibraryBase(const QRLDiskImageLibraryBase&) = default;
  QRLDiskImageLibraryBase& operator=(const QRLDiskImageLibraryBase&) = default;
  virtual ~QRLDiskImageLibraryBase();

  virtual int getFileShares(std::vector<QRLFileShare>& shares) = 0;
  virtual int getFileShare(const QRLGUID& id, QRLFileShare& share) = 0;
  // On 0 share holds its new id.
  virtual int addFileShare(QRLFileShare& share) = 0;
  virtual int updateFileShare(const QRLFileShare& share) = 0;
  virtual int removeFileShare(const QRLGUID& id) = 0;
  // Looks for images added to or removed from the share since.
  virtual int refreshFileShare(const QRLGUID& id) = 0;

  virtual int getDiskImages(const QRLGUID& shareId, std::vector<QRLDiskImage>& images) = 0;
  virtual int getDiskImage(const QRLGUID& id, QRLDiskImage& image) = 0;
  // On 0 image holds its new id.
  virtual int addDiskImage(const QRLGUID& shareId, QRLDiskImage& image) = 0;
  virtual int updateDiskImage(const QRLDiskImage& image) = 0;
  virtual int removeDiskImage(const QRLGUID& id) = 0;
  virtual int copyDiskImage(const QRLGUID& id, const QRLGUID& toShareId, QRLDiskImage& copy) = 0;
  // What the file at path holds.
  virtual int getImageInfo(const std::string& path, QRLImageInfo& info) = 0;
  virtual int attachDiskImage(const QRLGUID& id, const QRLEID& eid) = 0;
  virtual int detachDiskImage(const QRLGUID& id, const QRLEID& eid) = 0;
};

}  // namespace QRL
