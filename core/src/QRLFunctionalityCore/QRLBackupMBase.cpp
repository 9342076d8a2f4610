#include <QRLCharClasses.h>
#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLBackupMBase.h>
#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>
#include <win32/QRLWinRuntime.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace QRL {

namespace {

// Element ids of this unit only.
constexpr int kText1006 = 1006;        // option text inside 1014; a new-backup event's backup
constexpr int kFlag1015 = 1015;        // a flag of the remove options
constexpr int kEnv1624 = 1624;         // environment of backup data; a flag of env-info options
constexpr int kFlag1626 = 1626;        // a flag of the list options
constexpr int kFlags1197Bit1 = 1628;   // bit 1 of the option flag set 1197
constexpr int kFlags1786 = 1786;       // a backup's flag set
constexpr int kFlag1832 = 1832;        // a flag of the selective restore options
constexpr int kPaths = 1980;           // the path list (items 1156)
constexpr int kExcludeList = 1981;     // the exclude list record
constexpr int kFlag1982 = 1982;        // a flag of the exclude list
constexpr int kValue1983 = 1983;       // an int of the operation settings
constexpr int kConnection = 1986;      // connection record of the operation settings
constexpr int kMaxChainLength = 2087;  // longest backup chain
constexpr int kFlag2064 = 2064;        // a flag of the env-info options
constexpr int kMaxChainAge = 2088;     // oldest backup chain, in days
constexpr int kValue2089 = 2089;       // an int of the operation settings
constexpr int kFlags1786Bit0 = 2131;   // bit 0 of a backup's flag set 1786

constexpr std::int64_t kSecondsPerDay = 86400;  // seconds of a day: a chain age counts days

// The trace lines name the unit's source, whatever the build makes of its
// path, so that filters on the log keep matching.
constexpr char kModule[] = "QRLFunctionalityCore";
constexpr char kSource[] = "QRLBackupMBase.cpp";

// "Calling [function]" at level 4. Only the name is logged, never a value.
void trace(int line, const char* function) {
  Log2(kModule, kSource, line, function, function).put(4, "Calling [%s]", function);
}

// The plain "Calling" at level 4 of the operation settings and the backup
// options.
void tracePlain(int line, const char* function) {
  Log2(kModule, kSource, line, function, function).put(4, "Calling");
}

typedef QRLReaderListT<int, QRLReaderListDataT<Base64Reader> > PathsReader;

bool present(const QRLMessageIterator& it, int id) { return it.seekPresence(id) == 0; }

void readOptional(const QRLMessageIterator& it, QRLOptionalProperty<int>& field, int id) {
  field.setIsSet(it.getValue(field.value(), id) == 0);
}

int writeOptional(QRLMessageIterator& it, const QRLOptionalProperty<int>& field, int id) {
  return field.isSet() ? it.putValue(field.get(), id) : 0;
}

template <class T>
void complementField(QRLOptionalProperty<T>& field, const QRLOptionalProperty<T>& other) {
  if (!field.isSet()) field = QRLOptionalProperty<T>(other);
}

// The paths as base64 items 1156 directly under the current node.
void writePaths(QRLMessageIterator& it, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) it.putValueBase64(path, kElemPath);
}

struct BackupTypeName {
  int type;
  const char* name;
};

// Constant-initialised: it exists before any other static of the library
// is built, and concurrent first calls find it complete.
constexpr BackupTypeName kBackupTypeNames[] = {
    {0, "full"},
    {1, "incremental"},
    {2, "differential"},
    {-1, "unknown"},
};
constexpr const char* kUnknownBackupType = "unknown";  // name of a type the table lacks

// Used by the functions below rather than the string statics, which another
// unit's start-up may reach before this unit's strings are built.
constexpr char kNewBackupSubscription[] = "new_backup_subscription";
constexpr char kNewBackupTag[] = "new_backup";
constexpr char kDestroyedBackupsSubscription[] = "destroyed_backups_subscription";
constexpr char kDestroyedBackupsTag[] = "destroyed_backups";

// The message format version of a storage text.
constexpr int kStorageVersion = 40500;             // frozen: stored storage texts carry it
constexpr char kHexDigits[] = "0123456789abcdef";  // a storage text writes lower case

// An error of the storage text at level 1: a fixed text, never a value.
void storageError(int line, const char* function, const char* text) {
  Log2(kModule, kSource, line, function, function).put(1, "%s", text);
}

struct MallocFree {
  void operator()(char* p) const { std::free(p); }
};

typedef QRLEnv::Writer EnvWriter;

}  // namespace

// ---------------------------------------------------------------------------
// Registries, in load order.

QRL_DEFINE_DERIVED_REGISTRY(QRLBackupOptions);
QRL_DEFINE_DERIVED_REGISTRY(QRLRestoreOptions);
QRL_DEFINE_DERIVED_REGISTRY(QRLSelectiveRestoreOptions);

QRL_REGISTER_DERIVED_PARSER(g_backupOptionsRegistration, true, QRLBackupOptions);
QRL_REGISTER_DERIVED_PARSER(g_restoreOptionsRegistration, true, QRLRestoreOptions);
QRL_REGISTER_DERIVED_PARSER(g_selectiveRestoreOptionsRegistration, true,
                            QRLSelectiveRestoreOptions);

QRL_DEFINE_DERIVED_REGISTRY(QRLBackupGetInfoOptions);
QRL_DEFINE_DERIVED_REGISTRY(QRLBackupData);
QRL_DEFINE_DERIVED_REGISTRY(QRLNewBackupData);
QRL_DEFINE_DERIVED_REGISTRY(QRLDestroyedBackupsData);

QRL_REGISTER_DERIVED_PARSER(g_backupGetInfoOptionsRegistration, true, QRLBackupGetInfoOptions);
QRL_REGISTER_DERIVED_PARSER(g_backupGetEnvInfoOptionsRegistration, false,
                            QRLBackupGetEnvInfoOptions, QRLBackupGetInfoOptions);
QRL_REGISTER_DERIVED_PARSER(g_backupDataRegistration, true, QRLBackupData);
QRL_REGISTER_DERIVED_PARSER(g_envBackupDataRegistration, false, QRLEnvBackupData, QRLBackupData);

// Each event payload's strings just before its registration.
const std::string QRLNewBackupData::subscriptionName = kNewBackupSubscription;
const std::string QRLNewBackupData::eventTag = kNewBackupTag;
QRL_REGISTER_DERIVED_PARSER(g_newBackupDataRegistration, true, QRLNewBackupData);

const std::string QRLDestroyedBackupsData::subscriptionName = kDestroyedBackupsSubscription;
const std::string QRLDestroyedBackupsData::eventTag = kDestroyedBackupsTag;
QRL_REGISTER_DERIVED_PARSER(g_destroyedBackupsDataRegistration, true, QRLDestroyedBackupsData);

// ---------------------------------------------------------------------------
// QRLBackupOperationStuff

QRLBackupOperationStuff::QRLBackupOperationStuff()
    : connection(), maxChainLength(), maxChainAge(), value2089(), value1983(), type() {}
QRLBackupOperationStuff::QRLBackupOperationStuff(const QRLBackupOperationStuff&) = default;
QRLBackupOperationStuff& QRLBackupOperationStuff::operator=(const QRLBackupOperationStuff&) =
    default;
QRLBackupOperationStuff::~QRLBackupOperationStuff() = default;

void QRLBackupOperationStuff::complement(const QRLBackupOperationStuff& other) {
  tracePlain(__LINE__, "QRL::QRLBackupOperationStuff::complement");
  complementField(connection, other.connection);
  complementField(maxChainLength, other.maxChainLength);
  complementField(maxChainAge, other.maxChainAge);
  complementField(value2089, other.value2089);
  complementField(value1983, other.value1983);
  complementField(type, other.type);
}

bool QRLBackupOperationStuff::longChain(int length) const {
  return maxChainLength.isSet() && maxChainLength.get() > 0 && length >= maxChainLength.get();
}

bool QRLBackupOperationStuff::oldChain(std::int64_t start) const {
  return oldChain(start, win_time64(nullptr));
}

bool QRLBackupOperationStuff::oldChain(std::int64_t start, std::int64_t now) const {
  if (!maxChainAge.isSet() || maxChainAge.get() == 0) return false;
  // In 64 bits: any int day count times 86400 fits, and so does its
  // difference from any age that did not overflow.
  const std::int64_t limit = static_cast<std::int64_t>(maxChainAge.get()) * kSecondsPerDay;
  std::int64_t age = 0;
  // An age beyond 64 bits is older than any limit when now lies after
  // start, and younger when it lies before.
  if (__builtin_sub_overflow(now, start, &age)) return now > start;
  return age > limit;
}

int QRLBackupOperationStuff::Reader::operator()(const QRLMessageIterator& it,
                                                QRLBackupOperationStuff& s) const {
  tracePlain(__LINE__, "QRL::QRLBackupOperationStuff::Reader::operator ()");
  s.connection.setIsSet(it.getObject(s.connection.value(), kConnection) == 0);
  readOptional(it, s.maxChainLength, kMaxChainLength);
  readOptional(it, s.maxChainAge, kMaxChainAge);
  readOptional(it, s.value2089, kValue2089);
  readOptional(it, s.value1983, kValue1983);
  readOptional(it, s.type, kElemType);
  return 0;
}

int QRLBackupOperationStuff::Writer::operator()(QRLMessageIterator& it,
                                                const QRLBackupOperationStuff& s) const {
  tracePlain(__LINE__, "QRL::QRLBackupOperationStuff::Writer::operator ()");
  if (s.connection.isSet() && it.putObject(s.connection.get(), kConnection) != 0) return -1;
  if (writeOptional(it, s.maxChainLength, kMaxChainLength) != 0) return -1;
  if (writeOptional(it, s.maxChainAge, kMaxChainAge) != 0) return -1;
  if (writeOptional(it, s.value2089, kValue2089) != 0) return -1;
  if (writeOptional(it, s.value1983, kValue1983) != 0) return -1;
  if (writeOptional(it, s.type, kElemType) != 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// QRLBackupMConfig

QRLBackupMConfig::QRLBackupMConfig() : QRLBackupOperationStuff() {
  tracePlain(__LINE__, "QRL::QRLBackupMConfig::QRLBackupMConfig");
  connection = QRLAgentConnectionInfo::localConnectionInfo();
  maxChainLength = 0;
  maxChainAge = 0;
  value2089 = 0;
  value1983 = 1;
  type = 0;
}

QRLBackupMConfig::QRLBackupMConfig(const QRLBackupOperationStuff& s) : QRLBackupOperationStuff(s) {
  tracePlain(__LINE__, "QRL::QRLBackupMConfig::QRLBackupMConfig");
  complement(QRLBackupMConfig());
}

QRLBackupMConfig::QRLBackupMConfig(const QRLBackupMConfig&) = default;
QRLBackupMConfig& QRLBackupMConfig::operator=(const QRLBackupMConfig&) = default;
QRLBackupMConfig::~QRLBackupMConfig() = default;

int QRLBackupMConfig::Reader::operator()(const QRLMessageIterator& it, QRLBackupMConfig& c) const {
  tracePlain(__LINE__, "QRL::QRLBackupMConfig::Reader::operator ()");
  QRLBackupOperationStuff& s = c;
  if (it.getObject(s, QRLBackupOperationStuff::Reader(), 0) != 0) return -1;
  const bool complete = s.connection.isSet() && s.maxChainLength.isSet() && s.maxChainAge.isSet() &&
                        s.value2089.isSet() && s.value1983.isSet() && s.type.isSet();
  return complete ? 0 : -1;
}

int QRLBackupMConfig::Writer::operator()(QRLMessageIterator& it, const QRLBackupMConfig& c) const {
  tracePlain(__LINE__, "QRL::QRLBackupMConfig::Writer::operator ()");
  return it.putObject(c.stuff(), QRLBackupOperationStuff::Writer(), 0);
}

// ---------------------------------------------------------------------------
// QRLBackup

QRLBackup::QRLBackup()
    : QRLDSObjectInfo(), eid(), description(), value1259(0), flags1786(0), marked(false) {}
QRLBackup::QRLBackup(const QRLBackup&) = default;
QRLBackup& QRLBackup::operator=(const QRLBackup&) = default;
QRLBackup::~QRLBackup() = default;

std::string QRLBackup::getEnvTitle() const {
  trace(__LINE__, "QRL::QRLBackup::getEnvTitle");
  return info.getParameterByPath("title");
}

std::string QRLBackup::getEnvName() const {
  trace(__LINE__, "QRL::QRLBackup::getEnvName");
  return info.getParameterByPath("name");
}

std::string QRLBackup::getEnvHostName() const {
  trace(__LINE__, "QRL::QRLBackup::getEnvHostName");
  return info.getParameterByPath("hostname");
}

std::string QRLBackup::getParentTitle() const {
  trace(__LINE__, "QRL::QRLBackup::getParentTitle");
  return info.getParameterByPath("parent_env_title");
}

QRLEID QRLBackup::getParentEID() const {
  trace(__LINE__, "QRL::QRLBackup::getParentEID");
  QRLGUID parent;
  if (parent.fromString(info.getParameterByPath("parent_eid")) != 0) return QRLEID();
  return QRLEID(parent);
}

void QRLBackup::swap(QRLBackup& o) {
  trace(__LINE__, "QRL::QRLBackup::swap");
  if (this == &o) return;
  QRLDSObjectInfo::swap(o);
  std::swap(eid, o.eid);
  description.swap(o.description);
  std::swap(value1259, o.value1259);
  std::swap(flags1786, o.flags1786);
  std::swap(marked, o.marked);
}

int QRLBackup::Reader::operator()(const QRLMessageIterator& it, QRLBackup& b) const {
  trace(__LINE__, "QRL::QRLBackup::Reader::operator ()");
  if (it.getObject(b.eid, kElemEnvId) != 0) return -1;
  it.getValueBase64(b.description, kElemDescription);
  it.getValue(b.value1259, kElemCount);
  b.flags1786 = 0;
  if (it.seek(kFlags1786) == 0) {
    if (present(it, kFlags1786Bit0)) b.flags1786 |= 1;
    it.seekUp();
  }
  QRLDSObjectInfo& base = b;
  return it.getObject(base, QRLDSObjectInfo::Reader(), 0);
}

int QRLBackup::Writer::operator()(QRLMessageIterator& it, const QRLBackup& b) const {
  trace(__LINE__, "QRL::QRLBackup::Writer::operator ()");
  it.putObject(b.eid, kElemEnvId);
  if (!b.description.empty()) it.putValueBase64(b.description, kElemDescription);
  it.putValue(b.value1259, kElemCount);
  if (b.flags1786 != 0 && it.newChild(kFlags1786) == 0) {
    if ((b.flags1786 & 1) != 0) it.putChild(kFlags1786Bit0);
    it.seekUp();
  }
  const QRLDSObjectInfo& base = b;
  return it.putObject(base, QRLDSObjectInfo::Writer(), 0);
}

// ---------------------------------------------------------------------------
// QRLExcludeList

QRLExcludeList::QRLExcludeList() : paths(), flag1044(false), flag1982(false) {}
QRLExcludeList::QRLExcludeList(const QRLExcludeList&) = default;
QRLExcludeList& QRLExcludeList::operator=(const QRLExcludeList&) = default;
QRLExcludeList::~QRLExcludeList() = default;

int QRLExcludeList::Reader::operator()(const QRLMessageIterator& it, QRLExcludeList& l) const {
  trace(__LINE__, "QRL::QRLExcludeList::Reader::operator ()");
  l.flag1982 = present(it, kFlag1982);
  l.flag1044 = present(it, kElemSection);
  it.getObject(l.paths, PathsReader(kElemPath, false), 0);
  return 0;
}

int QRLExcludeList::Writer::operator()(QRLMessageIterator& it, const QRLExcludeList& l) const {
  trace(__LINE__, "QRL::QRLExcludeList::Writer::operator ()");
  if (l.flag1982) it.putChild(kFlag1982);
  if (l.flag1044) it.putChild(kElemSection);
  writePaths(it, l.paths);
  return 0;
}

// ---------------------------------------------------------------------------
// Custom storage

void readBackupStorage(const QRLMessageIterator& it, QRLOptionalProperty<QRLDSLocation>& storage) {
  trace(__LINE__, "QRL::readBackupStorage");
  storage.setIsSet(it.getObject(storage.value(), kElemStorage) == 0);
}

void writeBackupStorage(const QRLOptionalProperty<QRLDSLocation>& storage, QRLMessageIterator& it) {
  trace(__LINE__, "QRL::writeBackupStorage");
  if (storage.isSet()) it.putObject(storage.get(), kElemStorage);
}

// ---------------------------------------------------------------------------
// QRLBackupOptions

QRLBackupOptions::QRLBackupOptions()
    : flags1197(0),
      flag1014(false),
      text1006(),
      description(),
      paths(),
      excludeList(),
      customStorage(),
      stuff() {
  tracePlain(__LINE__, "QRL::QRLBackupOptions::QRLBackupOptions");
}
QRLBackupOptions::QRLBackupOptions(const QRLBackupOptions&) = default;
QRLBackupOptions& QRLBackupOptions::operator=(const QRLBackupOptions&) = default;
QRLBackupOptions::~QRLBackupOptions() = default;

int QRLBackupOptions::Reader::operator()(const QRLMessageIterator& it, QRLBackupOptions& o) const {
  tracePlain(__LINE__, "QRL::QRLBackupOptions::Reader::operator ()");
  it.getObject(o.stuff, 0);
  if (it.seek(kElemFlags1197) == 0) {
    if (present(it, kElemFlag1627)) o.flags1197 |= 1;
    if (present(it, kFlags1197Bit1)) o.flags1197 |= 2;
    it.seekUp();
  }
  it.getValueBase64(o.description, kElemDescription);
  if (it.seek(kElemFlag1014) == 0) {
    o.flag1014 = true;
    it.getValue(o.text1006, kText1006);
    it.seekUp();
  }
  it.getObject(o.paths, PathsReader(kElemPath, false), kPaths);
  it.getObject(o.excludeList, kExcludeList);
  readBackupStorage(it, o.customStorage);
  return 0;
}

int QRLBackupOptions::Writer::operator()(QRLMessageIterator& it, const QRLBackupOptions& o) const {
  tracePlain(__LINE__, "QRL::QRLBackupOptions::Writer::operator ()");
  it.putObject(o.stuff, 0);
  if (o.flags1197 != 0 && it.newChild(kElemFlags1197) == 0) {
    if ((o.flags1197 & 1) != 0) it.putChild(kElemFlag1627);
    if ((o.flags1197 & 2) != 0) it.putChild(kFlags1197Bit1);
    it.seekUp();
  }
  if (!o.description.empty()) it.putValueBase64(o.description, kElemDescription);
  if ((o.flag1014 || !o.text1006.empty()) && it.newChild(kElemFlag1014) == 0) {
    if (!o.text1006.empty()) it.putValue(o.text1006, kText1006);
    it.seekUp();
  }
  it.putObject(o.paths, makeListWriter(Base64Writer(), kElemPath), kPaths);
  it.putObject(o.excludeList, kExcludeList);
  writeBackupStorage(o.customStorage, it);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLRestoreOptions and QRLSelectiveRestoreOptions

QRLRestoreOptions::QRLRestoreOptions() : flag1152(false), customStorage() {
  trace(__LINE__, "QRL::QRLRestoreOptions::QRLRestoreOptions");
}
QRLRestoreOptions::QRLRestoreOptions(const QRLRestoreOptions&) = default;
QRLRestoreOptions& QRLRestoreOptions::operator=(const QRLRestoreOptions&) = default;
QRLRestoreOptions::~QRLRestoreOptions() = default;

int QRLRestoreOptions::Reader::operator()(const QRLMessageIterator& it,
                                          QRLRestoreOptions& o) const {
  trace(__LINE__, "QRL::QRLRestoreOptions::Reader::operator ()");
  o.flag1152 = present(it, kElemOverwrite);
  readBackupStorage(it, o.customStorage);
  return 0;
}

int QRLRestoreOptions::Writer::operator()(QRLMessageIterator& it,
                                          const QRLRestoreOptions& o) const {
  trace(__LINE__, "QRL::QRLRestoreOptions::Writer::operator ()");
  if (o.flag1152) it.putChild(kElemOverwrite);
  writeBackupStorage(o.customStorage, it);
  return 0;
}

QRLSelectiveRestoreOptions::QRLSelectiveRestoreOptions() : flag1832(false) {
  trace(__LINE__, "QRL::QRLSelectiveRestoreOptions::QRLSelectiveRestoreOptions");
}
QRLSelectiveRestoreOptions::QRLSelectiveRestoreOptions(const QRLSelectiveRestoreOptions&) = default;
QRLSelectiveRestoreOptions& QRLSelectiveRestoreOptions::operator=(
    const QRLSelectiveRestoreOptions&) = default;
QRLSelectiveRestoreOptions::~QRLSelectiveRestoreOptions() = default;

int QRLSelectiveRestoreOptions::Reader::operator()(const QRLMessageIterator& it,
                                                   QRLSelectiveRestoreOptions& o) const {
  trace(__LINE__, "QRL::QRLSelectiveRestoreOptions::Reader::operator ()");
  o.flag1832 = present(it, kFlag1832);
  return 0;
}

int QRLSelectiveRestoreOptions::Writer::operator()(QRLMessageIterator& it,
                                                   const QRLSelectiveRestoreOptions& o) const {
  trace(__LINE__, "QRL::QRLSelectiveRestoreOptions::Writer::operator ()");
  if (o.flag1832) it.putChild(kFlag1832);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLSearchBackupOptions

QRLSearchBackupOptions::QRLSearchBackupOptions()
    : hostname(), address(), fromTime(0), toTime(0), customStorage() {
  trace(__LINE__, "QRL::QRLSearchBackupOptions::QRLSearchBackupOptions");
}
QRLSearchBackupOptions::QRLSearchBackupOptions(const QRLSearchBackupOptions&) = default;
QRLSearchBackupOptions& QRLSearchBackupOptions::operator=(const QRLSearchBackupOptions&) = default;
QRLSearchBackupOptions::~QRLSearchBackupOptions() = default;

const QRLDSLocation* QRLSearchBackupOptions::getCustomStorage() const {
  return customStorage.isSet() ? &customStorage.get() : nullptr;
}

int QRLSearchBackupOptions::Reader::operator()(const QRLMessageIterator& it,
                                               QRLSearchBackupOptions& o) const {
  trace(__LINE__, "QRL::QRLSearchBackupOptions::Reader::operator ()");
  o.hostname.setIsSet(it.getValue(o.hostname.value(), kElemHostname) == 0);
  o.address.setIsSet(it.getValue(o.address.value(), kElemIPAddress) == 0);
  if (it.getValueTime(o.fromTime, kElemFromTime) != 0) o.fromTime = 0;
  if (it.getValueTime(o.toTime, kElemToTime) != 0) o.toTime = 0;
  readBackupStorage(it, o.customStorage);
  return 0;
}

int QRLSearchBackupOptions::Writer::operator()(QRLMessageIterator& it,
                                               const QRLSearchBackupOptions& o) const {
  trace(__LINE__, "QRL::QRLSearchBackupOptions::Writer::operator ()");
  if (o.hostname.isSet()) it.putValue(o.hostname.get(), kElemHostname);
  if (o.address.isSet()) it.putValue(o.address.get(), kElemIPAddress);
  if (o.fromTime > 0) it.putValueTime(o.fromTime, kElemFromTime);
  if (o.toTime > 0) it.putValueTime(o.toTime, kElemToTime);
  writeBackupStorage(o.customStorage, it);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLListBackupOptions

QRLListBackupOptions::QRLListBackupOptions()
    : eid(), flag1626(false), flag1134(true), customStorage(), storageEid() {
  trace(__LINE__, "QRL::QRLListBackupOptions::QRLListBackupOptions");
}
QRLListBackupOptions::QRLListBackupOptions(const QRLListBackupOptions&) = default;
QRLListBackupOptions& QRLListBackupOptions::operator=(const QRLListBackupOptions&) = default;
QRLListBackupOptions::~QRLListBackupOptions() = default;

const QRLDSLocation* QRLListBackupOptions::getCustomStorage() const {
  return customStorage.isSet() ? &customStorage.get() : nullptr;
}

int QRLListBackupOptions::Reader::operator()(const QRLMessageIterator& it,
                                             QRLListBackupOptions& o) const {
  trace(__LINE__, "QRL::QRLListBackupOptions::Reader::operator ()");
  it.getObject(o.eid, kElemEnvId);
  o.flag1626 = present(it, kFlag1626);
  o.flag1134 = present(it, kElemInfo);
  it.getObject(o.storageEid, kElemStorageEid);
  readBackupStorage(it, o.customStorage);
  return 0;
}

int QRLListBackupOptions::Writer::operator()(QRLMessageIterator& it,
                                             const QRLListBackupOptions& o) const {
  trace(__LINE__, "QRL::QRLListBackupOptions::Writer::operator ()");
  if (o.eid.isValid()) it.putObject(o.eid, kElemEnvId);
  if (o.flag1626) it.putChild(kFlag1626);
  if (o.flag1134) it.putChild(kElemInfo);
  if (o.storageEid.isValid()) it.putObject(o.storageEid, kElemStorageEid);
  writeBackupStorage(o.customStorage, it);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLRemoveBackupOptions

QRLRemoveBackupOptions::QRLRemoveBackupOptions() : eid(), flag1015(false), customStorage() {
  trace(__LINE__, "QRL::QRLRemoveBackupOptions::QRLRemoveBackupOptions");
}
QRLRemoveBackupOptions::QRLRemoveBackupOptions(const QRLRemoveBackupOptions&) = default;
QRLRemoveBackupOptions& QRLRemoveBackupOptions::operator=(const QRLRemoveBackupOptions&) = default;
QRLRemoveBackupOptions::~QRLRemoveBackupOptions() = default;

const QRLDSLocation* QRLRemoveBackupOptions::getCustomStorage() const {
  return customStorage.isSet() ? &customStorage.get() : nullptr;
}

int QRLRemoveBackupOptions::Reader::operator()(const QRLMessageIterator& it,
                                               QRLRemoveBackupOptions& o) const {
  trace(__LINE__, "QRL::QRLRemoveBackupOptions::Reader::operator ()");
  it.getObject(o.eid, kElemEnvId);
  o.flag1015 = present(it, kFlag1015);
  readBackupStorage(it, o.customStorage);
  return 0;
}

int QRLRemoveBackupOptions::Writer::operator()(QRLMessageIterator& it,
                                               const QRLRemoveBackupOptions& o) const {
  trace(__LINE__, "QRL::QRLRemoveBackupOptions::Writer::operator ()");
  if (o.eid.isValid()) it.putObject(o.eid, kElemEnvId);
  if (o.flag1015) it.putChild(kFlag1015);
  writeBackupStorage(o.customStorage, it);
  return 0;
}

// ---------------------------------------------------------------------------
// Get-information options

QRLBackupGetInfoOptions::QRLBackupGetInfoOptions() = default;
QRLBackupGetInfoOptions::QRLBackupGetInfoOptions(const QRLBackupGetInfoOptions&) = default;
QRLBackupGetInfoOptions& QRLBackupGetInfoOptions::operator=(const QRLBackupGetInfoOptions&) =
    default;
QRLBackupGetInfoOptions::~QRLBackupGetInfoOptions() = default;

int QRLBackupGetInfoOptions::Reader::operator()(const QRLMessageIterator&,
                                                QRLBackupGetInfoOptions&) const {
  trace(__LINE__, "QRL::QRLBackupGetInfoOptions::Reader::operator ()");
  return 0;
}

int QRLBackupGetInfoOptions::Writer::operator()(QRLMessageIterator&,
                                                const QRLBackupGetInfoOptions&) const {
  trace(__LINE__, "QRL::QRLBackupGetInfoOptions::Writer::operator ()");
  return 0;
}

QRLBackupGetEnvInfoOptions::QRLBackupGetEnvInfoOptions()
    : QRLBackupGetInfoOptions(), flag1624(true), flag2064(true) {
  trace(__LINE__, "QRL::QRLBackupGetEnvInfoOptions::QRLBackupGetEnvInfoOptions");
}
QRLBackupGetEnvInfoOptions::QRLBackupGetEnvInfoOptions(const QRLBackupGetEnvInfoOptions&) = default;
QRLBackupGetEnvInfoOptions& QRLBackupGetEnvInfoOptions::operator=(
    const QRLBackupGetEnvInfoOptions&) = default;
QRLBackupGetEnvInfoOptions::~QRLBackupGetEnvInfoOptions() = default;

int QRLBackupGetEnvInfoOptions::Reader::operator()(const QRLMessageIterator& it,
                                                   QRLBackupGetEnvInfoOptions& o) const {
  trace(__LINE__, "QRL::QRLBackupGetEnvInfoOptions::Reader::operator ()");
  o.flag1624 = present(it, kEnv1624);
  o.flag2064 = present(it, kFlag2064);
  return 0;
}

int QRLBackupGetEnvInfoOptions::Writer::operator()(QRLMessageIterator& it,
                                                   const QRLBackupGetEnvInfoOptions& o) const {
  trace(__LINE__, "QRL::QRLBackupGetEnvInfoOptions::Writer::operator ()");
  if (o.flag1624) it.putChild(kEnv1624);
  if (o.flag2064) it.putChild(kFlag2064);
  return 0;
}

// ---------------------------------------------------------------------------
// Backup data

QRLBackupData::QRLBackupData() = default;
QRLBackupData::QRLBackupData(const QRLBackupData&) = default;
QRLBackupData& QRLBackupData::operator=(const QRLBackupData&) = default;
QRLBackupData::~QRLBackupData() = default;

int QRLBackupData::Reader::operator()(const QRLMessageIterator&, QRLBackupData&) const {
  trace(__LINE__, "QRL::QRLBackupData::Reader::operator ()");
  return 0;
}

int QRLBackupData::Writer::operator()(QRLMessageIterator&, const QRLBackupData&) const {
  trace(__LINE__, "QRL::QRLBackupData::Writer::operator ()");
  return 0;
}

QRLEnvBackupData::QRLEnvBackupData() : QRLBackupData(), env(), paths(), excludeList() {}
QRLEnvBackupData::QRLEnvBackupData(const QRLEnvBackupData&) = default;
QRLEnvBackupData& QRLEnvBackupData::operator=(const QRLEnvBackupData&) = default;
QRLEnvBackupData::~QRLEnvBackupData() = default;

int QRLEnvBackupData::Reader::operator()(const QRLMessageIterator& it, QRLEnvBackupData& d) const {
  trace(__LINE__, "QRL::QRLEnvBackupData::Reader::operator ()");
  // A new record, kept only when it reads: a failed read keeps the old one.
  QRLEnv* read = nullptr;
  if (it.getObject(read, QRLReaderPointerDataT<QRLEnv, QRLEnv::Reader>(), kEnv1624) == 0)
    d.env.reset(read);
  it.getObject(d.paths, PathsReader(kElemPath, true), kPaths);
  it.getObject(d.excludeList, kExcludeList);
  return 0;
}

int QRLEnvBackupData::Writer::operator()(QRLMessageIterator& it, const QRLEnvBackupData& d) const {
  trace(__LINE__, "QRL::QRLEnvBackupData::Writer::operator ()");
  // The stamped child is written also for a null env, whose failure is
  // no failure of the record.
  it.putObject(d.env, QRLWriterPointerT<EnvWriter>(), kEnv1624);
  if (!d.paths.empty()) it.putObject(d.paths, makeListWriter(Base64Writer(), kElemPath), kPaths);
  it.putObject(d.excludeList, kExcludeList);
  return 0;
}

// ---------------------------------------------------------------------------
// Backup events

QRLNewBackupData::QRLNewBackupData() : backup() {}
QRLNewBackupData::QRLNewBackupData(const QRLNewBackupData&) = default;
QRLNewBackupData& QRLNewBackupData::operator=(const QRLNewBackupData&) = default;
QRLNewBackupData::~QRLNewBackupData() = default;

int QRLNewBackupData::addSubscription(const QRLNewBackupData&, QRLMessage* msg) {
  if (msg == nullptr) return -1;
  return msg->addTarget(kNewBackupSubscription);
}

int QRLNewBackupData::Reader::operator()(const QRLMessageIterator& it, QRLNewBackupData& d) const {
  return it.getObject(d.backup, kText1006);
}

int QRLNewBackupData::Writer::operator()(QRLMessageIterator& it, const QRLNewBackupData& d) const {
  return it.putObject(d.backup, kText1006);
}

QRLDestroyedBackupsData::QRLDestroyedBackupsData() : ids() {}
QRLDestroyedBackupsData::QRLDestroyedBackupsData(const QRLDestroyedBackupsData&) = default;
QRLDestroyedBackupsData& QRLDestroyedBackupsData::operator=(const QRLDestroyedBackupsData&) =
    default;
QRLDestroyedBackupsData::~QRLDestroyedBackupsData() = default;

int QRLDestroyedBackupsData::addSubscription(const QRLDestroyedBackupsData&, QRLMessage* msg) {
  if (msg == nullptr) return -1;
  return msg->addTarget(kDestroyedBackupsSubscription);
}

int QRLDestroyedBackupsData::Reader::operator()(const QRLMessageIterator& it,
                                                QRLDestroyedBackupsData& d) const {
  return it.getObject(d.ids, QRLReaderListT<int, QRLReaderListDataT<TextReader> >(kElemId, true),
                      0);
}

int QRLDestroyedBackupsData::Writer::operator()(QRLMessageIterator& it,
                                                const QRLDestroyedBackupsData& d) const {
  return it.putObject(d.ids, makeListWriter(TextWriter(), kElemId), 0);
}

// ---------------------------------------------------------------------------
// Backup URI

QRLBackupURI::QRLBackupURI() : id(), path(), storage() {}

QRLBackupURI::QRLBackupURI(const std::string& text) : id(), path(), storage() {
  QRLURI parsed;
  parsed.setUri(text);
  if (!parsed.isValid() || parsed.getUriType() != TYPE) return;
  const std::string& p = parsed.getUriPath();
  std::size_t k = p.find_first_of("&/");
  if (k == std::string::npos) return;
  std::size_t start = 0;
  QRLOptionalProperty<QRLDSLocation> location;
  if (p[k] == '&') {
    if (decode(p, k, location.value())) return;
    start = k + 1;
    k = p.find('/', k);
    if (k == std::string::npos) return;
    location.setIsSet(true);
  }
  const std::size_t m = p.find_first_of("/\\", k + 1);
  if (m == std::string::npos) {
    id = p.substr(start);
  } else {
    id = p.substr(start, m - start);
    path = p.substr(m + 1);
  }
  storage = location;
}

QRLBackupURI::QRLBackupURI(const QRLBackupURI&) = default;
QRLBackupURI& QRLBackupURI::operator=(const QRLBackupURI&) = default;
QRLBackupURI::~QRLBackupURI() = default;

bool QRLBackupURI::isValid() const { return !id.empty(); }

bool QRLBackupURI::uri(QRLURI& target) const {
  if (!isValid()) return true;
  std::string text;
  if (storage.isSet()) {
    if (encode(storage.get(), text)) return true;
    text += '&';
  } else {
    // The parser takes an "&" before the first "/" as the end of a
    // storage, so such an id would come back as something else.
    const std::size_t k = id.find_first_of("&/");
    if (k != std::string::npos && id[k] == '&') return true;
  }
  text += id;
  text += '/';
  text += path;
  target.setUriType(TYPE);
  target.setUriPath(text);
  return false;
}

bool encode(const QRLDSLocation& location, std::string& out) {
  static const char* const kFunction = "QRL::encode";
  QRLMessageHolder message(new (std::nothrow) QRLBinary());
  if (message.get() == nullptr || message->create(nullptr) != 0) {
    storageError(__LINE__, kFunction, "create message");
    return true;
  }
  // Deleted before the message it stands in.
  const std::unique_ptr<QRLMessageIterator> it(message->newIterator());
  if (!it) {
    storageError(__LINE__, kFunction, "new iterator");
    return true;
  }
  if (it->putObject(location, 0) != 0) {
    storageError(__LINE__, kFunction, "encode object");
    return true;
  }
  char* bytes = nullptr;
  int size = 0;
  if (message->serialize(&bytes, &size, nullptr, kStorageVersion) != 0 || size < 0) {
    std::free(bytes);
    storageError(__LINE__, kFunction, "encode message");
    return true;
  }
  const std::unique_ptr<char, MallocFree> buffer(bytes);
  std::string text;
  text.reserve(2 * static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
  }
  out += text;
  return false;
}

bool decode(const std::string& text, std::size_t length, QRLDSLocation& location) {
  static const char* const kFunction = "QRL::decode";
  if (length > text.size()) length = text.size();
  // Exactly two digits per byte: no blanks, signs or "0x", and a lone last
  // digit is no byte.
  std::string bytes;
  bytes.reserve(length / 2);
  for (std::size_t i = 0; i + 1 < length; i += 2) {
    const int high = detail::hexValue(text[i]);
    const int low = detail::hexValue(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes += static_cast<char>(high * 16 + low);
  }
  QRLMessageHolder message(new (std::nothrow) QRLBinary());
  if (message.get() == nullptr || bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
      static_cast<QRLBinary*>(message.get())->init(bytes.data(), static_cast<int>(bytes.size())) !=
          0) {
    storageError(__LINE__, kFunction, "decode binary");
    return true;
  }
  const std::unique_ptr<QRLMessageIterator> it(message->newIterator());
  if (!it) {
    storageError(__LINE__, kFunction, "new iterator");
    return true;
  }
  QRLDSLocation read;
  if (it->getObject(read, 0) != 0) {
    storageError(__LINE__, kFunction, "parse object");
    return true;
  }
  location = read;
  return false;
}

// ---------------------------------------------------------------------------
// QRLBackupMBase

// Out of line: the virtual table and type information live in this library.
QRLBackupMBase::~QRLBackupMBase() = default;

const char* QRLBackupMBase::getBackupTypeString(int type) {
  trace(__LINE__, "QRL::QRLBackupMBase::getBackupTypeString");
  for (const BackupTypeName& row : kBackupTypeNames) {
    if (row.type == type) return row.name;
  }
  return kUnknownBackupType;
}

}  // namespace QRL
