#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLFunctionalityCore/QRLPackage.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "QRLTestMessage.h"

using QRL::QRLInstallationPackage;
using QRL::QRLPackage;
using QRL::QRLPackageDeb;
using QRL::QRLPackageLinux;
using QRL::QRLPackageListModificationData;
using QRL::QRLPackageManagerListOptions;
using QRL::QRLPackageManagerOptions;
using QRL::QRLPackageRpm;
using qrltest::childIds;
using qrltest::countChildren;
using qrltest::TestMessage;

namespace fs = std::filesystem;

namespace {

typedef std::vector<int> Ids;
typedef boost::shared_ptr<QRLPackage> PackagePtr;
constexpr int kRecord = 1300;  // any element to hold a record

enum class Kind { None, Plain, Linux, Rpm, Deb };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::None:
      return "none";
    case Kind::Plain:
      return "QRLPackage";
    case Kind::Linux:
      return "QRLPackageLinux";
    case Kind::Rpm:
      return "QRLPackageRpm";
    case Kind::Deb:
      return "QRLPackageDeb";
  }
  return "?";
}

// The exact class of what a pointer holds.
Kind kindOf(const PackagePtr& p) {
  if (!p) return Kind::None;
  const QRLPackage& object = *p;
  const std::type_info& t = typeid(object);
  if (t == typeid(QRLPackageRpm)) return Kind::Rpm;
  if (t == typeid(QRLPackageDeb)) return Kind::Deb;
  if (t == typeid(QRLPackageLinux)) return Kind::Linux;
  if (t == typeid(QRLPackage)) return Kind::Plain;
  return Kind::None;
}

std::string pathOf(const PackagePtr& p) {
  const QRLPackageLinux* lp = dynamic_cast<const QRLPackageLinux*>(p.get());
  return lp != nullptr ? lp->path : "<no path field>";
}

template <class P>
boost::shared_ptr<P> package(const std::string& name, const std::string& path) {
  boost::shared_ptr<P> p(new P());
  p->name = name;
  p->path = path;
  return p;
}

// A package child 1295 of the current node stamped (ns, type), 0 for none.
void putStampedPackage(QRL::QRLMessageIterator& it, int ns, int type) {
  it.newChild(1295);
  if (type != 0) it.setComplexType(ns, type);
  it.putValue("pkg", 1026);
  it.putValueBase64("/p.rpm", 1156);
  it.seekUp();
}

QRL::QRLEID someEid() {
  QRL::QRLEID eid;
  eid.fromString("{01234567-89ab-cdef-0123-456789abcdef}");
  return eid;
}

// ---------------------------------------------------------------------------
// Package kinds

struct StampCase {
  int ns;
  int type;        // 0: no stamp
  Kind installed;  // what an installation package reads; None: it reads the path
  Kind listed;     // what a package list reads
};

TEST(Package, TheStampChoosesTheKind) {
  const StampCase cases[] = {
      {302, 230, Kind::Rpm, Kind::Rpm},
      {302, 273, Kind::Deb, Kind::Deb},
      {292, 155, Kind::Plain, Kind::Plain},
      // A plain Linux package has no registration: refused, or read plain.
      {302, 272, Kind::None, Kind::Plain},
      {0, 0, Kind::None, Kind::Plain},
  };
  for (const StampCase& c : cases) {
    const std::string what = std::to_string(c.ns) + "/" + std::to_string(c.type);
    TestMessage install;
    install.it().newChild(kRecord);
    putStampedPackage(install.it(), c.ns, c.type);
    install.it().putValueBase64("/srv/fallback.rpm", 1156);
    install.it().seekRoot();
    QRLInstallationPackage ip;
    ASSERT_EQ(0, install.it().getObject(ip, kRecord)) << what;
    EXPECT_EQ(c.installed, kindOf(ip.package)) << what << ": " << kindName(kindOf(ip.package));
    if (c.installed == Kind::None) {
      EXPECT_EQ("/srv/fallback.rpm", ip.path) << what;
    } else {
      EXPECT_EQ("", ip.path) << what << ": the path is not read";
      EXPECT_EQ("pkg", ip.package->name) << what;
    }
    if (c.installed == Kind::Rpm || c.installed == Kind::Deb) {
      EXPECT_EQ("/p.rpm", pathOf(ip.package)) << what;
    }

    TestMessage list;
    list.it().newChild(kRecord);
    list.it().putValue(1, 1007);
    list.it().putObject(someEid(), 1866);
    list.it().newChild(1915);
    putStampedPackage(list.it(), c.ns, c.type);
    list.it().seekRoot();
    QRLPackageListModificationData d;
    ASSERT_EQ(0, list.it().getObject(d, kRecord)) << what;
    ASSERT_EQ(1u, d.packages.size()) << what;
    EXPECT_EQ(c.listed, kindOf(d.packages[0])) << what << ": " << kindName(kindOf(d.packages[0]));
    EXPECT_EQ("pkg", d.packages[0]->name) << what;
  }
}

struct WriteCase {
  PackagePtr written;
  std::string stamp;  // the type key on the node
  Kind readBack;
  std::string path;  // of what reads back, when it has one
};

TEST(Package, WrittenThroughTheRegistryAnRpmOrDebReadsBackAsItself) {
  const WriteCase cases[] = {
      {package<QRLPackageRpm>("r", "/r.rpm"), QRL::QRLDefaultMap::typeKey(302, 230), Kind::Rpm,
       "/r.rpm"},
      {package<QRLPackageDeb>("d", "/d.deb"), QRL::QRLDefaultMap::typeKey(302, 273), Kind::Deb,
       "/d.deb"},
      // No registration of its own: written by the default, without path.
      {package<QRLPackageLinux>("l", "/l.pkg"), QRL::QRLDefaultMap::typeKey(292, 155), Kind::Plain,
       ""},
      {PackagePtr(new QRLPackage()), QRL::QRLDefaultMap::typeKey(292, 155), Kind::Plain, ""},
  };
  for (const WriteCase& c : cases) {
    const std::string what = kindName(kindOf(c.written));
    QRLInstallationPackage ip;
    ip.package = c.written;
    TestMessage m;
    ASSERT_EQ(0, m.it().putObject(ip, kRecord));
    ASSERT_EQ(0, m.it().seek(kRecord));
    ASSERT_EQ(0, m.it().seek(1295)) << what;
    EXPECT_EQ(c.stamp, m.it().curType()) << what;
    EXPECT_EQ(c.path.empty() ? 0 : 1, countChildren(m.it(), 1156)) << what;
    m.it().seekRoot();

    TestMessage list;
    QRLPackageListModificationData d;
    d.packages.push_back(c.written);
    ASSERT_EQ(0, list.it().putObject(d, kRecord)) << what;
    QRLPackageListModificationData back;
    ASSERT_EQ(0, list.it().getObject(back, kRecord)) << what;
    ASSERT_EQ(1u, back.packages.size()) << what;
    EXPECT_EQ(c.readBack, kindOf(back.packages[0])) << what;
    if (!c.path.empty()) {
      EXPECT_EQ(c.path, pathOf(back.packages[0])) << what;
    }
  }
}

TEST(Package, ALinuxPackageWrittenDirectlyCarriesItsOwnStamp) {
  const boost::shared_ptr<QRLPackageLinux> p = package<QRLPackageLinux>("l", "/l.pkg");
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(*p, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ(QRL::QRLDefaultMap::typeKey(302, 272), m.it().curType());
  m.it().seekUp();
  QRLPackageLinux back;
  ASSERT_EQ(0, m.it().getObject(back, kRecord));
  EXPECT_EQ("l", back.name);
  EXPECT_EQ("/l.pkg", back.path);
}

TEST(Package, FieldsRoundTripAndEmptyOnesAreLeftOut) {
  TestMessage empty;
  ASSERT_EQ(0, empty.it().putObject(QRLPackage(), kRecord));
  ASSERT_EQ(0, empty.it().seek(kRecord));
  EXPECT_EQ((Ids{1026}), childIds(empty.it())) << "a default package writes its name alone";

  QRLPackage p;
  p.name = "bash";
  p.version = "5.2";
  p.text1853 = "x86_64";
  p.description = "shell";
  p.os.name = "Debian";
  p.os.release = "12";
  p.text2005 = "main";
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(p, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ((Ids{1026, 1223, 1853, 1496, 1277, 2005}), childIds(m.it()));
  m.it().seekUp();
  QRLPackage back;
  ASSERT_EQ(0, m.it().getObject(back, kRecord));
  EXPECT_EQ("bash", back.name);
  EXPECT_EQ("5.2", back.version);
  EXPECT_EQ("x86_64", back.text1853);
  EXPECT_EQ("shell", back.description);
  EXPECT_EQ("Debian", back.os.name.get());
  EXPECT_EQ("12", back.os.release.get());
  EXPECT_FALSE(back.os.platform.isSet());
  EXPECT_EQ("main", back.text2005);
}

struct OSCase {
  const char* what;
  QRL::QRLOS os;
  bool written;
};

TEST(Package, TheOperatingSystemIsWrittenOnlyWithItsNameOrPlatform) {
  const OSCase cases[] = {
      {"none", QRL::QRLOS(), false},
      {"version only", QRL::QRLOS(nullptr, nullptr, "12", nullptr), false},
      {"release only", QRL::QRLOS(nullptr, nullptr, nullptr, "bookworm"), false},
      {"name", QRL::QRLOS(nullptr, "Debian", nullptr, nullptr), true},
      {"platform", QRL::QRLOS("linux", nullptr, nullptr, nullptr), true},
  };
  for (const OSCase& c : cases) {
    QRLPackage p;
    p.os = c.os;
    TestMessage m;
    ASSERT_EQ(0, m.it().putObject(p, kRecord));
    ASSERT_EQ(0, m.it().seek(kRecord));
    EXPECT_EQ(c.written ? 1 : 0, countChildren(m.it(), 1277)) << c.what;
  }
}

TEST(Package, OnlyTheNameIsRequired) {
  TestMessage m;
  m.it().newChild(kRecord);
  m.it().putValue("1.0", 1223);
  m.it().seekRoot();
  QRLPackage p;
  p.name = "kept";
  EXPECT_EQ(-1, m.it().getObject(p, kRecord));
  EXPECT_EQ("kept", p.name);

  // An operating system without its name does not fail the package.
  TestMessage partial;
  partial.it().newChild(kRecord);
  partial.it().putValue("tool", 1026);
  partial.it().newChild(1277);
  partial.it().putValue("linux", 1846);
  partial.it().seekRoot();
  QRLPackage q;
  q.version = "old";
  ASSERT_EQ(0, partial.it().getObject(q, kRecord));
  EXPECT_EQ("tool", q.name);
  EXPECT_EQ("old", q.version) << "absent elements keep their fields";
  EXPECT_EQ("linux", q.os.platform.get());
  EXPECT_FALSE(q.os.name.isSet());
}

// ---------------------------------------------------------------------------
// Installation package

// A scratch folder as instance root; the previous root comes back after.
class InstallationPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-pkg-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
    scratch_ = tmpl;
    previousRoot_ = QRL::instanceRoot();
    QRL::setInstanceRoot(scratch_);
  }
  void TearDown() override {
    QRL::setInstanceRoot(previousRoot_);
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  std::string scratch_;
  std::string previousRoot_;
};

TEST_F(InstallationPackage, BothAreWrittenAndThePackageWinsOnReading) {
  QRLInstallationPackage both;
  both.package = package<QRLPackageRpm>("r", "/r.rpm");
  both.path = "/srv/r.rpm";
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(both, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ((Ids{1295, 1156}), childIds(m.it()));
  m.it().seekUp();

  QRLInstallationPackage read;
  read.path = "held";
  ASSERT_EQ(0, m.it().getObject(read, kRecord));
  EXPECT_EQ(Kind::Rpm, kindOf(read.package));
  EXPECT_EQ("held", read.path) << "the path is not read when the package is";
}

TEST_F(InstallationPackage, NeitherPackageNorPathFails) {
  TestMessage m;
  m.it().newChild(kRecord);
  m.it().putValue("x", 1026);
  m.it().seekRoot();
  QRLInstallationPackage read;
  read.path = "held";
  EXPECT_EQ(-1, m.it().getObject(read, kRecord));
  EXPECT_EQ("held", read.path);
  EXPECT_FALSE(read.package);

  QRLInstallationPackage none;
  TestMessage written;
  ASSERT_EQ(0, written.it().putObject(none, kRecord));
  ASSERT_EQ(0, written.it().seek(kRecord));
  EXPECT_EQ(Ids{}, childIds(written.it()));
}

struct PathCase {
  const char* session;  // null: none
  std::string path;
  int result;
  std::string expected;  // relative to the instance root when it starts with "clients"
};

TEST_F(InstallationPackage, SessionPathsStayInsideTheSendersUploadFolder) {
  const PathCase cases[] = {
      {"c1", "$SESSION$/pkg.rpm", 0, "clients/c1/uploads/pkg.rpm"},
      {"c1", "/srv/pkg.rpm", 0, "/srv/pkg.rpm"},
      {"c1", "$SESSION$/../x", -1, ""},
      {"c1", "$SESSION$/a/../../x", -1, ""},
      {"../a", "$SESSION$/pkg.rpm", -1, ""},
      {"..", "$SESSION$/pkg.rpm", -1, ""},
      {nullptr, "$SESSION$/pkg.rpm", -1, ""},
  };
  for (const PathCase& c : cases) {
    const std::string what = std::string(c.session ? c.session : "-") + " " + c.path;
    TestMessage m;
    if (c.session) m.get()->setSession(c.session);
    QRLInstallationPackage written;
    written.path = c.path;
    ASSERT_EQ(0, m.it().putObject(written, kRecord));

    std::string raw;
    ASSERT_EQ(0, m.it().seek(kRecord));
    ASSERT_EQ(0, m.it().getValueBase64(raw, 1156));
    EXPECT_EQ(c.path, raw) << what << ": written unexpanded";
    m.it().seekUp();

    QRLInstallationPackage read;
    read.path = "held";
    EXPECT_EQ(c.result, m.it().getObject(read, kRecord)) << what;
    if (c.result != 0) {
      EXPECT_EQ("held", read.path) << what << ": a refused path leaves the field";
      continue;
    }
    const std::string expected =
        c.expected.rfind("clients", 0) == 0 ? scratch_ + "/" + c.expected : c.expected;
    EXPECT_EQ(expected, read.path) << what;
  }
  EXPECT_FALSE(fs::exists(scratch_ + "/clients/a")) << "a refused client gets no folder";
}

// ---------------------------------------------------------------------------
// Options

TEST(PackageManagerOptions, BitsBecomeEmptyElementsAndAreRebuiltOnReading) {
  QRLPackageManagerOptions o;
  o.flags = 0x21 | 0x40;
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(o, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ((Ids{1844, 1917}), childIds(m.it())) << "0x40 has no element";
  m.it().seekUp();
  QRLPackageManagerOptions back;
  back.flags = 0x8;
  ASSERT_EQ(0, m.it().getObject(back, kRecord));
  EXPECT_EQ(0x21, back.flags);

  QRLPackageManagerOptions all;
  all.flags = 0x3f;
  TestMessage full;
  ASSERT_EQ(0, full.it().putObject(all, kRecord));
  ASSERT_EQ(0, full.it().seek(kRecord));
  EXPECT_EQ((Ids{1844, 1456, 1736, 1152, 1853, 1917}), childIds(full.it()));
  full.it().seekUp();
  ASSERT_EQ(0, full.it().getObject(back, kRecord));
  EXPECT_EQ(0x3f, back.flags);
  EXPECT_EQ(0, QRLPackageManagerOptions().flags);
}

struct ListFlagsCase {
  int written;
  Ids inside1197;  // {-1}: no 1197
  int heldBefore;
  int readBack;
};

TEST(PackageManagerListOptions, ListingFlagsAndTypes) {
  const ListFlagsCase cases[] = {
      {0, {-1}, 6, 6},    // a missing 1197 leaves the flags
      {1, {1627}, 4, 5},  // bit 0x1 is set, no bit cleared
      {2, {}, 0, 0},      // an empty 1197, no bit read back
      {3, {1627}, 0, 1},
  };
  for (const ListFlagsCase& c : cases) {
    QRLPackageManagerListOptions o;
    o.flags = 0x2;
    o.types = {"rpm", "deb"};
    o.listFlags = c.written;
    TestMessage m;
    ASSERT_EQ(0, m.it().putObject(o, kRecord));
    ASSERT_EQ(0, m.it().seek(kRecord));
    Ids inside{-1};
    if (m.it().seek(1197) == 0) {
      inside = childIds(m.it());
      m.it().seekUp();
    }
    EXPECT_EQ(c.inside1197, inside) << c.written;
    m.it().seekUp();

    QRLPackageManagerListOptions back;
    back.types = {"held"};
    back.listFlags = c.heldBefore;
    ASSERT_EQ(0, m.it().getObject(back, kRecord));
    EXPECT_EQ(0x2, back.flags);
    EXPECT_EQ((std::vector<std::string>{"held", "rpm", "deb"}), back.types) << "appended";
    EXPECT_EQ(c.readBack, back.listFlags) << c.written;
  }
}

// ---------------------------------------------------------------------------
// Package-list changes

TEST(PackageListModification, RoundTripAppendsPackages) {
  QRLPackageListModificationData d;
  d.type = 2;
  d.eid = someEid();
  d.packages = {package<QRLPackageDeb>("d", "/d.deb"), PackagePtr(new QRLPackage())};
  TestMessage m;
  ASSERT_EQ(0, m.it().putObject(d, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  EXPECT_EQ("", m.it().curType()) << "no stamp";
  EXPECT_EQ((Ids{1007, 1866, 1915}), childIds(m.it()));
  m.it().seekUp();

  QRLPackageListModificationData back;
  back.packages.push_back(PackagePtr(new QRLPackage()));
  ASSERT_EQ(0, m.it().getObject(back, kRecord));
  EXPECT_EQ(2, back.type);
  EXPECT_EQ(someEid(), back.eid);
  ASSERT_EQ(3u, back.packages.size());
  EXPECT_EQ(Kind::Deb, kindOf(back.packages[1]));
  EXPECT_EQ(Kind::Plain, kindOf(back.packages[2]));

  QRLPackageListModificationData copy = back;
  EXPECT_EQ(copy.packages[1].get(), back.packages[1].get()) << "copies share the packages";
}

TEST(PackageListModification, AnEmptyListWritesNothingAndDoesNotRead) {
  QRLPackageListModificationData d;
  d.type = 1;
  TestMessage m;
  m.it().newChild(kRecord);
  ASSERT_EQ(0, m.it().putObject(d, 0));
  EXPECT_EQ(Ids{}, childIds(m.it()));
  m.it().seekRoot();
  QRLPackageListModificationData back;
  EXPECT_EQ(-1, m.it().getObject(back, kRecord));
}

// A change node; each part can be left out or spoilt.
struct ChangeNode {
  bool type = true;
  int typeValue = 1;
  bool eid = true;
  bool list = true;
  int goodItems = 1;
  bool badItem = false;  // an item without its name after the good ones
};

void putChange(QRL::QRLMessageIterator& it, const ChangeNode& n) {
  it.newChild(kRecord);
  if (n.type) it.putValue(n.typeValue, 1007);
  if (n.eid) it.putObject(someEid(), 1866);
  if (n.list) {
    it.newChild(1915);
    for (int i = 0; i < n.goodItems; ++i) putStampedPackage(it, 302, 230);
    if (n.badItem) {
      it.newChild(1295);
      it.putValue("1.0", 1223);
      it.seekUp();
    }
    it.seekUp();
  }
  it.seekRoot();
}

struct ChangeCase {
  const char* what;
  ChangeNode node;
  int result;
  int type;              // after reading into a record of type 0
  std::size_t packages;  // after reading
};

ChangeNode change(void (*edit)(ChangeNode&)) {
  ChangeNode n;
  edit(n);
  return n;
}

TEST(PackageListModification, ReaderFailures) {
  const ChangeCase cases[] = {
      {"good", ChangeNode(), 0, 1, 1},
      {"type 3", change([](ChangeNode& n) { n.typeValue = 3; }), -1, 0, 0},
      {"type -1", change([](ChangeNode& n) { n.typeValue = -1; }), -1, 0, 0},
      {"no type", change([](ChangeNode& n) { n.type = false; }), -1, 0, 0},
      {"no environment", change([](ChangeNode& n) { n.eid = false; }), -1, 1, 0},
      {"no 1915", change([](ChangeNode& n) { n.list = false; }), -1, 1, 0},
      {"1915 without items", change([](ChangeNode& n) { n.goodItems = 0; }), -1, 1, 0},
      {"a bad item after a good one", change([](ChangeNode& n) { n.badItem = true; }), -1, 1, 1},
  };
  for (const ChangeCase& c : cases) {
    TestMessage m;
    putChange(m.it(), c.node);
    QRLPackageListModificationData back;
    EXPECT_EQ(c.result, m.it().getObject(back, kRecord)) << c.what;
    EXPECT_EQ(c.type, back.type) << c.what;
    EXPECT_EQ(c.packages, back.packages.size()) << c.what;
  }
}

TEST(PackageListModification, AnEmptyEntryStopsTheWriteWithOne) {
  QRLPackageListModificationData d;
  d.packages = {package<QRLPackageRpm>("r", "/r.rpm"), PackagePtr(),
                package<QRLPackageDeb>("d", "/d.deb")};
  TestMessage m;
  EXPECT_EQ(1, m.it().putObject(d, kRecord));
  ASSERT_EQ(0, m.it().seek(kRecord));
  ASSERT_EQ(0, m.it().seek(1915));
  EXPECT_EQ(1, countChildren(m.it(), 1295)) << "the package before is written, none after";
}

TEST(PackageListModification, SubscriptionAndTag) {
  EXPECT_EQ("package_list_subscription", QRLPackageListModificationData::subscriptionName);
  EXPECT_EQ("package_list_modification", QRLPackageListModificationData::eventTag);
  TestMessage m;
  ASSERT_EQ(0, QRLPackageListModificationData::addSubscription(QRLPackageListModificationData(),
                                                               *m.get()));
  EXPECT_EQ(std::vector<std::string>{"package_list_subscription"}, m.get()->getTargets());
}

}  // namespace
