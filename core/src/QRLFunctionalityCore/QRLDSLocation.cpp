/*
 * Turns storage locations, storage configurations and stored-object records into message elements
 * and back. Each Reader stops at the first required element that fails and ignores the result of
 * the optional ones, while the Writers put out every field. The two sides of a type share element
 * ids and encodings, so a change to one needs the same change in the other. An object's storage
 * type and title are not fields of their own: they live as named parameters inside info and travel
 * with it.
 */
#include <QRLFunctionalityCore/QRLDSLocation.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <string>
#include <utility>

namespace QRL {

namespace {

// Element ids.

// Names of the descriptive parameters of an object's info.
constexpr char kStorageType[] = "storage_type";
constexpr char kStorageTitle[] = "storage_title";

// Shared by both setters, so type and title are stored in the same form, under the names the
// getters look up.
void setParameterText(QRLInfo& info, const char* name, const std::string& text) {
  info.setParameter(QRLInfo(text, name, true));
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLDSLocation

QRLDSLocation::QRLDSLocation() : type(0), path(), credentials(), password() {}
QRLDSLocation::QRLDSLocation(const QRLDSLocation&) = default;
QRLDSLocation& QRLDSLocation::operator=(const QRLDSLocation&) = default;
QRLDSLocation::~QRLDSLocation() = default;

int QRLDSLocation::Reader::operator()(const QRLMessageIterator& it, QRLDSLocation& l) const {
  if (it.getValue(l.type, kElemType) != 0) return -1;
  // The type is already stored when this fails: a message with a type but no path gives -1 and
  // leaves the new type beside the old path.
  if (it.getValueBase64(l.path, kElemPath) != 0) return -1;
  // A location without a login is valid, so these two results are dropped. A reused object can
  // therefore pair a new path with its earlier login; a fresh one starts with both empty.
  it.getObject(l.credentials, kElemLogin);
  it.getValue(l.password, kElemSecret);
  return 0;
}

int QRLDSLocation::Writer::operator()(QRLMessageIterator& it, const QRLDSLocation& l) const {
  it.putValue(l.type, kElemType);
  // Base64 here has to match getValueBase64 in the Reader; the other values go out plain.
  it.putValueBase64(l.path, kElemPath);
  it.putObject(l.credentials, kElemLogin);
  it.putValue(l.password, kElemSecret);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDSConfiguration

QRLDSConfiguration::QRLDSConfiguration() : location() {}
QRLDSConfiguration::QRLDSConfiguration(const QRLDSConfiguration&) = default;
QRLDSConfiguration& QRLDSConfiguration::operator=(const QRLDSConfiguration&) = default;
QRLDSConfiguration::~QRLDSConfiguration() = default;

int QRLDSConfiguration::Reader::operator()(const QRLMessageIterator& it,
                                           QRLDSConfiguration& c) const {
  // The location is filled in place, so a failure can leave it partly replaced.
  return it.getObject(c.location, kElemStorage);
}

int QRLDSConfiguration::Writer::operator()(QRLMessageIterator& it,
                                           const QRLDSConfiguration& c) const {
  it.putObject(c.location, kElemStorage);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDSObjectInfo

QRLDSObjectInfo::QRLDSObjectInfo() : time(0), size(0), type(0), id(), storageEid(), info() {}
QRLDSObjectInfo::QRLDSObjectInfo(const QRLDSObjectInfo&) = default;
QRLDSObjectInfo& QRLDSObjectInfo::operator=(const QRLDSObjectInfo&) = default;
QRLDSObjectInfo::~QRLDSObjectInfo() = default;

void QRLDSObjectInfo::setStorageType(const std::string& text) {
  setParameterText(info, kStorageType, text);
}

void QRLDSObjectInfo::setStorageTitle(const std::string& text) {
  setParameterText(info, kStorageTitle, text);
}

std::string QRLDSObjectInfo::getStorageType() const {
  return info.getParameterByPath(kStorageType);
}

std::string QRLDSObjectInfo::getStorageTitle() const {
  return info.getParameterByPath(kStorageTitle);
}

// Works field by field because the struct declares copies and no moves, so std::swap on whole
// objects would copy three times. A new field must be added here too. On a derived object only
// this base part is exchanged.
void QRLDSObjectInfo::swap(QRLDSObjectInfo& o) {
  if (this == &o) return;
  std::swap(time, o.time);
  std::swap(size, o.size);
  std::swap(type, o.type);
  id.swap(o.id);
  std::swap(storageEid, o.storageEid);
  info.swap(o.info);
}

int QRLDSObjectInfo::Reader::operator()(const QRLMessageIterator& it, QRLDSObjectInfo& o) const {
  if (it.getValue(o.id, kElemId) != 0) return -1;
  if (it.getValueTime(o.time, kElemTime) != 0) return -1;
  // If the size is missing, for example, id and time are already new while type, storageEid and
  // info are still the old ones.
  if (it.getValueLongLong(o.size, kElemSize) != 0) return -1;
  if (it.getValue(o.type, kElemType) != 0) return -1;
  if (it.getObject(o.storageEid, kElemStorageEid) != 0) return -1;
  it.getObject(o.info, kElemInfo);
  return 0;
}

int QRLDSObjectInfo::Writer::operator()(QRLMessageIterator& it, const QRLDSObjectInfo& o) const {
  it.putValue(o.id, kElemId);
  it.putValueTime(o.time, kElemTime);
  it.putValueLongLong(o.size, kElemSize);
  it.putValue(o.type, kElemType);
  it.putObject(o.storageEid, kElemStorageEid);
  it.putObject(o.info, kElemInfo);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLDataStorageMBase::~QRLDataStorageMBase() = default;

}  // namespace QRL
