#pragma once
// Backups: the settings of a backup operation, the backup record, exclude
// lists, the options of backup, restore, search, listing and removal, and the
// backup service. Implemented by the agent's backup module.

#include <QRLFunctionalityCore/QRLDSLocation.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLFunctionalityCore/QRLRealm.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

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
