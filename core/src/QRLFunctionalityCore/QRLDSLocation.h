#pragma once
// Data storages, where the agent keeps its backups: where a storage lies and
// how to log in to it, a storage configuration, and one object kept on it.
// The data-storage service QRLDataStorageMBase comes last.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLInfo.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QRL {

// Where a storage lies (its kind and path) and the credentials and password
// to log in with. The password travels as a plain value, as peers read it;
// nothing in this library logs a location.
struct QRLFC_EXPORT QRLDSLocation {
  int type;
  std::string path;
  QRLAuthName credentials;
  std::string password;

  QRLDSLocation();
  QRLDSLocation(const QRLDSLocation&);
  QRLDSLocation& operator=(const QRLDSLocation&);
  ~QRLDSLocation();

  // Fails (-1) without 1007 or 1156, keeping what was read before; absent
  // credentials and password leave those fields as they were.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDSLocation& l) const;
  };
  // Writes every field, empty ones too; never fails. Stamps nothing.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDSLocation& l) const;
  };
};

// One location as a storage configuration, at child 1828.
struct QRLFC_EXPORT QRLDSConfiguration {
  QRLDSLocation location;

  QRLDSConfiguration();
  QRLDSConfiguration(const QRLDSConfiguration&);
  QRLDSConfiguration& operator=(const QRLDSConfiguration&);
  ~QRLDSConfiguration();

  // Fails (-1) when 1828 is missing or holds no readable location.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDSConfiguration& c) const;
  };
  // Never fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDSConfiguration& c) const;
  };
};

// One object kept on a storage: its id, time, size and kind, the storage's
// environment id, and descriptive parameters held as named parameters of
// info (the storage's type and title among them). The base of the backup
// record.
struct QRLFC_EXPORT QRLDSObjectInfo {
  std::int64_t time;
  std::int64_t size;
  int type;
  std::string id;
  QRLEID storageEid;
  QRLInfo info;

  QRLDSObjectInfo();
  QRLDSObjectInfo(const QRLDSObjectInfo&);
  QRLDSObjectInfo& operator=(const QRLDSObjectInfo&);
  virtual ~QRLDSObjectInfo();

  // Replace every "storage_type" (or "storage_title") parameter of info by
  // one holding the text.
  void setStorageType(const std::string& text);
  void setStorageTitle(const std::string& text);
  // The texts of those parameters joined by ","; "" when there is none.
  std::string getStorageType() const;
  std::string getStorageTitle() const;

  // Exchanges every field; swapping with itself changes nothing.
  void swap(QRLDSObjectInfo& o);

  // Fails (-1) at the first of 1010, 1004, 1024, 1007 and 2028 that is
  // missing or unreadable (2028 must be a GUID), leaving the fields after it
  // untouched; an absent or unreadable info is no failure.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDSObjectInfo& o) const;
  };
  // Writes every field; never fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 286; }
    static constexpr int getTypeID() noexcept { return 175; }
    int operator()(QRLMessageIterator& it, const QRLDSObjectInfo& o) const;
  };
};

// The data-storage service: the default storage of backups and the objects
// kept on storages. Implemented by the agent's backup module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. A null storage stands for the default
// one; objects are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLDataStorageMBase : public QRLFunctional {
 public:
  QRLDataStorageMBase() = default;
  QRLDataStorageMBase(const QRLDataStorageMBase&) = default;
  QRLDataStorageMBase& operator=(const QRLDataStorageMBase&) = default;
  virtual ~QRLDataStorageMBase();

  virtual int getConfiguration(QRLDSConfiguration& config) = 0;
  virtual int setConfiguration(const QRLDSConfiguration& config) = 0;
  // Logs in to the location and leaves again.
  virtual int checkLocation(const QRLDSLocation& location) = 0;

  virtual int getObjects(const QRLDSLocation* storage, std::vector<QRLDSObjectInfo>& objects) = 0;
  virtual int getObject(const QRLDSLocation* storage, const std::string& id,
                        QRLDSObjectInfo& object) = 0;
  // Replaces the descriptive parameters of the object named by object.id.
  virtual int updateObject(const QRLDSLocation* storage, const QRLDSObjectInfo& object) = 0;
  virtual int removeObject(const QRLDSLocation* storage, const std::string& id) = 0;
  virtual int copyObject(const QRLDSLocation* storage, const std::string& id,
                         const QRLDSLocation& to) = 0;
  virtual int moveObject(const QRLDSLocation* storage, const std::string& id,
                         const QRLDSLocation& to) = 0;
  // Bytes in use and free.
  virtual int getUsage(const QRLDSLocation* storage, std::int64_t& used,
                       std::int64_t& available) = 0;
};

}  // namespace QRL
