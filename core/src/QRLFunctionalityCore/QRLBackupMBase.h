#pragma once
// Backups: the settings of a backup operation, the backup record, exclude
// lists, the options of backup, restore, search, listing and removal, the
// get-information options and backup data, the payloads of the backup
// events, the backup URI, and the backup service. Implemented by the agent's
// backup module.

#include <QRLFunctionalityCore/QRLDSLocation.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLFunctionalityCore/QRLURI.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QRL {

// The trace lines of this family (level 4) name the function only; no
// field value, location, password or connection record is ever logged.

// ---------------------------------------------------------------------------
// Operation settings

// What governs a backup operation, each value optional: the connection to
// use (with its secret, which travels as its peers read it), the length and
// age (in days) limits of a chain of backups, two further numbers and a
// type. Written directly into the node of the record that carries it.
struct QRLFC_EXPORT QRLBackupOperationStuff {
  QRLOptionalProperty<QRLConnectionInfo> connection;
  QRLOptionalProperty<int> maxChainLength;
  QRLOptionalProperty<int> maxChainAge;
  QRLOptionalProperty<int> value2089;
  QRLOptionalProperty<int> value1983;
  QRLOptionalProperty<int> type;

  // Everything unset.
  QRLBackupOperationStuff();
  QRLBackupOperationStuff(const QRLBackupOperationStuff&);
  QRLBackupOperationStuff& operator=(const QRLBackupOperationStuff&);
  ~QRLBackupOperationStuff();

  // Every field unset here takes the other's field, value and flag; set
  // fields stay as they are.
  void complement(const QRLBackupOperationStuff& other);

  // A positive length limit is set and length reaches it.
  bool longChain(int length) const;
  // A non-zero age limit is set and the chain that started at start is
  // older than the limit at the current time.
  bool oldChain(std::int64_t start) const;
  // The same at the time now: true when now - start exceeds the limit in
  // seconds (days x 86400, exact for any limit). A negative limit makes a
  // chain old unless it starts more than that many days after now, so in
  // practice every chain.
  bool oldChain(std::int64_t start, std::int64_t now) const;

  // Never fails: a field is set exactly when its element was read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBackupOperationStuff& s) const;
  };
  // Writes the set fields; fails (-1) at the first write that fails (a
  // connection without an address), the fields before it staying written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLBackupOperationStuff& s) const;
  };
};

// The operation settings completed with defaults: every field set.
struct QRLFC_EXPORT QRLBackupMConfig : public QRLBackupOperationStuff {
  // The local agent's connection, no chain limits, value2089 0, value1983
  // 1, type 0.
  QRLBackupMConfig();
  // The given settings, each field they leave unset taking its default.
  explicit QRLBackupMConfig(const QRLBackupOperationStuff& stuff);
  QRLBackupMConfig(const QRLBackupMConfig&);
  QRLBackupMConfig& operator=(const QRLBackupMConfig&);
  ~QRLBackupMConfig();

  const QRLBackupOperationStuff& stuff() const { return *this; }

  // Fails (-1) unless every field was read; the ones read stay set.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBackupMConfig& c) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLBackupMConfig& c) const;
  };
};

// ---------------------------------------------------------------------------
// Backups

// A backup kept on a data storage: the stored object (its base part) with
// the backed-up environment's id, a description, a number and a bit set.
// The backed-up environment's title, name and host and its parent are
// parameters of info.
struct QRLFC_EXPORT QRLBackup : public QRLDSObjectInfo {
  QRLEID eid;
  std::string description;
  int value1259;
  // Only bit 0 travels (as an empty 2131 inside 1786).
  int flags1786;
  // The caller's own mark: copied and swapped, never written or read.
  bool marked;

  QRLBackup();
  QRLBackup(const QRLBackup&);
  QRLBackup& operator=(const QRLBackup&);
  ~QRLBackup() override;

  // The texts of the info parameters "title", "name", "hostname" and
  // "parent_env_title" (several joined by ","); "" when there is none.
  std::string getEnvTitle() const;
  std::string getEnvName() const;
  std::string getEnvHostName() const;
  std::string getParentTitle() const;
  // The id in the "parent_eid" parameter; the null id when there is none or
  // it is not an id.
  QRLEID getParentEID() const;

  // Exchanges every field, marked too; swapping with itself changes nothing.
  void swap(QRLBackup& o);

  // Fails (-1) when 1866 is missing or not an id (then nothing else is
  // read) or when the base part cannot be read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBackup& b) const;
  };
  // Stamps nothing itself: the base part, written last into the same node,
  // stamps the stored object's type. Never fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLBackup& b) const;
  };
};

// Paths to leave out of a backup, each an item 1156 directly under the
// list's node, and two flags.
struct QRLFC_EXPORT QRLExcludeList {
  std::vector<std::string> paths;
  bool flag1044;
  bool flag1982;

  QRLExcludeList();
  QRLExcludeList(const QRLExcludeList&);
  QRLExcludeList& operator=(const QRLExcludeList&);
  ~QRLExcludeList();

  // Never fails; read paths are appended.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLExcludeList& l) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLExcludeList& l) const;
  };
};

// The storage an option record names instead of the default one, at child
// 1828. Reading sets the property exactly when a location could be read
// there (a failed read may leave part of one in its value).
QRLFC_EXPORT void readBackupStorage(const QRLMessageIterator& it,
                                    QRLOptionalProperty<QRLDSLocation>& storage);
// Writes the location when the property is set, replacing an older one.
QRLFC_EXPORT void writeBackupStorage(const QRLOptionalProperty<QRLDSLocation>& storage,
                                     QRLMessageIterator& it);

// ---------------------------------------------------------------------------
// Options. The three roots are read and written through registries of their
// own; the others are plain records. No option Reader fails.

// How to make a backup. flags1197 and flag1014 are only ever set by reading:
// a read ORs into them.
struct QRLFC_EXPORT QRLBackupOptions {
  int flags1197;
  bool flag1014;
  std::string text1006;
  std::string description;
  std::vector<std::string> paths;
  QRLExcludeList excludeList;
  QRLOptionalProperty<QRLDSLocation> customStorage;
  QRLBackupOperationStuff stuff;

  QRLBackupOptions();
  QRLBackupOptions(const QRLBackupOptions&);
  QRLBackupOptions& operator=(const QRLBackupOptions&);
  virtual ~QRLBackupOptions();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBackupOptions& o) const;
  };
  // Always writes 1980, empty for no paths. Never fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 282; }
    static constexpr int getTypeID() noexcept { return 107; }
    int operator()(QRLMessageIterator& it, const QRLBackupOptions& o) const;
  };
};

struct QRLFC_EXPORT QRLRestoreOptions {
  bool flag1152;
  QRLOptionalProperty<QRLDSLocation> customStorage;

  QRLRestoreOptions();
  QRLRestoreOptions(const QRLRestoreOptions&);
  QRLRestoreOptions& operator=(const QRLRestoreOptions&);
  virtual ~QRLRestoreOptions();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRestoreOptions& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 282; }
    static constexpr int getTypeID() noexcept { return 108; }
    int operator()(QRLMessageIterator& it, const QRLRestoreOptions& o) const;
  };
};

// A root of its own, not a kind of QRLRestoreOptions.
struct QRLFC_EXPORT QRLSelectiveRestoreOptions {
  bool flag1832;

  QRLSelectiveRestoreOptions();
  QRLSelectiveRestoreOptions(const QRLSelectiveRestoreOptions&);
  QRLSelectiveRestoreOptions& operator=(const QRLSelectiveRestoreOptions&);
  virtual ~QRLSelectiveRestoreOptions();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSelectiveRestoreOptions& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 282; }
    static constexpr int getTypeID() noexcept { return 109; }
    int operator()(QRLMessageIterator& it, const QRLSelectiveRestoreOptions& o) const;
  };
};

// Which backups to find: by host name or address and a time range (a time
// of 0 or less is no bound and is not written; an absent one reads as 0).
struct QRLFC_EXPORT QRLSearchBackupOptions {
  QRLOptionalProperty<std::string> hostname;
  QRLOptionalProperty<std::string> address;
  std::int64_t fromTime;
  std::int64_t toTime;
  QRLOptionalProperty<QRLDSLocation> customStorage;

  QRLSearchBackupOptions();
  QRLSearchBackupOptions(const QRLSearchBackupOptions&);
  QRLSearchBackupOptions& operator=(const QRLSearchBackupOptions&);
  virtual ~QRLSearchBackupOptions();

  // The custom storage, or null when none is set.
  const QRLDSLocation* getCustomStorage() const;

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSearchBackupOptions& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLSearchBackupOptions& o) const;
  };
};

// Which backups to list. The null ids are not written. flag1134 starts
// true but reads false when its element is absent.
struct QRLFC_EXPORT QRLListBackupOptions {
  QRLEID eid;
  bool flag1626;
  bool flag1134;
  QRLOptionalProperty<QRLDSLocation> customStorage;
  QRLEID storageEid;

  QRLListBackupOptions();
  QRLListBackupOptions(const QRLListBackupOptions&);
  QRLListBackupOptions& operator=(const QRLListBackupOptions&);
  ~QRLListBackupOptions();

  const QRLDSLocation* getCustomStorage() const;

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLListBackupOptions& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLListBackupOptions& o) const;
  };
};

// Which backups to remove. The null id is not written.
struct QRLFC_EXPORT QRLRemoveBackupOptions {
  QRLEID eid;
  bool flag1015;
  QRLOptionalProperty<QRLDSLocation> customStorage;

  QRLRemoveBackupOptions();
  QRLRemoveBackupOptions(const QRLRemoveBackupOptions&);
  QRLRemoveBackupOptions& operator=(const QRLRemoveBackupOptions&);
  ~QRLRemoveBackupOptions();

  const QRLDSLocation* getCustomStorage() const;

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRemoveBackupOptions& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLRemoveBackupOptions& o) const;
  };
};

// ---------------------------------------------------------------------------
// Get-information options and backup data. Each family is read and written
// through a registry of its own: the root kind is the default, the
// environment kind is found only by its own stamp. No Reader here fails.

// What to report about a backup. The root kind carries nothing.
struct QRLFC_EXPORT QRLBackupGetInfoOptions {
  QRLBackupGetInfoOptions();
  QRLBackupGetInfoOptions(const QRLBackupGetInfoOptions&);
  QRLBackupGetInfoOptions& operator=(const QRLBackupGetInfoOptions&);
  virtual ~QRLBackupGetInfoOptions();

  // Reads nothing; 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBackupGetInfoOptions& o) const;
  };
  // Writes nothing beyond the stamp; 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 282; }
    static constexpr int getTypeID() noexcept { return 282; }
    int operator()(QRLMessageIterator& it, const QRLBackupGetInfoOptions& o) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLBackupGetInfoOptions);

// What to report about an environment's backup: two flags (empty elements
// 1624 and 2064), both true at first.
struct QRLFC_EXPORT QRLBackupGetEnvInfoOptions : public QRLBackupGetInfoOptions {
  bool flag1624;
  bool flag2064;

  QRLBackupGetEnvInfoOptions();
  QRLBackupGetEnvInfoOptions(const QRLBackupGetEnvInfoOptions&);
  QRLBackupGetEnvInfoOptions& operator=(const QRLBackupGetEnvInfoOptions&);
  ~QRLBackupGetEnvInfoOptions() override;

  // Each flag is whether its element is there (so false when it is not);
  // never fails.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBackupGetEnvInfoOptions& o) const;
  };
  // The true flags as empty elements; 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 282; }
    static constexpr int getTypeID() noexcept { return 283; }
    int operator()(QRLMessageIterator& it, const QRLBackupGetEnvInfoOptions& o) const;
  };
};

// What a backup holds. The root kind carries nothing.
struct QRLFC_EXPORT QRLBackupData {
  QRLBackupData();
  QRLBackupData(const QRLBackupData&);
  QRLBackupData& operator=(const QRLBackupData&);
  virtual ~QRLBackupData();

  // Reads nothing; 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLBackupData& d) const;
  };
  // Writes nothing beyond the stamp; 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 282; }
    static constexpr int getTypeID() noexcept { return 284; }
    int operator()(QRLMessageIterator& it, const QRLBackupData& d) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLBackupData);

// What the backup of an environment holds: the environment record (child
// 1624), the backed-up paths (base64 items 1156 of child 1980) and the
// exclude list (child 1981). Copies share the environment record.
struct QRLFC_EXPORT QRLEnvBackupData : public QRLBackupData {
  boost::shared_ptr<QRLEnv> env;
  std::vector<std::string> paths;
  QRLExcludeList excludeList;

  // No environment, no paths, a default exclude list.
  QRLEnvBackupData();
  QRLEnvBackupData(const QRLEnvBackupData&);
  QRLEnvBackupData& operator=(const QRLEnvBackupData&);
  ~QRLEnvBackupData() override;

  // Never fails. env takes a new record only when one could be read from
  // 1624, else it keeps what it held; paths are appended.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEnvBackupData& d) const;
  };
  // Always writes child 1624 with the environment record's stamp, empty for
  // a null env (as peers expect); 1980 only for some paths; 1981 always.
  // Returns 0 also for a null env.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 282; }
    static constexpr int getTypeID() noexcept { return 285; }
    int operator()(QRLMessageIterator& it, const QRLEnvBackupData& d) const;
  };
};

// ---------------------------------------------------------------------------
// Backup events. Each payload is the default of a registry of its own and
// stamps nothing (its key has no namespace and no colon).

// A backup was made: the backup record at child 1006.
struct QRLFC_EXPORT QRLNewBackupData {
  // "new_backup_subscription"
  static const std::string subscriptionName;
  // "new_backup"
  static const std::string eventTag;

  QRLBackup backup;

  QRLNewBackupData();
  QRLNewBackupData(const QRLNewBackupData&);
  QRLNewBackupData& operator=(const QRLNewBackupData&);
  ~QRLNewBackupData();

  // Adds the target "new_backup_subscription" to msg (once: the message
  // keeps no duplicates) and returns the message's result; -1 for a null
  // message. The record is not used.
  static int addSubscription(const QRLNewBackupData& data, QRLMessage* msg);

  // Fails (-1) without child 1006 or when the backup in it cannot be read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNewBackupData& d) const;
  };
  // The backup as child 1006, replacing an older one; the backup writer's
  // result.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLNewBackupData& d) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLNewBackupData);

// Backups were removed: their ids, each a plain child 1010 of the payload's
// node.
struct QRLFC_EXPORT QRLDestroyedBackupsData {
  // "destroyed_backups_subscription"
  static const std::string subscriptionName;
  // "destroyed_backups"
  static const std::string eventTag;

  std::vector<std::string> ids;

  QRLDestroyedBackupsData();
  QRLDestroyedBackupsData(const QRLDestroyedBackupsData&);
  QRLDestroyedBackupsData& operator=(const QRLDestroyedBackupsData&);
  ~QRLDestroyedBackupsData();

  // As QRLNewBackupData::addSubscription, with
  // "destroyed_backups_subscription".
  static int addSubscription(const QRLDestroyedBackupsData& data, QRLMessage* msg);

  // Appends the ids; fails (-1) when there is none (a payload needs at
  // least one), or at an id that cannot be read (the ones before stay).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDestroyedBackupsData& d) const;
  };
  // One child 1010 per id, nothing for none: 0, or 1 when an id could not
  // be written (the ones before stay written).
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDestroyedBackupsData& d) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLDestroyedBackupsData);

// ---------------------------------------------------------------------------
// Backup URI

// One backup named as text:
//   "backup://" [storage "&"] id "/" path
// where storage is the custom storage's location serialized as a binary
// message, two lower-case hexadecimal digits per byte. The location, its
// password included, travels inside the text as peers read it: nothing here
// logs a URI, its storage text or a location.
//
// Parsing takes as id everything up to the second "/" (or a backslash
// after the first "/"), so "backup://a/b/c/d" is id "a/b" and path "c/d",
// and "backup://abc" names nothing. Text that is not a backup URI, storage
// text that does not decode, and a storage without a "/" after it give an
// empty, invalid record.
class QRLFC_EXPORT QRLBackupURI {
 public:
  // No id, no path, no storage.
  QRLBackupURI();
  explicit QRLBackupURI(const std::string& text);
  QRLBackupURI(const QRLBackupURI&);
  QRLBackupURI& operator=(const QRLBackupURI&);
  ~QRLBackupURI();

  const std::string& getId() const { return id; }
  void setId(const std::string& value) { id = value; }
  const std::string& getPath() const { return path; }
  void setPath(const std::string& value) { path = value; }
  // The custom storage, or null when there is none.
  const QRLDSLocation* getStorage() const { return storage.isSet() ? &storage.get() : nullptr; }
  void setStorage(const QRLDSLocation& location) { storage = location; }

  // The id is not empty.
  bool isValid() const;
  // Fills target with type "backup" and the path of the text form: false
  // on success. true, target untouched, for a record without id, for a
  // storage that cannot be encoded, and for a record without storage whose
  // id holds an "&" before its first "/" (its text would parse as a
  // storage).
  bool uri(QRLURI& target) const;

 private:
  static constexpr char TYPE[] = "backup";

  std::string id;
  std::string path;
  QRLOptionalProperty<QRLDSLocation> storage;
};

// Appends the location's storage text (two lower-case hexadecimal digits
// per byte of its serialized message) to out: false on success; true, out
// untouched, when the message cannot be made.
QRLFC_EXPORT bool encode(const QRLDSLocation& location, std::string& out);
// Decodes the storage text in the first length characters of text: the
// bytes are the pairs of hexadecimal digits (either case) from its start up
// to the first place where two such digits do not follow. false on success;
// true, location untouched, when those bytes are no complete message or
// hold no location.
QRLFC_EXPORT bool decode(const std::string& text, std::size_t length, QRLDSLocation& location);

// ---------------------------------------------------------------------------
// The backup service

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Backups are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own. getBackupTypeString may be
// called from any thread.
class QRLFC_EXPORT QRLBackupMBase : public QRLFunctional {
 public:
  QRLBackupMBase() = default;
  QRLBackupMBase(const QRLBackupMBase&) = default;
  QRLBackupMBase& operator=(const QRLBackupMBase&) = default;
  virtual ~QRLBackupMBase();

  // Backs up the environment; on 0 backup describes the new backup.
  virtual int backupEnv(const QRLEID& eid, const QRLBackupOptions& options, QRLBackup& backup) = 0;
  virtual int restoreEnv(const std::string& backupId, const QRLRestoreOptions& options) = 0;
  // Restores only the given paths of the backup.
  virtual int restoreSelectively(const std::string& backupId,
                                 const QRLSelectiveRestoreOptions& options,
                                 const std::vector<std::string>& paths) = 0;
  virtual int searchBackups(const QRLSearchBackupOptions& options,
                            std::vector<QRLBackup>& backups) = 0;
  virtual int listBackups(const QRLListBackupOptions& options, std::vector<QRLBackup>& backups) = 0;
  // storage null: the default storage.
  virtual int getBackup(const std::string& backupId, const QRLDSLocation* storage,
                        QRLBackup& backup) = 0;
  virtual int removeBackups(const std::vector<std::string>& backupIds,
                            const QRLRemoveBackupOptions& options) = 0;
  virtual int getConfig(QRLBackupMConfig& config) = 0;
  virtual int setConfig(const QRLBackupMConfig& config) = 0;
  // Stops a backup or restore of the backup that is still running.
  virtual int cancelOperation(const std::string& backupId) = 0;

  // The name of a backup kind: 0 "full", 1 "incremental", 2
  // "differential", any other "unknown". The text is static: never free it.
  static const char* getBackupTypeString(int type);
};

QRL_DECLARE_DERIVED_REGISTRY(QRLBackupOptions);
QRL_DECLARE_DERIVED_REGISTRY(QRLRestoreOptions);
QRL_DECLARE_DERIVED_REGISTRY(QRLSelectiveRestoreOptions);

}  // namespace QRL
