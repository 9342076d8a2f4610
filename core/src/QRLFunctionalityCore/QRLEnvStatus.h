#pragma once
// Small records of the environment model: the state of an environment, the
// filter of an environment listing, the settings of a virtualization
// technology, and the empty roots that other modules derive records from.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>

namespace QRL {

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

}  // namespace QRL
