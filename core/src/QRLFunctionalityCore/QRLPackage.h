#pragma once
// Software packages of the package service: package kinds (plain, rpm,
// deb) through their registry, what to install, package-manager options
// and the payload of the event that reports a changed package list.
// The package service QRLPkgMBase comes last.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <QRLMessage/QRLMsg.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace QRL {

// One package: name (1026), version (1223), a text (1853), description
// (1496), operating system (1277) and a further text (2005). The root of
// the package kinds: a package field is held by boost::shared_ptr and goes
// through the registry of QRLPackage, which writes it by its class and
// reads it by the type stamped on its node.
struct QRLFC_EXPORT QRLPackage {
  std::string name;
  std::string version;
  std::string text1853;
  std::string description;
  QRLOS os;
  std::string text2005;

  QRLPackage();
  QRLPackage(const QRLPackage&);
  QRLPackage& operator=(const QRLPackage&);
  virtual ~QRLPackage();

  // Fails only without a readable 1026; absent elements leave their fields
  // as they were, and an operating system without its name leaves the
  // parts read before it set.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPackage& p) const;
  };
  // The name always, empty texts not at all, the operating system only
  // when its name or platform is set. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 155; }
    int operator()(QRLMessageIterator& it, const QRLPackage& p) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLPackage);

// A package of a Linux package manager: adds the package file's path
// (1156, Base64). Not registered: written through the registry a plain
// QRLPackageLinux is written as a QRLPackage and loses its path.
struct QRLFC_EXPORT QRLPackageLinux : public QRLPackage {
  std::string path;

  QRLPackageLinux();
  QRLPackageLinux(const QRLPackageLinux&);
  QRLPackageLinux& operator=(const QRLPackageLinux&);
  ~QRLPackageLinux() override;

  // The package's fields on the same node (their failure fails it), then
  // the path when present.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPackageLinux& p) const;
  };
  // The package's fields in place, then the path when non-empty. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 302; }
    static constexpr int getTypeID() noexcept { return 272; }
    int operator()(QRLMessageIterator& it, const QRLPackageLinux& p) const;
  };
};

// An rpm package. Read with QRLPackageLinux::Reader; its Writer is the
// registry's and not part of the interface. A node keeps its first stamp,
// so one written through the registry reads back as an rpm package.
struct QRLFC_EXPORT QRLPackageRpm : public QRLPackageLinux {
  QRLPackageRpm();
  QRLPackageRpm(const QRLPackageRpm&);
  QRLPackageRpm& operator=(const QRLPackageRpm&);
  ~QRLPackageRpm() override;

  struct Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 302; }
    static constexpr int getTypeID() noexcept { return 230; }
    int operator()(QRLMessageIterator& it, const QRLPackageRpm& p) const {
      return it.putObject(static_cast<const QRLPackageLinux&>(p), QRLPackageLinux::Writer(), 0);
    }
  };
};

// A deb package; as QRLPackageRpm, with its own stamp.
struct QRLFC_EXPORT QRLPackageDeb : public QRLPackageLinux {
  QRLPackageDeb();
  QRLPackageDeb(const QRLPackageDeb&);
  QRLPackageDeb& operator=(const QRLPackageDeb&);
  ~QRLPackageDeb() override;

  struct Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 302; }
    static constexpr int getTypeID() noexcept { return 273; }
    int operator()(QRLMessageIterator& it, const QRLPackageDeb& p) const {
      return it.putObject(static_cast<const QRLPackageLinux&>(p), QRLPackageLinux::Writer(), 0);
    }
  };
};

// What to install: a registered package (1295) or a package file (1156,
// Base64). A path with the session marker names a file in the sending
// client's upload folder and is refused when it would leave that folder
// (the rule of QRLFilePathReader); any other path is taken as sent. The
// library checks only where the path points: verifying what is installed
// from it (signature, origin) is the package service's job. Copies share
// the package.
struct QRLFC_EXPORT QRLInstallationPackage {
  boost::shared_ptr<QRLPackage> package;
  std::string path;

  // The package when 1295 holds one of the registered kinds (no fall-back
  // to a plain package), and then the path is not read; otherwise the
  // path, expanded. Fails when neither can be had; a failure leaves both
  // fields unchanged.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLInstallationPackage& p) const;
  };
  // The package when set, the path (unexpanded) when non-empty. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLInstallationPackage& p) const;
  };
};

// Six options of the package manager, one bit each, written as empty
// elements: 0x1 1844, 0x2 1456, 0x4 1736, 0x8 1152, 0x10 1853, 0x20 1917.
struct QRLFC_EXPORT QRLPackageManagerOptions {
  int flags = 0;

  // Never fails; the flags are rebuilt from the elements present (other
  // bits are cleared).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPackageManagerOptions& o) const;
  };
  // Always 0; bits without an element are not written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPackageManagerOptions& o) const;
  };
};

// The options of a listing: the base options, the package types to list
// (1007 each) and a set of listing flags (1197; bit 0x1 is an empty 1627
// inside it).
struct QRLFC_EXPORT QRLPackageManagerListOptions : public QRLPackageManagerOptions {
  std::vector<std::string> types;
  int listFlags = 0;

  // Never fails. Types are appended; without 1197 the listing flags stay,
  // with it bit 0x1 is set when 1627 is present (no bit is cleared).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPackageManagerListOptions& o) const;
  };
  // Always 0; 1197 only when the listing flags are not 0 (empty when bit
  // 0x1 is clear).
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPackageManagerListOptions& o) const;
  };
};

// The payload of the "package_list_modification" event: a change type
// (1007; 0, 1 or 2), the environment (1866) and the packages concerned
// (1915, one polymorphic 1295 each). The root of a registry of its own,
// whose only and default registration is this record. Copies share the
// packages.
struct QRLFC_EXPORT QRLPackageListModificationData {
  // "package_list_subscription"
  static const std::string subscriptionName;
  // "package_list_modification"
  static const std::string eventTag;

  int type;
  QRLEID eid;
  // Every entry holds a package.
  std::vector<boost::shared_ptr<QRLPackage> > packages;

  QRLPackageListModificationData();
  QRLPackageListModificationData(const QRLPackageListModificationData&);
  QRLPackageListModificationData& operator=(const QRLPackageListModificationData&);
  ~QRLPackageListModificationData();

  // Adds the target "package_list_subscription" to msg; the message's
  // result. The record is not used.
  static int addSubscription(const QRLPackageListModificationData& data, QRLMessage& msg);

  // Fails for a missing type or one other than 0, 1 and 2 (type then
  // unchanged), a missing environment id, a missing or empty 1915, and the
  // first package that cannot be read (packages read before stay). Packages
  // are appended; a kind without a registration of its own is read as a
  // plain package.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPackageListModificationData& d) const;
  };
  // Writes nothing for an empty package list. -1 when the type or the
  // environment id cannot be written; 1 when a package cannot (an empty
  // entry included), the packages before it written and those after it not.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPackageListModificationData& d) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLPackageListModificationData);

// The package service: the software packages of an environment. Implemented
// by the agent's package module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Packages come as their own kind.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLPkgMBase : public QRLFunctional {
 public:
  QRLPkgMBase() = default;
  QRLPkgMBase(const QRLPkgMBase&) = default;
  QRLPkgMBase& operator=(const QRLPkgMBase&) = default;
  virtual ~QRLPkgMBase();

  virtual int getPackages(const QRLEID& eid, const QRLPackageManagerListOptions& options,
                          std::vector<boost::shared_ptr<QRLPackage> >& packages) = 0;
  virtual int getPackage(const QRLEID& eid, const std::string& name,
                         boost::shared_ptr<QRLPackage>& package) = 0;
  virtual int install(const QRLEID& eid, const std::vector<QRLInstallationPackage>& packages,
                      const QRLPackageManagerOptions& options) = 0;
  virtual int update(const QRLEID& eid, const std::vector<QRLInstallationPackage>& packages,
                     const QRLPackageManagerOptions& options) = 0;
  virtual int remove(const QRLEID& eid, const std::vector<boost::shared_ptr<QRLPackage> >& packages,
                     const QRLPackageManagerOptions& options) = 0;
  // The packages installing package would need first.
  virtual int getDependencies(const QRLEID& eid, const QRLInstallationPackage& package,
                              std::vector<boost::shared_ptr<QRLPackage> >& dependencies) = 0;
  // Installed packages with a newer version available.
  virtual int getUpdates(const QRLEID& eid, const QRLPackageManagerOptions& options,
                         std::vector<boost::shared_ptr<QRLPackage> >& updates) = 0;
  // The package that the installation file at package.path holds.
  virtual int getPackageInfo(const QRLEID& eid, const QRLInstallationPackage& package,
                             boost::shared_ptr<QRLPackage>& info) = 0;
};

}  // namespace QRL
