#include <QRLFunctionalityCore/QRLFileType.h>
#include <QRLFunctionalityCore/QRLPackage.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

namespace QRL {

namespace {

constexpr int kElemText1853 = 1853;    // a package text; an option bit of the package manager
constexpr int kElemText2005 = 2005;    // an optional text of a package list
constexpr int kElemPackage = 1295;     // a package: to install, or an item of a package list
constexpr int kElemPackages = 1915;    // the packages of a package-list change
constexpr int kElemOption1844 = 1844;  // option bit 0x1 of the package manager
constexpr int kElemOption1456 = 1456;  // option bit 0x2
constexpr int kElemOption1736 = 1736;  // option bit 0x4
constexpr int kElemOption1917 = 1917;  // option bit 0x20

// Used by addSubscription rather than subscriptionName, which another
// unit's start-up may reach before this unit's strings are built.
constexpr char kSubscriptionName[] = "package_list_subscription";

// The package-manager option bits with their elements, in the order they
// are written and read.
struct OptionBit {
  int bit;
  int id;
};
constexpr OptionBit kOptionBits[] = {
    {0x1, kElemOption1844}, {0x2, kElemOption1456}, {0x4, kElemOption1736},
    {0x8, kElemOverwrite},  {0x10, kElemText1853},  {0x20, kElemOption1917},
};
constexpr int kListFlagBit = 0x1;  // the listing flag held as 1627

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order: the package kinds, the event strings, then the
// event payload's registration.

QRL_DEFINE_DERIVED_REGISTRY(QRLPackage);
QRL_DEFINE_DERIVED_REGISTRY(QRLPackageListModificationData);

QRL_REGISTER_DERIVED_PARSER(g_packageRegistration, true, QRLPackage);
QRL_REGISTER_DERIVED_PARSER(g_rpmRegistration, false, QRLPackageRpm, QRLPackage,
                            QRLPackageLinux::Reader);
QRL_REGISTER_DERIVED_PARSER(g_debRegistration, false, QRLPackageDeb, QRLPackage,
                            QRLPackageLinux::Reader);

const std::string QRLPackageListModificationData::subscriptionName = kSubscriptionName;
const std::string QRLPackageListModificationData::eventTag = "package_list_modification";

QRL_REGISTER_DERIVED_PARSER(g_listModificationRegistration, true, QRLPackageListModificationData);

// ---------------------------------------------------------------------------
// Package kinds

QRLPackage::QRLPackage() = default;
QRLPackage::QRLPackage(const QRLPackage&) = default;
QRLPackage& QRLPackage::operator=(const QRLPackage&) = default;
QRLPackage::~QRLPackage() = default;

int QRLPackage::Reader::operator()(const QRLMessageIterator& it, QRLPackage& p) const {
  if (it.getValue(p.name, kElemName) != 0) return -1;
  it.getValue(p.version, kElemVersion);
  it.getValue(p.text1853, kElemText1853);
  it.getValue(p.description, kElemDescription);
  it.getObject(p.os, kElemOS);
  it.getValue(p.text2005, kElemText2005);
  return 0;
}

int QRLPackage::Writer::operator()(QRLMessageIterator& it, const QRLPackage& p) const {
  it.putValue(p.name, kElemName);
  putText(it, p.version, kElemVersion);
  putText(it, p.text1853, kElemText1853);
  putText(it, p.description, kElemDescription);
  if (p.os.name.isSet() || p.os.platform.isSet()) it.putObject(p.os, kElemOS);
  putText(it, p.text2005, kElemText2005);
  return 0;
}

QRLPackageLinux::QRLPackageLinux() = default;
QRLPackageLinux::QRLPackageLinux(const QRLPackageLinux&) = default;
QRLPackageLinux& QRLPackageLinux::operator=(const QRLPackageLinux&) = default;
QRLPackageLinux::~QRLPackageLinux() = default;

int QRLPackageLinux::Reader::operator()(const QRLMessageIterator& it, QRLPackageLinux& p) const {
  if (QRLPackage::Reader()(it, p) != 0) return -1;
  it.getValueBase64(p.path, kElemPath);
  return 0;
}

int QRLPackageLinux::Writer::operator()(QRLMessageIterator& it, const QRLPackageLinux& p) const {
  it.putObject(static_cast<const QRLPackage&>(p), QRLPackage::Writer(), 0);
  if (!p.path.empty()) it.putValueBase64(p.path, kElemPath);
  return 0;
}

QRLPackageRpm::QRLPackageRpm() = default;
QRLPackageRpm::QRLPackageRpm(const QRLPackageRpm&) = default;
QRLPackageRpm& QRLPackageRpm::operator=(const QRLPackageRpm&) = default;
QRLPackageRpm::~QRLPackageRpm() = default;

QRLPackageDeb::QRLPackageDeb() = default;
QRLPackageDeb::QRLPackageDeb(const QRLPackageDeb&) = default;
QRLPackageDeb& QRLPackageDeb::operator=(const QRLPackageDeb&) = default;
QRLPackageDeb::~QRLPackageDeb() = default;

// ---------------------------------------------------------------------------
// QRLInstallationPackage

int QRLInstallationPackage::Reader::operator()(const QRLMessageIterator& it,
                                               QRLInstallationPackage& p) const {
  // Only the registered kinds: a node of any other type is no package here.
  const QRLReaderDerived<QRLPackage> registered(false);
  if (it.getObject(p.package, registered, kElemPackage) == 0) return 0;
  // Read aside: a refused path must not replace the one held.
  std::string expanded;
  if (it.getObject(expanded, QRLFilePathReader(), kElemPath) != 0) return -1;
  p.path = expanded;
  return 0;
}

int QRLInstallationPackage::Writer::operator()(QRLMessageIterator& it,
                                               const QRLInstallationPackage& p) const {
  if (p.package) it.putObject(p.package, QRLWriterDerived<QRLPackage>(), kElemPackage);
  if (!p.path.empty()) it.putValueBase64(p.path, kElemPath);
  return 0;
}

// ---------------------------------------------------------------------------
// Package-manager options

int QRLPackageManagerOptions::Reader::operator()(const QRLMessageIterator& it,
                                                 QRLPackageManagerOptions& o) const {
  o.flags = 0;
  for (const OptionBit& b : kOptionBits) {
    if (it.seekPresence(b.id) == 0) o.flags |= b.bit;
  }
  return 0;
}

int QRLPackageManagerOptions::Writer::operator()(QRLMessageIterator& it,
                                                 const QRLPackageManagerOptions& o) const {
  for (const OptionBit& b : kOptionBits) {
    if ((o.flags & b.bit) != 0) it.putChild(b.id);
  }
  return 0;
}

int QRLPackageManagerListOptions::Reader::operator()(const QRLMessageIterator& it,
                                                     QRLPackageManagerListOptions& o) const {
  if (QRLPackageManagerOptions::Reader()(it, o) != 0) return -1;
  QRLReaderListT<int, QRLReaderListDataT<TextReader> >(kElemType, false)(it, o.types);
  if (it.seek(kElemFlags1197) != 0) return 0;
  if (it.seekPresence(kElemFlag1627) == 0) o.listFlags |= kListFlagBit;
  it.seekUp();
  return 0;
}

int QRLPackageManagerListOptions::Writer::operator()(QRLMessageIterator& it,
                                                     const QRLPackageManagerListOptions& o) const {
  it.putObject(static_cast<const QRLPackageManagerOptions&>(o), QRLPackageManagerOptions::Writer(),
               0);
  makeListWriter(TextWriter(), kElemType)(it, o.types);
  if (o.listFlags == 0) return 0;
  if (it.newChild(kElemFlags1197) != 0) return 0;
  if ((o.listFlags & kListFlagBit) != 0) it.putChild(kElemFlag1627);
  it.seekUp();
  return 0;
}

// ---------------------------------------------------------------------------
// QRLPackageListModificationData

QRLPackageListModificationData::QRLPackageListModificationData() : type(0), eid(), packages() {}
QRLPackageListModificationData::QRLPackageListModificationData(
    const QRLPackageListModificationData&) = default;
QRLPackageListModificationData& QRLPackageListModificationData::operator=(
    const QRLPackageListModificationData&) = default;
QRLPackageListModificationData::~QRLPackageListModificationData() = default;

int QRLPackageListModificationData::addSubscription(const QRLPackageListModificationData&,
                                                    QRLMessage& msg) {
  return msg.addTarget(kSubscriptionName);
}

int QRLPackageListModificationData::Reader::operator()(const QRLMessageIterator& it,
                                                       QRLPackageListModificationData& d) const {
  int value = -1;
  if (it.getValue(value, kElemType) != 0 || value < 0 || value > 2) return -1;
  d.type = value;
  if (it.getObject(d.eid, kElemEnvId) != 0) return -1;
  // At least one package; a kind without a registration of its own is read
  // as a plain package.
  const QRLReaderDerivedList<int, QRLPackage> list(kElemPackage, true, true);
  return it.getObject(d.packages, list, kElemPackages) == 0 ? 0 : -1;
}

int QRLPackageListModificationData::Writer::operator()(
    QRLMessageIterator& it, const QRLPackageListModificationData& d) const {
  if (d.packages.empty()) return 0;
  if (it.putValue(d.type, kElemType) != 0) return -1;
  if (it.putObject(d.eid, kElemEnvId) != 0) return -1;
  return it.putObject(d.packages, QRLWriterDerivedList<int, QRLPackage>(kElemPackage),
                      kElemPackages);
}

// Out of line: the virtual table and type information live in this library.
QRLPkgMBase::~QRLPkgMBase() = default;

}  // namespace QRL
