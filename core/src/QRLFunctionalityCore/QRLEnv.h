#pragma once
// The in-process object of one environment: its record image together with
// editable views of the two configurations the image carries, rebuilt into
// the image only when its bytes are asked for.

#include <QRLCore/QRLContainers.h>
#include <QRLFunctionalityCore/QRLAlertData.h>
#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLEnvCoreBasic.h>
#include <QRLFunctionalityCore/QRLEnvStatus.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

namespace QRL {

class QRLEnvCache;
class QRLEnvFactory;
struct QRLEnvAccess;

// What an environment object holds: the record and a view of each of its
// configurations, with a flag per view that says the view may differ from
// the record's bytes. core and both views are never empty. The views are
// built over core; after every synchronisation both point to it again.
class QRLFC_EXPORT QRLEnvCoreBasicMaintainer {
 public:
  // A new empty record, a plain configuration view and the factory's
  // virtual view over it; both flags false. Every constructor throws
  // std::bad_alloc when it cannot allocate.
  QRLEnvCoreBasicMaintainer();
  // The configuration's record with its configuration part replaced by the
  // configuration's current message, and eid. An empty configuration or
  // one of type 1 is a broken invariant (abort); should the report return,
  // the object is built as the default constructor builds it.
  QRLEnvCoreBasicMaintainer(const QRLEID& eid, const boost::shared_ptr<QRLEnvConfig>& config);
  // The same for a virtual configuration, which must be of type 1.
  QRLEnvCoreBasicMaintainer(const QRLEID& eid,
                            const boost::shared_ptr<QRLVEnvConfig>& virtualConfig);
  // A record built from the two messages alone (status, parent and alert
  // types at their defaults), the virtual type when set, and eid. Either
  // pointer empty is a broken invariant, as above.
  QRLEnvCoreBasicMaintainer(const QRLEID& eid, const boost::shared_ptr<QRLEnvConfig>& config,
                            const boost::shared_ptr<QRLVEnvConfig>& virtualConfig);
  // Shares record without copying it; views over it, both flags false. An
  // empty record is a broken invariant, as above.
  explicit QRLEnvCoreBasicMaintainer(const boost::shared_ptr<QRLEnvCoreBasic>& record);
  // A private copy of other's record as last synchronised, with new views:
  // edits made through other's views since then are not carried over.
  QRLEnvCoreBasicMaintainer(const QRLEnvCoreBasicMaintainer& other);
  // The copy is built first: when that throws, this object is unchanged.
  QRLEnvCoreBasicMaintainer& operator=(const QRLEnvCoreBasicMaintainer& other);
  ~QRLEnvCoreBasicMaintainer();

  // Rebuilds the record from the views whose flag is set, as one new
  // block, and points both views at it. 0, also when no flag is set (the
  // record stays); -1 when a view cannot be serialized or the new block
  // cannot be allocated: flags, views and record stay, apart from a type
  // already taken over from a view.
  int sync();

  boost::shared_ptr<QRLEnvCoreBasic> core;
  boost::shared_ptr<QRLEnvConfig> config;
  boost::shared_ptr<QRLVEnvConfig> virtualConfig;
  bool configDirty;
  bool virtualConfigDirty;

 private:
  // core: a new empty record, and views over it.
  void buildDefault();
  // Views over core: a plain configuration view and the factory's virtual
  // view for core's type.
  void attachViews();
  // Sets a flag whose view holds a message while its record has no bytes
  // of that part.
  void applyFlagRule();
  void swap(QRLEnvCoreBasicMaintainer& other) noexcept;
};

// One environment (a virtual environment on a host the agent manages). The
// fixed fields (ids, status, type, alert types) are read and written in
// place in the record; the configurations are edited through the views that
// getConfig and getVirtualConfig hand out, and the record is rebuilt from
// them when its bytes are asked for (the environment cache does that when
// it stores the environment). Copies never share the record.
//
// Environment types of other modules derive from it and are made by their
// child factories (QRLEnvFactory). The base of a registry of its own, in
// which it is the default.
//
// One thread at a time per object: even the const operations may rebuild
// the record.
class QRLFC_EXPORT QRLEnv {
 public:
  // "generic": the type of an environment read without one, and the type
  // whose updater receives the list calls of the environment cache.
  static const limited_length_string<16, char> type;

  // An empty record (status (1, 0), type unset) with empty views.
  QRLEnv();
  // See QRLEnvCoreBasicMaintainer for these three and the copy.
  QRLEnv(const QRLEID& eid, const boost::shared_ptr<QRLEnvConfig>& config);
  QRLEnv(const QRLEID& eid, const boost::shared_ptr<QRLVEnvConfig>& virtualConfig);
  QRLEnv(const QRLEID& eid, const boost::shared_ptr<QRLEnvConfig>& config,
         const boost::shared_ptr<QRLVEnvConfig>& virtualConfig);
  QRLEnv(const QRLEnv& other);
  QRLEnv& operator=(const QRLEnv& other);
  virtual ~QRLEnv();

  // The key QRLEnvIDComparator orders by when asked to; 0 here.
  virtual std::uint64_t getSortKey() const;
  // The virtual-configuration view. The modifiable one marks the view as
  // edited, so the next synchronisation rebuilds the record from it.
  virtual const QRLVEnvConfig& getVirtualConfig() const;
  virtual QRLVEnvConfig& getVirtualConfig();
  // A readable name: the first non-empty of the virtual and the own name,
  // the virtual and the own host name, the first address of the virtual
  // and of the own configuration (an IPv4 address before IPv6 ones), and
  // the environment id's text.
  virtual std::string getTitle() const;

  const QRLEID& getEID() const;
  const QRLEID& getParentEID() const;
  int setParentEID(const QRLEID& parent);
  const QRLEnvStatus& getStatus() const;
  int setStatus(const QRLEnvStatus& status);
  const limited_length_string<16, char>& getType() const;
  // The alert type stored for a reason; green for a reason outside 0 to 4.
  QRLAlertData::AlertType getAlertType(QRLAlertData::AlertReason reason) const;
  // -1, and nothing written, for a reason outside 0 to 4 or an alert type
  // outside 0 to 3; else 0.
  int setAlertType(QRLAlertData::AlertReason reason, QRLAlertData::AlertType alertType);
  // The largest of the five, at least green.
  QRLAlertData::AlertType getMaxAlertType() const;

  // The configuration view. The modifiable one marks it as edited.
  QRLEnvConfig& getConfig();
  const QRLEnvConfig& getConfig() const;

  // Rebuilds the record from edited views; a failure leaves them edited.
  void syncBuffer();

  // The ids as 1870 (parent) and 1866, the status as 1192, the alert types
  // under 1003 (five 1007 children in reason order), the configuration as
  // 1185 and the virtual one as 1872, each stamped with its class. From the
  // record as it is and the views, without synchronising; always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 122; }
    int operator()(QRLMessageIterator& it, const QRLEnv& env) const;
  };
  // Replaces the views by the configurations at 1185 (any stamp; the view
  // stays when it cannot be read) and 1872 (kept only when it reads as a
  // virtual configuration, else a new empty one), takes the type from them
  // ("generic" when neither has one), then reads the ids: -1 at once when
  // 1870 or 1866 is missing or unreadable. Status and alert types are
  // optional; an alert type that cannot be read or is out of range keeps
  // its value. On 0 both views count as edited.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEnv& env) const;
  };
  // Reads an environment and makes it of its type: the child factory's
  // class for the type read, else a plain QRLEnv. A failed read leaves the
  // pointer as it was.
  struct QRLFC_EXPORT EnvSPReader {
    int operator()(const QRLMessageIterator& it, boost::shared_ptr<QRLEnv>& env) const;
  };

 protected:
  // Shares record (a private copy or a view into the cache file) without
  // copying it; the views are not edited, so reading never rebuilds it.
  explicit QRLEnv(const boost::shared_ptr<QRLEnvCoreBasic>& record);

 private:
  friend class QRLEnvCache;
  friend class QRLEnvFactory;
  friend struct QRLEnvAccess;

  // Synchronises, then the record's address and length; the hint is not
  // used. -1 when the record cannot be rebuilt.
  int getBuffer(const void** buffer, std::uint64_t* length, const void* hint = nullptr) const;
  // The record as it is, without synchronising.
  const boost::shared_ptr<QRLEnvCoreBasic>& getCoreBasic() const;

  mutable QRLEnvCoreBasicMaintainer m_maintainer;
};

QRL_DECLARE_DERIVED_REGISTRY(QRLEnv);

}  // namespace QRL
