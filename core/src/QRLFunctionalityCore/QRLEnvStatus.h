#pragma once
// Small records of the environment model: the state of an environment, the
// filter of an environment listing, the settings of a virtualization
// technology, and the empty roots that other modules derive records from.
// The environment-management service QRLEnvMBase comes last.

#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>

namespace QRL {

// The environment and its configurations include this header (through the
// record image), so the service below names them by declaration only;
// implementations include QRLEnv.h.
class QRLEnv;
class QRLEnvConfig;
class QRLVEnvConfig;

// The state of an environment (element 1421): 1 absent, 3 down, 4 mounted,
// 5 suspended, 6 running, 7 repairing (2 is named by no predicate); and a
// secondary code (element 1588), 0 for none. Part of the environment record
// image, 8 bytes.
struct QRLFC_EXPORT QRLEnvStatus {
  // (1, 0) by default: absent.
  explicit QRLEnvStatus(int stateCode = 1, int subStateCode = 0)
      : state(stateCode), subState(subStateCode) {}

  int state;
  int subState;

  int isAbsent() const { return state == 1 && subState == 0 ? 1 : 0; }
  int isDown() const { return state == 3 ? 1 : 0; }
  int isMounted() const { return state >= 4 ? 1 : 0; }
  int isSuspended() const { return state == 5 ? 1 : 0; }
  int isRunning() const { return state == 6 ? 1 : 0; }
  int isRepairing() const { return state == 7 ? 1 : 0; }
  int isExisted() const { return state >= 3 ? 1 : 0; }
  bool empty() const { return state == 1 && subState == 0; }

  bool operator==(const QRLEnvStatus& o) const {
    return state == o.state && subState == o.subState;
  }
  bool operator!=(const QRLEnvStatus& o) const { return !(*this == o); }
  // By state, then by secondary code, both signed.
  bool operator<(const QRLEnvStatus& o) const {
    return state != o.state ? state < o.state : subState < o.subState;
  }

  // A missing or unreadable element leaves its field as it was; always 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEnvStatus& s) const;
  };
  // The state, and the secondary code when it is not 0; always 0, whatever
  // the writes gave.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 118; }
    int operator()(QRLMessageIterator& it, const QRLEnvStatus& s) const;
  };
};

static_assert(sizeof(QRLEnvStatus) == 8 && std::is_trivially_copyable<QRLEnvStatus>::value &&
                  std::is_standard_layout<QRLEnvStatus>::value,
              "the environment record image holds the status as two plain ints");

// The filter of an environment listing: at most count environments (element
// 1259), of one type (1007), in any of the statuses (items 1192).
struct QRLFC_EXPORT QRLEnvMListOptions {
  // A count of this value is not set.
  static constexpr std::uint32_t COUNT_UNSET = 0xFFFFFFFFu;

  QRLEnvMListOptions();
  QRLEnvMListOptions(const QRLEnvMListOptions&);
  QRLEnvMListOptions& operator=(const QRLEnvMListOptions&);
  ~QRLEnvMListOptions();

  std::uint32_t count;
  // Empty: not set.
  std::string type;
  std::set<QRLEnvStatus> statuses;

  // A missing or unreadable count or type leaves the field as it was; each
  // status item is read into a (1, 0) status and added to the set, which
  // keeps what it held. Always 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEnvMListOptions& o) const;
  };
  // Only the fields that are set, the statuses in set order, each stamped
  // as a status. Always 0, whatever the writes gave.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLEnvMListOptions& o) const;
  };
};

// Settings of a virtualization technology: an id (element 1897) and a
// description (1496), both optional. The base of a registry of its own.
struct QRLFC_EXPORT QRLVtSettings {
  // Both unset.
  QRLVtSettings();
  QRLVtSettings(const QRLVtSettings&);
  QRLVtSettings& operator=(const QRLVtSettings&);
  virtual ~QRLVtSettings();

  QRLOptionalProperty<QRLGUID> guid;
  QRLOptionalProperty<std::string> description;

  // Each field is set exactly when its element is read; always 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLVtSettings& s) const;
  };
  // Only the set fields; the id replaces an earlier 1897. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 152; }
    int operator()(QRLMessageIterator& it, const QRLVtSettings& s) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLVtSettings);

// Information about a virtualization technology. Holds nothing here:
// modules that know a technology derive from it and register the derived
// record; a node no registration names is read as this plain root.
struct QRLFC_EXPORT QRLVtInfo {
  QRLVtInfo();
  QRLVtInfo(const QRLVtInfo&);
  QRLVtInfo& operator=(const QRLVtInfo&);
  virtual ~QRLVtInfo();

  // Read and write nothing; 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLVtInfo& i) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 151; }
    int operator()(QRLMessageIterator& it, const QRLVtInfo& i) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLVtInfo);

// Options of a log query; an empty root like QRLVtInfo.
struct QRLFC_EXPORT QRLLogOptions {
  QRLLogOptions();
  QRLLogOptions(const QRLLogOptions&);
  QRLLogOptions& operator=(const QRLLogOptions&);
  virtual ~QRLLogOptions();

  // Read and write nothing; 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLLogOptions& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 311; }
    int operator()(QRLMessageIterator& it, const QRLLogOptions& o) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLLogOptions);

// A configuration in a technology's own form; an empty root like QRLVtInfo.
struct QRLFC_EXPORT QRLNativeConfig {
  QRLNativeConfig();
  QRLNativeConfig(const QRLNativeConfig&);
  QRLNativeConfig& operator=(const QRLNativeConfig&);
  virtual ~QRLNativeConfig();

  // Read and write nothing; 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNativeConfig& c) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 309; }
    int operator()(QRLMessageIterator& it, const QRLNativeConfig& c) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLNativeConfig);

// The environment-management service: the environments of the host, their
// life cycle, configurations and states, and the shared environment cache's
// list of them. Implemented by the agent's environment module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Environments are named by their id;
// a parent given as the null id stands for the agent's own environment.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLEnvMBase : public QRLFunctional {
 public:
  QRLEnvMBase() = default;
  QRLEnvMBase(const QRLEnvMBase&) = default;
  QRLEnvMBase& operator=(const QRLEnvMBase&) = default;
  virtual ~QRLEnvMBase();

  // The ids of parent's child environments that pass the listing filter.
  virtual int getEnvList(const QRLEID& parent, const QRLEnvMListOptions& options,
                         QRLEIDList& eids) = 0;
  // The environment, made as the class of its type.
  virtual int getEnv(const QRLEID& eid, boost::shared_ptr<QRLEnv>& env) = 0;
  // A new child of parent with env's configurations; on 0 eid names it.
  virtual int createEnv(const QRLEID& parent, const QRLEnv& env, QRLEID& eid) = 0;
  // Applies env's configurations to the environment env's id names.
  virtual int updateEnv(const QRLEnv& env) = 0;
  // Destroys the environment with its configurations.
  virtual int removeEnv(const QRLEID& eid) = 0;
  // Brings the environment to running.
  virtual int startEnv(const QRLEID& eid) = 0;
  // Brings the environment down.
  virtual int stopEnv(const QRLEID& eid) = 0;
  // Stops the environment and starts it again.
  virtual int restartEnv(const QRLEID& eid) = 0;
  // Freezes a running environment (suspended).
  virtual int suspendEnv(const QRLEID& eid) = 0;
  // Lets a suspended environment run on.
  virtual int resumeEnv(const QRLEID& eid) = 0;
  // The element groups of the mask (QRLEnvConfig's FILTER_ bits; 0: all).
  virtual int getEnvConfig(const QRLEID& eid, int filter, QRLEnvConfig& config) = 0;
  // Stores the elements config holds; the others keep their values.
  virtual int setEnvConfig(const QRLEID& eid, const QRLEnvConfig& config) = 0;
  // The configuration of the environment's virtual environment.
  virtual int getVEnvConfig(const QRLEID& eid, QRLVEnvConfig& config) = 0;
  // Stores the elements config holds in the virtual configuration.
  virtual int setVEnvConfig(const QRLEID& eid, const QRLVEnvConfig& config) = 0;
  // The environment's current state and secondary code.
  virtual int getEnvStatus(const QRLEID& eid, QRLEnvStatus& status) = 0;
  // How many of parent's child environments are in each status.
  virtual int getEnvStatistics(const QRLEID& parent,
                               std::map<QRLEnvStatus, std::uint32_t>& counts) = 0;
  // Puts parent's child environments, read anew, into the shared cache.
  virtual int refreshEnvCache(const QRLEID& parent) = 0;
  // Makes a down environment's file system available (mounted).
  virtual int mountEnv(const QRLEID& eid) = 0;
  // Takes a mounted, not running environment back down.
  virtual int umountEnv(const QRLEID& eid) = 0;
  // Puts the environment into repair (repairing).
  virtual int repairEnv(const QRLEID& eid) = 0;
  // The environment's virtualization technology, as its registered class.
  virtual int getVtInfo(const QRLEID& eid, boost::shared_ptr<QRLVtInfo>& info) = 0;
  // The configuration in its technology's own form, as its registered class.
  virtual int getNativeConfig(const QRLEID& eid, boost::shared_ptr<QRLNativeConfig>& config) = 0;
};

}  // namespace QRL
