#pragma once
// Options of the migration service: physical to virtual, virtual to
// virtual and virtual to physical migration, cloning, and the computation of
// hardware-node notes. Each record is the default of a registry of its own
// and stamps namespace 294 with its own type.
// The migration service QRLMigratorBase comes last.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLFunctionalityCore/QRLService.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace QRL {

// No Reader or Writer of this family fails. Copies share the configuration
// object; a read never changes it but, when it reads one, gives the record a
// new configuration. After any read config is not null: a record that held
// none gets an empty configuration of kind 0 when the message carries none.
// A configuration allows one thread at a time (even its writer moves its
// cursor), so records that share one are used by one thread at a time.

// Physical to virtual: the paths to take (base64 items 1156 of 1346), the
// configuration of the new environment (1185), a flag (int 1821), the
// services (children 1100) and a name (1026 inside 1115 inside 1811).
struct QRLFC_EXPORT QRLP2VMigrateOptions {
  std::vector<std::string> paths;
  boost::shared_ptr<QRLEnvConfig> config;
  QRLOptionalProperty<bool> flag1821;
  std::vector<QRLService> services;
  std::string name;

  QRLP2VMigrateOptions();
  QRLP2VMigrateOptions(const QRLP2VMigrateOptions&);
  QRLP2VMigrateOptions& operator=(const QRLP2VMigrateOptions&);
  ~QRLP2VMigrateOptions();

  // Paths and services are appended, each list ending at its first item
  // that cannot be read; flag1821 is set exactly when it was read; name is
  // kept unless 1811 holds a 1115.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLP2VMigrateOptions& o) const;
  };
  // 1346 always (empty for no paths); the configuration when held, the
  // flag when set, the name when not empty.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 294; }
    static constexpr int getTypeID() noexcept { return 276; }
    int operator()(QRLMessageIterator& it, const QRLP2VMigrateOptions& o) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLP2VMigrateOptions);

// Virtual to virtual: three flags (empty elements 1152, 1296, 1014), a text
// (2103), a type (1007) and the configuration (1185).
struct QRLFC_EXPORT QRLV2VMigrateOptions {
  QRLOptionalProperty<bool> flag1152;
  QRLOptionalProperty<bool> flag1296;
  QRLOptionalProperty<bool> flag1014;
  boost::shared_ptr<QRLEnvConfig> config;
  QRLOptionalProperty<int> type;
  QRLOptionalProperty<std::string> text2103;

  QRLV2VMigrateOptions();
  QRLV2VMigrateOptions(const QRLV2VMigrateOptions&);
  QRLV2VMigrateOptions& operator=(const QRLV2VMigrateOptions&);
  virtual ~QRLV2VMigrateOptions();

  // Every flag comes back set: true when its element is there, else false.
  // text2103 and type are set exactly when they were read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLV2VMigrateOptions& o) const;
  };
  // A flag only when set and true; text2103 and type when set; the
  // configuration when held.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 294; }
    static constexpr int getTypeID() noexcept { return 277; }
    int operator()(QRLMessageIterator& it, const QRLV2VMigrateOptions& o) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLV2VMigrateOptions);

// Virtual to physical. The configuration is the caller's and never travels:
// the Reader and Writer touch neither the message nor the record, so a
// record read back has a null config.
struct QRLFC_EXPORT QRLV2PMigrateOptions {
  boost::shared_ptr<QRLEnvConfig> config;

  QRLV2PMigrateOptions();
  QRLV2PMigrateOptions(const QRLV2PMigrateOptions&);
  QRLV2PMigrateOptions& operator=(const QRLV2PMigrateOptions&);
  ~QRLV2PMigrateOptions();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLV2PMigrateOptions& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 294; }
    static constexpr int getTypeID() noexcept { return 278; }
    int operator()(QRLMessageIterator& it, const QRLV2PMigrateOptions& o) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLV2PMigrateOptions);

// Cloning: no fields; written, an empty node with the stamp.
struct QRLFC_EXPORT QRLMigratorCloneOptions {
  QRLMigratorCloneOptions();
  QRLMigratorCloneOptions(const QRLMigratorCloneOptions&);
  QRLMigratorCloneOptions& operator=(const QRLMigratorCloneOptions&);
  virtual ~QRLMigratorCloneOptions();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLMigratorCloneOptions& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 294; }
    static constexpr int getTypeID() noexcept { return 275; }
    int operator()(QRLMessageIterator& it, const QRLMigratorCloneOptions& o) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLMigratorCloneOptions);

// The request for hardware-node notes: no fields; written, an empty node
// with the stamp.
struct QRLFC_EXPORT QRLCalculateHWNodeNotes {
  QRLCalculateHWNodeNotes();
  QRLCalculateHWNodeNotes(const QRLCalculateHWNodeNotes&);
  QRLCalculateHWNodeNotes& operator=(const QRLCalculateHWNodeNotes&);
  virtual ~QRLCalculateHWNodeNotes();

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLCalculateHWNodeNotes& o) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 294; }
    static constexpr int getTypeID() noexcept { return 307; }
    int operator()(QRLMessageIterator& it, const QRLCalculateHWNodeNotes& o) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLCalculateHWNodeNotes);

// The migration service. Implemented by the agent's migration module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Environments are named by their id;
// an environment made by an operation has its id in eid on 0.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLMigratorBase : public QRLFunctional {
 public:
  QRLMigratorBase() = default;
  QRLMigratorBase(const QRLMigratorBase&) = default;
  QRLMigratorBase& operator=(const QRLMigratorBase&) = default;
  virtual ~QRLMigratorBase();

  // Makes an environment of the physical host.
  virtual int migrateP2V(const QRLP2VMigrateOptions& options, QRLEID& eid) = 0;
  virtual int calculateHWNodeNotes(const QRLEID& source, const QRLCalculateHWNodeNotes& options,
                                   std::string& notes) = 0;
  // Moves the environment onto a physical host.
  virtual int migrateV2P(const QRLEID& source, const QRLV2PMigrateOptions& options) = 0;
  // Moves the environment to the host node target.
  virtual int migrateV2V(const QRLEID& source, const QRLEID& target,
                         const QRLV2VMigrateOptions& options, QRLEID& eid) = 0;
  virtual int clone(const QRLEID& source, const QRLMigratorCloneOptions& options, QRLEID& eid) = 0;
  // Stops a migration or clone of the environment that is still running.
  virtual int cancel(const QRLEID& source) = 0;
};

}  // namespace QRL
