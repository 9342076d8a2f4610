// The service interfaces of the host, backup, scheduling, package, resource
// and policy areas, as one table: each is abstract, polymorphic and holds
// no data; a test implementation overrides every operation, marked
// override, and is concrete, so an interface with an operation more would
// leave it abstract and one with an operation less would not compile. Each
// operation answers with its place, so calls through the interface show
// the order too.

#include <QRLFunctionalityCore/QRLBackupMBase.h>
#include <QRLFunctionalityCore/QRLCommonDevice.h>
#include <QRLFunctionalityCore/QRLDSLocation.h>
#include <QRLFunctionalityCore/QRLFileShare.h>
#include <QRLFunctionalityCore/QRLFilerBase.h>
#include <QRLFunctionalityCore/QRLFirewallRule.h>
#include <QRLFunctionalityCore/QRLIPPool.h>
#include <QRLFunctionalityCore/QRLInfrastructureNode.h>
#include <QRLFunctionalityCore/QRLManagementNodeBase.h>
#include <QRLFunctionalityCore/QRLMigratorBase.h>
#include <QRLFunctionalityCore/QRLNetDevice.h>
#include <QRLFunctionalityCore/QRLPackage.h>
#include <QRLFunctionalityCore/QRLPolicy.h>
#include <QRLFunctionalityCore/QRLProcessList.h>
#include <QRLFunctionalityCore/QRLResource.h>
#include <QRLFunctionalityCore/QRLRowSet.h>
#include <QRLFunctionalityCore/QRLScheduleTask.h>
#include <QRLFunctionalityCore/QRLService.h>
#include <QRLFunctionalityCore/QRLSystemInfo.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "QRLInterfaceTestSupport.h"

namespace {

using namespace QRL;
using qrltest::any;
using qrltest::Calls;
using qrltest::InterfaceRow;
using qrltest::row;

// Each test class from here to ManagementNode joins one interface with Calls, and each override
// passes its fixed place to hit(), which returns it and leaves it for made() to report. The
// parameters are unnamed because no body reads or writes them, so output arguments keep whatever
// the caller put there. The using line brings in the constructors of Calls; default construction
// still comes from the class itself, as "Policies full;" relies on.
class Computer : public QRLComputerMBase, public Calls {
 public:
  using Calls::Calls;
  int getSystemInfo(QRLSystemInfo&) override { return hit(1); }
  int getNetwork(QRLNetwork&) override { return hit(2); }
  int getDisks(std::vector<QRLDisk>&) override { return hit(3); }
  int getStats(QRLStats&) override { return hit(4); }
  // The places number operations, not arguments: this call has two outputs and still counts once,
  // so getTime follows as 6.
  int getLoad(QRLLoadAvg&, QRLCPULoad&) override { return hit(5); }
  int getTime(QRLDate&, QRLTimeZone&) override { return hit(6); }
  // Takes the same pair of types as getTime, but const. An override must match that const exactly,
  // so turning an input into an output in the interface stops this class from compiling.
  int setTime(const QRLDate&, const QRLTimeZone&) override { return hit(7); }
};

// Places run from 1 to 12 in declaration order, and the QRLDevMBase row calls them in the same
// order. An operation inserted in the middle shifts the number of each one after it, here and in
// the row together.
class Devices : public QRLDevMBase, public Calls {
 public:
  using Calls::Calls;
  int getDeviceInfo(QRLDeviceInfo&) override { return hit(1); }
  int getMounts(std::vector<QRLDevMountInfo>&) override { return hit(2); }
  int mount(const QRLDevMountInfo&) override { return hit(3); }
  int unmount(const std::string&) override { return hit(4); }
  // The list holds shared pointers to QRLCommonDevice, so it can carry objects of derived classes
  // without slicing them and shares their ownership with the caller. Adding and updating take a
  // plain const reference instead, which passes no ownership.
  int getDevices(std::vector<boost::shared_ptr<QRLCommonDevice> >&) override { return hit(5); }
  int getDevice(const std::string&, boost::shared_ptr<QRLCommonDevice>&) override { return hit(6); }
  int addDevice(const QRLCommonDevice&) override { return hit(7); }
  int updateDevice(const QRLCommonDevice&) override { return hit(8); }
  int removeDevice(const std::string&) override { return hit(9); }
  int getForwardedDevices(const QRLEID&, std::vector<QRLForwardDevice>&) override {
    return hit(10);
  }
  // forwardDevice and unforwardDevice have the same parameter list, so the compiler accepts either
  // body under either name. The places 11 and 12 are what tells them apart.
  int forwardDevice(const QRLForwardDevice&) override { return hit(11); }
  int unforwardDevice(const QRLForwardDevice&) override { return hit(12); }
};

// Several operations of this interface share one parameter list: listDirectory with listTree,
// createDirectory with createFile, and move with copy and createLink. For these, override proves
// that the operation exists but not that it is the intended one, so the place numbers carry the
// distinction.
class Filer : public QRLFilerBase, public Calls {
 public:
  using Calls::Calls;
  int getFileInfo(const std::string&, unsigned int, const QRLUserCredentials&,
                  QRLFileType&) override {
    return hit(1);
  }
  int listDirectory(const std::string&, const QRLFileFilter&, unsigned int,
                    const QRLUserCredentials&, QRLFileType&) override {
    return hit(2);
  }
  // The parameter types are those of listDirectory. A call meant for this operation that reached
  // the other one would answer 2 instead of 3.
  int listTree(const std::string&, const QRLFileFilter&, unsigned int, const QRLUserCredentials&,
               QRLFileType&) override {
    return hit(3);
  }
  int createDirectory(const std::string&, const QRLSecurityAttributes&, const QRLFilerOptions&,
                      const QRLUserCredentials&) override {
    return hit(4);
  }
  int createFile(const std::string&, const QRLSecurityAttributes&, const QRLFilerOptions&,
                 const QRLUserCredentials&) override {
    return hit(5);
  }
  int remove(const std::string&, const QRLFilerOptions&, const QRLUserCredentials&) override {
    return hit(6);
  }
  // Two strings stand side by side here and in copy and createLink, so the types alone do not
  // protect a caller from exchanging them. The body ignores both and answers only for having been
  // reached.
  int move(const std::string&, const std::string&, const QRLFilerOptions&,
           const QRLUserCredentials&) override {
    return hit(7);
  }
  int copy(const std::string&, const std::string&, const QRLFilerOptions&,
           const QRLUserCredentials&) override {
    return hit(8);
  }
  int setFileInfo(const std::string&, const QRLFileType&, const QRLUserCredentials&) override {
    return hit(9);
  }
  int createLink(const std::string&, const std::string&, const QRLFilerOptions&,
                 const QRLUserCredentials&) override {
    return hit(10);
  }
  int readLink(const std::string&, const QRLUserCredentials&, std::string&) override {
    return hit(11);
  }
  // The piece is passed as a mutable reference, so a reader can hand its result back in the same
  // object. writePiece takes it const.
  int readPiece(QRLFileInfo&, const QRLUserCredentials&) override { return hit(12); }
  // The security attributes are a pointer here, while createDirectory and createFile take them by
  // reference. The type therefore lets a caller pass null, and this body never dereferences it.
  int writePiece(const QRLFileInfo&, const QRLFilerOptions&, const QRLSecurityAttributes*,
                 const QRLUserCredentials&) override {
    return hit(13);
  }
  int upload(QRLFileUploadInfo&, const QRLUserCredentials&) override { return hit(14); }
  int download(QRLFileDownloadInfo&, const QRLUserCredentials&) override { return hit(15); }
};

// The operations on one rule sit between the two on the whole list: getRules is 1 and setRules is
// 6. Those two differ in their parameter only by const, which decides whether the caller's vector
// is an output or an input.
class Firewall : public QRLFirewallMBase, public Calls {
 public:
  using Calls::Calls;
  int getRules(std::vector<QRLFirewallRule>&) override { return hit(1); }
  int getRule(const std::string&, QRLFirewallRule&) override { return hit(2); }
  int addRule(const QRLFirewallRule&) override { return hit(3); }
  int updateRule(const QRLFirewallRule&) override { return hit(4); }
  int removeRule(const std::string&) override { return hit(5); }
  int setRules(const std::vector<QRLFirewallRule>&) override { return hit(6); }
};

// Starting, stopping and restarting all take one const string, so only their places 3, 4 and 5
// show which of them a call reached.
class Services : public QRLServiceMBase, public Calls {
 public:
  using Calls::Calls;
  int getServices(std::vector<QRLService>&) override { return hit(1); }
  int getService(const std::string&, QRLService&) override { return hit(2); }
  int startService(const std::string&) override { return hit(3); }
  int stopService(const std::string&) override { return hit(4); }
  int restartService(const std::string&) override { return hit(5); }
  // The run levels arrive as a const vector of plain int, and an empty vector is as acceptable to
  // the signature as a filled one. The body looks at neither argument.
  int setRunLevels(const std::string&, const std::vector<int>&) override { return hit(6); }
  int updateService(const QRLService&) override { return hit(7); }
};

// With two operations, the expected answers through QRLProcessMBase are 1 and then 2. In execute
// the inputs and the results are separate types, so the two arguments cannot be exchanged
// unnoticed.
class Processes : public QRLProcessMBase, public Calls {
 public:
  using Calls::Calls;
  int getProcesses(QRLProcessList&) override { return hit(1); }
  int execute(const QRLProcessMExecParams&, QRLProcessMExecOutput&) override { return hit(2); }
};

// Each operation starts with a QRLEID. createSnapshot takes the snapshot as a mutable reference,
// which lets an implementation fill in the caller's object, while removeSnapshot needs only the
// two identifiers.
class Snapshots : public QRLSnapshotMBase, public Calls {
 public:
  using Calls::Calls;
  int getSnapshots(const QRLEID&, std::vector<QRLSnapshot>&) override { return hit(1); }
  int createSnapshot(const QRLEID&, QRLSnapshot&) override { return hit(2); }
  int removeSnapshot(const QRLEID&, const QRLGUID&) override { return hit(3); }
};

// getDevices and updateDevice are also names in Devices, with other parameter types. Keeping one
// interface per test class avoids mixing such overloads and lets the places start at 1 in each
// class.
class Network : public QRLNetworkMBase, public Calls {
 public:
  using Calls::Calls;
  int getDevices(const boost::shared_ptr<QRLNetDevice>&,
                 std::vector<boost::shared_ptr<QRLNetDevice> >&) override {
    return hit(1);
  }
  int updateDevice(const QRLNetDevice&) override { return hit(2); }
  int getInterfaceRate(const std::string&, QRLInterfaceRate&) override { return hit(3); }
  int setInterfaceRate(const std::string&, const QRLInterfaceRate&) override { return hit(4); }
};

// The first six places belong to file shares and the rest to disk images. A new file share
// operation placed beside its relatives would therefore renumber all of the image operations, from
// 7 to 15, in this class, and needs its lambda at the matching position in the row.
class DiskImages : public QRLDiskImageLibraryBase, public Calls {
 public:
  using Calls::Calls;
  int getFileShares(std::vector<QRLFileShare>&) override { return hit(1); }
  int getFileShare(const QRLGUID&, QRLFileShare&) override { return hit(2); }
  // Adding takes a mutable reference where updating takes a const one, so the interface allows an
  // implementation to write to the caller's object only when adding. The same contrast returns for
  // disk images, schedule tasks, pools, policies and nodes.
  int addFileShare(QRLFileShare&) override { return hit(3); }
  int updateFileShare(const QRLFileShare&) override { return hit(4); }
  int removeFileShare(const QRLGUID&) override { return hit(5); }
  int refreshFileShare(const QRLGUID&) override { return hit(6); }
  int getDiskImages(const QRLGUID&, std::vector<QRLDiskImage>&) override { return hit(7); }
  int getDiskImage(const QRLGUID&, QRLDiskImage&) override { return hit(8); }
  // The parameter list equals that of getDiskImage, although the image is the result there and the
  // thing to add here. Places 8 and 9 keep the two apart.
  int addDiskImage(const QRLGUID&, QRLDiskImage&) override { return hit(9); }
  int updateDiskImage(const QRLDiskImage&) override { return hit(10); }
  int removeDiskImage(const QRLGUID&) override { return hit(11); }
  // Two identifiers of the same type come first, so their order is a convention the compiler
  // cannot check. The copy's description comes back through the third parameter.
  int copyDiskImage(const QRLGUID&, const QRLGUID&, QRLDiskImage&) override { return hit(12); }
  int getImageInfo(const std::string&, QRLImageInfo&) override { return hit(13); }
  int attachDiskImage(const QRLGUID&, const QRLEID&) override { return hit(14); }
  int detachDiskImage(const QRLGUID&, const QRLEID&) override { return hit(15); }
};

// Most operations on objects begin with a pointer to a location, so a null is allowed by the type;
// what null means is for a real implementation to settle, since these bodies never look at it.
class DataStorage : public QRLDataStorageMBase, public Calls {
 public:
  using Calls::Calls;
  int getConfiguration(QRLDSConfiguration&) override { return hit(1); }
  int setConfiguration(const QRLDSConfiguration&) override { return hit(2); }
  // The location is a reference here, unlike the pointer that getObjects and the operations after
  // it start with, so a caller must have an actual location to check.
  int checkLocation(const QRLDSLocation&) override { return hit(3); }
  int getObjects(const QRLDSLocation*, std::vector<QRLDSObjectInfo>&) override { return hit(4); }
  int getObject(const QRLDSLocation*, const std::string&, QRLDSObjectInfo&) override {
    return hit(5);
  }
  int updateObject(const QRLDSLocation*, const QRLDSObjectInfo&) override { return hit(6); }
  int removeObject(const QRLDSLocation*, const std::string&) override { return hit(7); }
  // The source location is a pointer and may be null as far as the type goes, but the destination
  // is a reference and must exist. moveObject has the same parameter list and is told apart by
  // answering 9 instead of 8.
  int copyObject(const QRLDSLocation*, const std::string&, const QRLDSLocation&) override {
    return hit(8);
  }
  int moveObject(const QRLDSLocation*, const std::string&, const QRLDSLocation&) override {
    return hit(9);
  }
  // Both outputs are 64-bit integers of the same type, so exchanging them would still compile. The
  // body sets neither, so only the return value of this call carries information.
  int getUsage(const QRLDSLocation*, std::int64_t&, std::int64_t&) override { return hit(10); }
};

// Backups are created, restored, searched, listed and removed first, then come the configuration
// pair and cancelOperation at 10. Each options type is a separate class, so passing the options of
// one operation to another does not match its signature.
class Backup : public QRLBackupMBase, public Calls {
 public:
  using Calls::Calls;
  int backupEnv(const QRLEID&, const QRLBackupOptions&, QRLBackup&) override { return hit(1); }
  int restoreEnv(const std::string&, const QRLRestoreOptions&) override { return hit(2); }
  int restoreSelectively(const std::string&, const QRLSelectiveRestoreOptions&,
                         const std::vector<std::string>&) override {
    return hit(3);
  }
  int searchBackups(const QRLSearchBackupOptions&, std::vector<QRLBackup>&) override {
    return hit(4);
  }
  int listBackups(const QRLListBackupOptions&, std::vector<QRLBackup>&) override { return hit(5); }
  // The location is a pointer between two references, the one argument of this operation that can
  // be null. The row therefore needs an argument that converts to a pointer as well as to
  // references.
  int getBackup(const std::string&, const QRLDSLocation*, QRLBackup&) override { return hit(6); }
  int removeBackups(const std::vector<std::string>&, const QRLRemoveBackupOptions&) override {
    return hit(7);
  }
  int getConfig(QRLBackupMConfig&) override { return hit(8); }
  int setConfig(const QRLBackupMConfig&) override { return hit(9); }
  int cancelOperation(const std::string&) override { return hit(10); }
};

// The three migrations differ in what they take and return: migrateP2V has only an output
// identifier, migrateV2P only an input one, and migrateV2V has both.
class Migrator : public QRLMigratorBase, public Calls {
 public:
  using Calls::Calls;
  int migrateP2V(const QRLP2VMigrateOptions&, QRLEID&) override { return hit(1); }
  int calculateHWNodeNotes(const QRLEID&, const QRLCalculateHWNodeNotes&, std::string&) override {
    return hit(2);
  }
  int migrateV2P(const QRLEID&, const QRLV2PMigrateOptions&) override { return hit(3); }
  // Three identifiers of one type appear here: two const inputs and, last, the mutable output.
  // Const separates the result from the inputs, but nothing in the types separates the two inputs
  // from each other.
  int migrateV2V(const QRLEID&, const QRLEID&, const QRLV2VMigrateOptions&, QRLEID&) override {
    return hit(4);
  }
  int clone(const QRLEID&, const QRLMigratorCloneOptions&, QRLEID&) override { return hit(5); }
  int cancel(const QRLEID&) override { return hit(6); }
};

// The places follow the usual cycle of list, add, update and remove. Removal goes by identifier
// alone, so a caller does not need the whole task to delete it.
class Scheduler : public QRLSchedulerBase, public Calls {
 public:
  using Calls::Calls;
  int getTasks(std::vector<QRLScheduleTask>&) override { return hit(1); }
  int addTask(QRLScheduleTask&) override { return hit(2); }
  int updateTask(const QRLScheduleTask&) override { return hit(3); }
  int removeTask(const QRLGUID&) override { return hit(4); }
};

// One operation is enough to make the interface abstract, so the same shape checks apply to it as
// to the large ones. Its two int parameters are adjacent, and their order is not protected by the
// types.
class Pager : public QRLPagerBase, public Calls {
 public:
  using Calls::Calls;
  int getPage(const std::string&, int, int, const std::vector<QRLPagerSortCondition>&,
              QRLRowSet&) override {
    return hit(1);
  }
};

// Installing and updating share one parameter list and are told apart by answering 3 and 4.
// Removal takes shared pointers to QRLPackage instead of QRLInstallationPackage values, so a list
// prepared for installing cannot be passed to it.
class Packages : public QRLPkgMBase, public Calls {
 public:
  using Calls::Calls;
  int getPackages(const QRLEID&, const QRLPackageManagerListOptions&,
                  std::vector<boost::shared_ptr<QRLPackage> >&) override {
    return hit(1);
  }
  int getPackage(const QRLEID&, const std::string&, boost::shared_ptr<QRLPackage>&) override {
    return hit(2);
  }
  int install(const QRLEID&, const std::vector<QRLInstallationPackage>&,
              const QRLPackageManagerOptions&) override {
    return hit(3);
  }
  int update(const QRLEID&, const std::vector<QRLInstallationPackage>&,
             const QRLPackageManagerOptions&) override {
    return hit(4);
  }
  int remove(const QRLEID&, const std::vector<boost::shared_ptr<QRLPackage> >&,
             const QRLPackageManagerOptions&) override {
    return hit(5);
  }
  // Results come back as shared pointers to QRLPackage, as in getPackages and getUpdates, while
  // the question is asked with a QRLInstallationPackage.
  int getDependencies(const QRLEID&, const QRLInstallationPackage&,
                      std::vector<boost::shared_ptr<QRLPackage> >&) override {
    return hit(6);
  }
  int getUpdates(const QRLEID&, const QRLPackageManagerOptions&,
                 std::vector<boost::shared_ptr<QRLPackage> >&) override {
    return hit(7);
  }
  int getPackageInfo(const QRLEID&, const QRLInstallationPackage&,
                     boost::shared_ptr<QRLPackage>&) override {
    return hit(8);
  }
};

// Pools are handled through shared pointers when read but by const reference in setPool, so
// setting a pool hands over no ownership. reserve and release have identical parameters and differ
// only in answering 5 and 6.
class Resources : public QRLResourceMBase, public Calls {
 public:
  using Calls::Calls;
  int getPools(std::vector<boost::shared_ptr<QRLResourcePool> >&) override { return hit(1); }
  int getPool(int, boost::shared_ptr<QRLResourcePool>&) override { return hit(2); }
  int setPool(const QRLResourcePool&) override { return hit(3); }
  int allocate(int, QRLPoolResourcePair&) override { return hit(4); }
  int reserve(const QRLResource&) override { return hit(5); }
  int release(const QRLResource&) override { return hit(6); }
};

// getPools, getPool, allocate and release are names in Resources too, but the signatures differ:
// getPool there takes an int, here a QRLGUID. The two interfaces are unrelated for this test, and
// each has its own numbering.
class IPPools : public QRLIPPoolMBase, public Calls {
 public:
  using Calls::Calls;
  int getPools(std::vector<QRLIPPool>&) override { return hit(1); }
  int getPool(const QRLGUID&, QRLIPPool&) override { return hit(2); }
  int addPool(QRLIPPool&) override { return hit(3); }
  int updatePool(const QRLIPPool&) override { return hit(4); }
  int removePool(const QRLGUID&) override { return hit(5); }
  int allocate(const QRLAllocateIPParams&, std::vector<QRLIPPoolAllocation>&) override {
    return hit(6);
  }
  // Release takes the same parameter type as allocate but has no output list, so one parameter
  // object can describe both calls.
  int release(const QRLAllocateIPParams&) override { return hit(7); }
  int getAllocations(const QRLGUID&, std::vector<QRLIPPoolAllocationItem>&) override {
    return hit(8);
  }
  // getUsage answers for one pool and getUsages for a list. The names differ by one letter, but
  // the parameter counts differ as well, so mistaking one for the other does not compile.
  int getUsage(const QRLGUID&, QRLIPPoolUsage&) override { return hit(9); }
  int getUsages(std::vector<QRLIPPoolUsage>&) override { return hit(10); }
};

// Implements the policy base by itself, without either derived interface. That it can be
// instantiated with a single override shows that getEffectivePolicy is the only pure operation the
// base has.
class PolicyBaseOnly : public QRLPolicyBase, public Calls {
 public:
  using Calls::Calls;
  int getEffectivePolicy(const QRLGUID&, QRLEffectivePolicyAssignment&) override { return hit(1); }
};

// The inherited operation takes place 1, so the operations that QRLPolicyMBase adds start at 2 and
// the total is 7, not 6.
class Policies : public QRLPolicyMBase, public Calls {
 public:
  using Calls::Calls;
  int getEffectivePolicy(const QRLGUID&, QRLEffectivePolicyAssignment&) override { return hit(1); }
  int getPolicies(std::vector<QRLPolicy>&) override { return hit(2); }
  int getPolicy(const QRLGUID&, QRLPolicy&) override { return hit(3); }
  int addPolicy(QRLPolicy&) override { return hit(4); }
  int updatePolicy(const QRLPolicy&) override { return hit(5); }
  int removePolicy(const QRLGUID&) override { return hit(6); }
  int assignPolicy(const QRLGUID&, const std::vector<QRLObjectToPolicyAssignment>&) override {
    return hit(7);
  }
};

// Overrides the inherited operation as well as the one QRLPolicySlBase adds. Leaving out the first
// would keep the class abstract, because the base gives this test no body to fall back on.
class PolicyReader : public QRLPolicySlBase, public Calls {
 public:
  using Calls::Calls;
  int getEffectivePolicy(const QRLGUID&, QRLEffectivePolicyAssignment&) override { return hit(1); }
  int getEffectivePolicies(const std::vector<QRLGUID>&,
                           std::vector<QRLEffectivePolicyAssignment>&) override {
    return hit(2);
  }
};

// Reading, changing and moving nodes come first, and the two folder attribute operations close the
// list at 8 and 9. These two differ only by const on the attributes, which separates the getter's
// output from the setter's input.
class Infrastructure : public QRLInfrastructureMBase, public Calls {
 public:
  using Calls::Calls;
  int getNodes(std::vector<QRLInfrastructureNode>&) override { return hit(1); }
  int getChildren(const QRLGUID&, std::vector<QRLInfrastructureNode>&) override { return hit(2); }
  int getNode(const QRLGUID&, QRLInfrastructureNode&) override { return hit(3); }
  int addNode(QRLInfrastructureNode&) override { return hit(4); }
  int updateNode(const QRLInfrastructureNode&) override { return hit(5); }
  int removeNode(const QRLGUID&) override { return hit(6); }
  // Two identifiers of the same type, so a caller has to keep to the parameter order of the
  // interface. Nothing here would notice an exchange.
  int moveNode(const QRLGUID&, const QRLGUID&) override { return hit(7); }
  int getFolderAttributes(const QRLGUID&, QRLInfrastructureFolderAttributes&) override {
    return hit(8);
  }
  int setFolderAttributes(const QRLGUID&, const QRLInfrastructureFolderAttributes&) override {
    return hit(9);
  }
};

// lookupHost and registerHost have the same parameter list, with the identifier as output in both.
// Only the answers 1 and 2 show that a call reached the right one; unregisterHost takes the
// identifier as input.
class ManagementNode : public QRLManagementNodeBase, public Calls {
 public:
  using Calls::Calls;
  int lookupHost(const QRLHNLookupInfoType&, QRLEID&) override { return hit(1); }
  int registerHost(const QRLHNLookupInfoType&, QRLEID&) override { return hit(2); }
  int unregisterHost(const QRLEID&) override { return hit(3); }
};

// Builds a new table on each call, so the tests that use it share no rows and can run in any order
// or alone. To add an interface, write its test class, add a block here and raise the row count in
// the first test.
std::vector<InterfaceRow> interfaceTable() {
  std::vector<InterfaceRow> rows;
  {
    typedef QRLComputerMBase I;
    // Both types are given explicitly, since the implementation appears in no argument and cannot
    // be deduced. The lambdas take I&, so a name is looked up in the interface and reaches the
    // override by virtual dispatch. They must stand in the order of the places: with getTime and
    // setTime exchanged, the answers would run 1 to 5, then 7, 6.
    rows.push_back(row<I, Computer>("QRLComputerMBase", 7,
                                    {
                                        [](I& s) { return s.getSystemInfo(any); },
                                        [](I& s) { return s.getNetwork(any); },
                                        [](I& s) { return s.getDisks(any); },
                                        [](I& s) { return s.getStats(any); },
                                        [](I& s) { return s.getLoad(any, any); },
                                        [](I& s) { return s.getTime(any, any); },
                                        [](I& s) { return s.setTime(any, any); },
                                    }));
  }
  {
    typedef QRLDevMBase I;
    // The 12 is written by hand and has to agree with both the number of lambdas and the highest
    // place in Devices. An added operation therefore changes three spots: the override, the lambda
    // list and this number.
    rows.push_back(row<I, Devices>("QRLDevMBase", 12,
                                   {
                                       [](I& s) { return s.getDeviceInfo(any); },
                                       [](I& s) { return s.getMounts(any); },
                                       [](I& s) { return s.mount(any); },
                                       [](I& s) { return s.unmount(any); },
                                       [](I& s) { return s.getDevices(any); },
                                       [](I& s) { return s.getDevice(any, any); },
                                       [](I& s) { return s.addDevice(any); },
                                       [](I& s) { return s.updateDevice(any); },
                                       [](I& s) { return s.removeDevice(any); },
                                       [](I& s) { return s.getForwardedDevices(any, any); },
                                       [](I& s) { return s.forwardDevice(any); },
                                       [](I& s) { return s.unforwardDevice(any); },
                                   }));
  }
  {
    typedef QRLFilerBase I;
    // The single object any stands in for each argument, whatever its type: strings, numbers,
    // mutable references and the attributes pointer of writePiece. The calls thus depend only on
    // the number of arguments and stay valid when a parameter changes its type but not its
    // position.
    rows.push_back(row<I, Filer>("QRLFilerBase", 15,
                                 {
                                     [](I& s) { return s.getFileInfo(any, any, any, any); },
                                     [](I& s) { return s.listDirectory(any, any, any, any, any); },
                                     [](I& s) { return s.listTree(any, any, any, any, any); },
                                     [](I& s) { return s.createDirectory(any, any, any, any); },
                                     [](I& s) { return s.createFile(any, any, any, any); },
                                     [](I& s) { return s.remove(any, any, any); },
                                     [](I& s) { return s.move(any, any, any, any); },
                                     [](I& s) { return s.copy(any, any, any, any); },
                                     [](I& s) { return s.setFileInfo(any, any, any); },
                                     [](I& s) { return s.createLink(any, any, any, any); },
                                     [](I& s) { return s.readLink(any, any, any); },
                                     [](I& s) { return s.readPiece(any, any); },
                                     [](I& s) { return s.writePiece(any, any, any, any); },
                                     [](I& s) { return s.upload(any, any); },
                                     [](I& s) { return s.download(any, any); },
                                 }));
  }
  {
    typedef QRLFirewallMBase I;
    // The lambdas capture nothing, so they hold no reference to this function's locals and remain
    // usable after it has returned the table.
    rows.push_back(row<I, Firewall>("QRLFirewallMBase", 6,
                                    {
                                        [](I& s) { return s.getRules(any); },
                                        [](I& s) { return s.getRule(any, any); },
                                        [](I& s) { return s.addRule(any); },
                                        [](I& s) { return s.updateRule(any); },
                                        [](I& s) { return s.removeRule(any); },
                                        [](I& s) { return s.setRules(any); },
                                    }));
  }
  {
    typedef QRLServiceMBase I;
    // For the three operations with the same signature, the order of these lines matters most: a
    // line for stopService placed before startService still compiles and answers 4 where 3 is due.
    rows.push_back(row<I, Services>("QRLServiceMBase", 7,
                                    {
                                        [](I& s) { return s.getServices(any); },
                                        [](I& s) { return s.getService(any, any); },
                                        [](I& s) { return s.startService(any); },
                                        [](I& s) { return s.stopService(any); },
                                        [](I& s) { return s.restartService(any); },
                                        [](I& s) { return s.setRunLevels(any, any); },
                                        [](I& s) { return s.updateService(any); },
                                    }));
  }
  {
    typedef QRLProcessMBase I;
    rows.push_back(row<I, Processes>("QRLProcessMBase", 2,
                                     {
                                         [](I& s) { return s.getProcesses(any); },
                                         [](I& s) { return s.execute(any, any); },
                                     }));
  }
  {
    typedef QRLSnapshotMBase I;
    rows.push_back(row<I, Snapshots>("QRLSnapshotMBase", 3,
                                     {
                                         [](I& s) { return s.getSnapshots(any, any); },
                                         [](I& s) { return s.createSnapshot(any, any); },
                                         [](I& s) { return s.removeSnapshot(any, any); },
                                     }));
  }
  {
    typedef QRLNetworkMBase I;
    // getInterfaceRate and setInterfaceRate look alike at the call, because any serves as mutable
    // and as const reference alike. The difference in const is checked by the overrides in
    // Network, not here.
    rows.push_back(row<I, Network>("QRLNetworkMBase", 4,
                                   {
                                       [](I& s) { return s.getDevices(any, any); },
                                       [](I& s) { return s.updateDevice(any); },
                                       [](I& s) { return s.getInterfaceRate(any, any); },
                                       [](I& s) { return s.setInterfaceRate(any, any); },
                                   }));
  }
  {
    typedef QRLDiskImageLibraryBase I;
    // Fifteen calls are expected to answer 1 to 15 in turn. The file share lines end with
    // refreshFileShare at 6, so getDiskImages has to be the seventh line.
    rows.push_back(row<I, DiskImages>("QRLDiskImageLibraryBase", 15,
                                      {
                                          [](I& s) { return s.getFileShares(any); },
                                          [](I& s) { return s.getFileShare(any, any); },
                                          [](I& s) { return s.addFileShare(any); },
                                          [](I& s) { return s.updateFileShare(any); },
                                          [](I& s) { return s.removeFileShare(any); },
                                          [](I& s) { return s.refreshFileShare(any); },
                                          [](I& s) { return s.getDiskImages(any, any); },
                                          [](I& s) { return s.getDiskImage(any, any); },
                                          [](I& s) { return s.addDiskImage(any, any); },
                                          [](I& s) { return s.updateDiskImage(any); },
                                          [](I& s) { return s.removeDiskImage(any); },
                                          [](I& s) { return s.copyDiskImage(any, any, any); },
                                          [](I& s) { return s.getImageInfo(any, any); },
                                          [](I& s) { return s.attachDiskImage(any, any); },
                                          [](I& s) { return s.detachDiskImage(any, any); },
                                      }));
  }
  {
    typedef QRLDataStorageMBase I;
    // From getObjects on, the first any becomes a pointer to a location, while in checkLocation it
    // becomes a reference. Since the overrides never dereference it, the value of that pointer has
    // no influence on the result.
    rows.push_back(row<I, DataStorage>("QRLDataStorageMBase", 10,
                                       {
                                           [](I& s) { return s.getConfiguration(any); },
                                           [](I& s) { return s.setConfiguration(any); },
                                           [](I& s) { return s.checkLocation(any); },
                                           [](I& s) { return s.getObjects(any, any); },
                                           [](I& s) { return s.getObject(any, any, any); },
                                           [](I& s) { return s.updateObject(any, any); },
                                           [](I& s) { return s.removeObject(any, any); },
                                           [](I& s) { return s.copyObject(any, any, any); },
                                           [](I& s) { return s.moveObject(any, any, any); },
                                           [](I& s) { return s.getUsage(any, any, any); },
                                       }));
  }
  {
    typedef QRLBackupMBase I;
    rows.push_back(row<I, Backup>("QRLBackupMBase", 10,
                                  {
                                      [](I& s) { return s.backupEnv(any, any, any); },
                                      [](I& s) { return s.restoreEnv(any, any); },
                                      [](I& s) { return s.restoreSelectively(any, any, any); },
                                      [](I& s) { return s.searchBackups(any, any); },
                                      [](I& s) { return s.listBackups(any, any); },
                                      [](I& s) { return s.getBackup(any, any, any); },
                                      [](I& s) { return s.removeBackups(any, any); },
                                      [](I& s) { return s.getConfig(any); },
                                      [](I& s) { return s.setConfig(any); },
                                      [](I& s) { return s.cancelOperation(any); },
                                  }));
  }
  {
    typedef QRLMigratorBase I;
    // The call to clone goes to the interface's own operation with three arguments, and like the
    // others it returns an int place, here 5, not a new object.
    rows.push_back(row<I, Migrator>("QRLMigratorBase", 6,
                                    {
                                        [](I& s) { return s.migrateP2V(any, any); },
                                        [](I& s) { return s.calculateHWNodeNotes(any, any, any); },
                                        [](I& s) { return s.migrateV2P(any, any); },
                                        [](I& s) { return s.migrateV2V(any, any, any, any); },
                                        [](I& s) { return s.clone(any, any, any); },
                                        [](I& s) { return s.cancel(any); },
                                    }));
  }
  {
    typedef QRLSchedulerBase I;
    rows.push_back(row<I, Scheduler>("QRLSchedulerBase", 4,
                                     {
                                         [](I& s) { return s.getTasks(any); },
                                         [](I& s) { return s.addTask(any); },
                                         [](I& s) { return s.updateTask(any); },
                                         [](I& s) { return s.removeTask(any); },
                                     }));
  }
  {
    typedef QRLPagerBase I;
    // A row with one lambda still goes through the same checks as the others. The order check
    // reduces to a single call that answers 1.
    rows.push_back(row<I, Pager>("QRLPagerBase", 1,
                                 {
                                     [](I& s) { return s.getPage(any, any, any, any, any); },
                                 }));
  }
  {
    typedef QRLPkgMBase I;
    // The names update and remove are ordinary members of this interface, and the lambda's
    // parameter type decides which class they come from. The remove in the QRLFilerBase row is a
    // different operation at place 6, here it is 5.
    rows.push_back(row<I, Packages>("QRLPkgMBase", 8,
                                    {
                                        [](I& s) { return s.getPackages(any, any, any); },
                                        [](I& s) { return s.getPackage(any, any, any); },
                                        [](I& s) { return s.install(any, any, any); },
                                        [](I& s) { return s.update(any, any, any); },
                                        [](I& s) { return s.remove(any, any, any); },
                                        [](I& s) { return s.getDependencies(any, any, any); },
                                        [](I& s) { return s.getUpdates(any, any, any); },
                                        [](I& s) { return s.getPackageInfo(any, any, any); },
                                    }));
  }
  {
    typedef QRLResourceMBase I;
    // The first argument of getPool and allocate is an int passed by value, so any has to yield a
    // number there and not only references.
    rows.push_back(row<I, Resources>("QRLResourceMBase", 6,
                                     {
                                         [](I& s) { return s.getPools(any); },
                                         [](I& s) { return s.getPool(any, any); },
                                         [](I& s) { return s.setPool(any); },
                                         [](I& s) { return s.allocate(any, any); },
                                         [](I& s) { return s.reserve(any); },
                                         [](I& s) { return s.release(any); },
                                     }));
  }
  {
    typedef QRLIPPoolMBase I;
    rows.push_back(row<I, IPPools>("QRLIPPoolMBase", 10,
                                   {
                                       [](I& s) { return s.getPools(any); },
                                       [](I& s) { return s.getPool(any, any); },
                                       [](I& s) { return s.addPool(any); },
                                       [](I& s) { return s.updatePool(any); },
                                       [](I& s) { return s.removePool(any); },
                                       [](I& s) { return s.allocate(any, any); },
                                       [](I& s) { return s.release(any); },
                                       [](I& s) { return s.getAllocations(any, any); },
                                       [](I& s) { return s.getUsage(any, any); },
                                       [](I& s) { return s.getUsages(any); },
                                   }));
  }
  {
    typedef QRLPolicyBase I;
    // The policy base gets a row of its own beside its two derived interfaces. The inherited
    // operation is therefore exercised in three rows, and in each of them it has to answer 1.
    rows.push_back(row<I, PolicyBaseOnly>("QRLPolicyBase", 1,
                                          {
                                              [](I& s) { return s.getEffectivePolicy(any, any); },
                                          }));
  }
  {
    typedef QRLPolicyMBase I;
    // The inherited operation is listed first although QRLPolicyMBase does not introduce it.
    // Without that line the first answer would be 2, and the stated count of 7 would no longer
    // match the six remaining lambdas.
    rows.push_back(row<I, Policies>("QRLPolicyMBase", 7,
                                    {
                                        [](I& s) { return s.getEffectivePolicy(any, any); },
                                        [](I& s) { return s.getPolicies(any); },
                                        [](I& s) { return s.getPolicy(any, any); },
                                        [](I& s) { return s.addPolicy(any); },
                                        [](I& s) { return s.updatePolicy(any); },
                                        [](I& s) { return s.removePolicy(any); },
                                        [](I& s) { return s.assignPolicy(any, any); },
                                    }));
  }
  {
    typedef QRLPolicySlBase I;
    rows.push_back(row<I, PolicyReader>("QRLPolicySlBase", 2,
                                        {
                                            [](I& s) { return s.getEffectivePolicy(any, any); },
                                            [](I& s) { return s.getEffectivePolicies(any, any); },
                                        }));
  }
  {
    typedef QRLInfrastructureMBase I;
    // removeNode and moveNode stand at 6 and 7, and the attribute pair follows. The count of 9
    // covers all of them.
    rows.push_back(row<I, Infrastructure>("QRLInfrastructureMBase", 9,
                                          {
                                              [](I& s) { return s.getNodes(any); },
                                              [](I& s) { return s.getChildren(any, any); },
                                              [](I& s) { return s.getNode(any, any); },
                                              [](I& s) { return s.addNode(any); },
                                              [](I& s) { return s.updateNode(any); },
                                              [](I& s) { return s.removeNode(any); },
                                              [](I& s) { return s.moveNode(any, any); },
                                              [](I& s) { return s.getFolderAttributes(any, any); },
                                              [](I& s) { return s.setFolderAttributes(any, any); },
                                          }));
  }
  {
    typedef QRLManagementNodeBase I;
    // The last block of the table. A block added after it, or anywhere else, raises the number of
    // rows that the first test expects.
    rows.push_back(row<I, ManagementNode>("QRLManagementNodeBase", 3,
                                          {
                                              [](I& s) { return s.lookupHost(any, any); },
                                              [](I& s) { return s.registerHost(any, any); },
                                              [](I& s) { return s.unregisterHost(any); },
                                          }));
  }
  return rows;
}

// The shape checks concern the types behind each row, so they need no particular order among the
// rows.
TEST(AreaInterfaces, EachIsAnAbstractInterfaceWithoutData) {
  const std::vector<InterfaceRow> rows = interfaceTable();
  // Guards against a block being dropped from the table, which the loop alone would not notice
  // because it checks only the rows that are there. EXPECT_EQ does not end the test, so the rows
  // present are still checked when the count is wrong.
  EXPECT_EQ(rows.size(), 22u);
  for (const InterfaceRow& r : rows) qrltest::expectInterfaceShape(r);
}

TEST(AreaInterfaces, EachHasItsStatedOperationsInOrder) {
  // The table is a temporary that the range-based for keeps alive until the loop ends, so the
  // reference r stays valid for each row.
  for (const InterfaceRow& r : interfaceTable()) qrltest::expectOperationsInOrder(r);
}

// An assignment written through a reference to the interface uses the interface's own assignment
// operator. Having no data, the interface has nothing to copy, and the calls recorded in the Calls
// part lie outside what that operator covers.
TEST(AreaInterfaces, AssignmentThroughAnInterfaceChangesNeitherObject) {
  for (const InterfaceRow& r : interfaceTable()) qrltest::expectAssignmentKeepsBoth(r);
}

// The file service names the session folder placeholder that paths may hold.
TEST(AreaInterfaces, TheFileServiceCarriesTheSessionMarker) {
  // The marker is reached through the class name, without an object, as it must be for an abstract
  // class. Being static, it is not part of any object and does not conflict with the rule that the
  // interfaces hold no data.
  EXPECT_EQ("$SESSION$", QRLFilerBase::SESSION_DIR);
}

// The one operation of the policy base keeps its place in both derived
// interfaces: called through a QRLPolicyBase&, it reaches the first
// operation of each implementation, and the derived interfaces' own
// operations follow it.
TEST(AreaInterfaces, BothPolicyServicesDispatchTheInheritedOperationThroughTheBase) {
  // These are concrete objects and not table rows, because the test needs both the base view and
  // the derived view of the same object, and reads made() between the two.
  Policies full;
  PolicyReader reader;
  // Both addresses convert implicitly to QRLPolicyBase*, which compiles only while each class has
  // exactly one accessible policy base. The array owns nothing; the objects are locals and outlive
  // it.
  QRLPolicyBase* const bases[] = {&full, &reader};
  for (QRLPolicyBase* base : bases) {
    QRLEffectivePolicyAssignment effective;
    // The identifier is a default-constructed temporary, which can bind to the const reference,
    // while the output needs a named variable. Neither affects the answer, since both overrides
    // only report place 1.
    EXPECT_EQ(base->getEffectivePolicy(QRLGUID(), effective), 1);
  }
  // Checked before the calls below, which would leave place 2 as well. The braces give a vector
  // with the one element 1, where parentheses would give one element of value 0.
  EXPECT_EQ(full.made(), std::vector<int>{1});
  EXPECT_EQ(reader.made(), std::vector<int>{1});

  // From here the same object is used through the derived interface, so the call is resolved
  // against QRLPolicyMBase, where getPolicies is visible. Through a QRLPolicyBase& it would not
  // compile.
  QRLPolicyMBase& m = full;
  std::vector<QRLPolicy> policies;
  // Answers 2 because the inherited operation occupies place 1. The vector stays empty, as the
  // override does not touch it.
  EXPECT_EQ(m.getPolicies(policies), 2);
  QRLPolicySlBase& sl = reader;
  std::vector<QRLEffectivePolicyAssignment> all;
  // An empty list of identifiers is enough, because the override never reads it. The answer 2
  // matches that of getPolicies above: in both derived interfaces the first operation of their own
  // comes directly after the inherited one.
  EXPECT_EQ(sl.getEffectivePolicies(std::vector<QRLGUID>(), all), 2);
}

}  // namespace
