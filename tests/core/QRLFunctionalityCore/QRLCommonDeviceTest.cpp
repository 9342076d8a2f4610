#include <QRLFunctionalityCore/QRLCommonDevice.h>
#include <QRLMessage/QRLMessageIterator.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "QRLInterfaceTestSupport.h"
#include "QRLTestMessage.h"

using namespace QRL;
using qrltest::childIds;
using qrltest::countChildren;
using qrltest::TestMessage;

namespace {

// The dynamic class of a record.
const std::type_info& kindOf(const QRLCommonDevice& d) { return typeid(d); }

// A device class no registration knows.
struct UnknownDevice : QRLCommonDevice {};

boost::shared_ptr<QRLScsiDevice> scsi() {
  auto d = boost::make_shared<QRLScsiDevice>();
  d->name = "disk0";
  d->description = "a disk";
  d->text2112 = std::string("\x01\x02pnp", 5);
  return d;
}

// ---------------------------------------------------------------------------
// Forward points

TEST(QRLForwardPoint, ADeviceGoesOutStampedWithItsKindAndComesBackAsIt) {
  const boost::shared_ptr<QRLScsiDevice> device = scsi();
  QRLForwardPoint p;
  p.eid = QRLGUID(7, 8);
  p.device = device;
  TestMessage m;
  ASSERT_EQ(0, QRLForwardPoint::Writer()(m.it(), p));
  EXPECT_EQ(std::vector<int>({1866, 1114}), childIds(m.it()));
  ASSERT_EQ(0, m.it().seek(1114));
  EXPECT_EQ(QRLDefaultMap::typeKey(278, 303), m.it().curType());
  EXPECT_EQ(std::vector<int>({1026, 1496, 2112}), childIds(m.it()));
  m.it().seekUp();

  QRLForwardPoint back;
  ASSERT_EQ(0, QRLForwardPoint::Reader()(m.it(), back));
  EXPECT_EQ(p.eid, back.eid);
  ASSERT_TRUE(back.device);
  EXPECT_EQ(typeid(QRLScsiDevice), kindOf(*back.device));
  const auto* read = dynamic_cast<const QRLScsiDevice*>(back.device.get());
  EXPECT_EQ("disk0", read->name);
  EXPECT_EQ("a disk", read->description);
  EXPECT_EQ(device->text2112, read->text2112);
}

TEST(QRLForwardPoint, EachKindKeepsItsStamp) {
  struct Case {
    boost::shared_ptr<QRLCommonDevice> device;
    int typeId;
    const std::type_info& readAs;
  };
  const Case cases[] = {
      {boost::make_shared<QRLCommonDevice>(), 301, typeid(QRLCommonDevice)},
      {boost::make_shared<QRLWindowsDevice>(), 302, typeid(QRLWindowsDevice)},
      {boost::make_shared<QRLScsiDevice>(), 303, typeid(QRLScsiDevice)},
      // Not registered: written as a plain device.
      {boost::make_shared<UnknownDevice>(), 301, typeid(QRLCommonDevice)},
  };
  for (const Case& c : cases) {
    QRLForwardPoint p;
    p.device = c.device;
    TestMessage m;
    ASSERT_EQ(0, QRLForwardPoint::Writer()(m.it(), p)) << c.typeId;
    EXPECT_EQ(std::vector<int>({1114}), childIds(m.it())) << "no 1866 for a null eid";
    ASSERT_EQ(0, m.it().seek(1114));
    EXPECT_EQ(QRLDefaultMap::typeKey(278, c.typeId), m.it().curType());
    m.it().seekUp();
    QRLForwardPoint back;
    back.eid = QRLGUID(1, 2);
    ASSERT_EQ(0, QRLForwardPoint::Reader()(m.it(), back)) << c.typeId;
    EXPECT_EQ(QRLEID(QRLGUID(1, 2)), back.eid) << "a missing 1866 keeps the id";
    EXPECT_EQ(c.readAs, kindOf(*back.device)) << c.typeId;
  }
}

TEST(QRLForwardPoint, FailuresLeaveTheDeviceAsItWas) {
  const boost::shared_ptr<QRLCommonDevice> kept = boost::make_shared<QRLWindowsDevice>();

  // Stamped with a type no registration knows: no fallback to the default.
  TestMessage unknown;
  ASSERT_EQ(0, unknown.it().newChild(1114));
  ASSERT_EQ(0, unknown.it().setComplexType(278, 399));
  unknown.it().putValue("x", 1026);
  unknown.it().seekUp();
  QRLForwardPoint p;
  p.device = kept;
  EXPECT_EQ(-1, QRLForwardPoint::Reader()(unknown.it(), p));
  EXPECT_EQ(kept, p.device);

  TestMessage missing;
  EXPECT_EQ(-1, QRLForwardPoint::Reader()(missing.it(), p));
  EXPECT_EQ(kept, p.device);

  // An empty device writes nothing at all, not even a valid eid.
  QRLForwardPoint empty;
  empty.eid = QRLGUID(3, 4);
  TestMessage m;
  EXPECT_EQ(-1, QRLForwardPoint::Writer()(m.it(), empty));
  EXPECT_TRUE(childIds(m.it()).empty());
}

TEST(QRLForwardDevice, BothEndsAreRequired) {
  QRLForwardDevice d;
  d.point1803.device = scsi();
  d.point1338.device = boost::make_shared<QRLCommonDevice>();
  d.point1338.device->name = "other";
  TestMessage m;
  ASSERT_EQ(0, QRLForwardDevice::Writer()(m.it(), d));
  EXPECT_EQ(std::vector<int>({1803, 1338}), childIds(m.it()));
  QRLForwardDevice back;
  ASSERT_EQ(0, QRLForwardDevice::Reader()(m.it(), back));
  EXPECT_EQ(typeid(QRLScsiDevice), kindOf(*back.point1803.device));
  EXPECT_EQ("other", back.point1338.device->name);

  ASSERT_EQ(0, m.it().seek(1338));
  ASSERT_EQ(0, m.it().deleteFromChild());
  EXPECT_EQ(-1, QRLForwardDevice::Reader()(m.it(), back));
}

// ---------------------------------------------------------------------------
// Devices

TEST(QRLCommonDevice, CloneKeepsTheClassAndTheFields) {
  const boost::shared_ptr<QRLScsiDevice> d = scsi();
  const std::unique_ptr<QRLCommonDevice> copy(static_cast<const QRLCommonDevice&>(*d).clone());
  ASSERT_EQ(typeid(QRLScsiDevice), kindOf(*copy));
  const auto& c = static_cast<const QRLScsiDevice&>(*copy);
  EXPECT_EQ(d->name, c.name);
  EXPECT_EQ(d->description, c.description);
  EXPECT_EQ(d->text2112, c.text2112);

  QRLWindowsDevice w;
  w.text2112 = "t";
  const std::unique_ptr<QRLCommonDevice> wcopy(w.clone());
  EXPECT_EQ(typeid(QRLWindowsDevice), kindOf(*wcopy));
  const std::unique_ptr<QRLCommonDevice> plain(QRLCommonDevice().clone());
  EXPECT_EQ(typeid(QRLCommonDevice), kindOf(*plain));
}

// A device class with one virtual function of its own, which comes after
// every entry of the base's virtual table.
struct ProbeDevice : QRLCommonDevice {
  virtual int added() const { return 0; }
};

// clone first, then the destructor (two entries), and nothing else; each
// kind overrides clone in the base's first entry.
TEST(QRLCommonDevice, VirtualTableHoldsCloneThenTheDestructor) {
  const struct {
    const char* what;
    int entry;
    int expected;
  } rows[] = {
      {"QRLCommonDevice::clone", qrltest::virtualTableEntry(&QRLCommonDevice::clone), 0},
      {"QRLWindowsDevice::clone", qrltest::virtualTableEntry(&QRLWindowsDevice::clone), 0},
      {"QRLScsiDevice::clone", qrltest::virtualTableEntry(&QRLScsiDevice::clone), 0},
      {"the first function a derived class adds", qrltest::virtualTableEntry(&ProbeDevice::added),
       3},
  };
  for (const auto& r : rows) EXPECT_EQ(r.expected, r.entry) << r.what;
}

// ---------------------------------------------------------------------------
// Mount info and device lists

TEST(QRLDevMountInfo, OptionalFieldsOnlyWhenSetAndTheRequiredText) {
  QRLDevMountInfo none;
  none.text1117 = "/mnt";
  TestMessage plain;
  ASSERT_EQ(0, QRLDevMountInfo::Writer()(plain.it(), none));
  EXPECT_EQ(std::vector<int>({1117}), childIds(plain.it())) << "a default record writes no "
                                                               "1116, 1118 or 1024";

  QRLDevMountInfo all;
  all.device = "/dev/sda1";
  all.text1113 = "ext4";
  all.flag1116 = true;
  all.flag1118 = true;
  all.size = -1;
  all.text1117 = "/mnt";
  all.text1250 = "opts";
  TestMessage m;
  ASSERT_EQ(0, QRLDevMountInfo::Writer()(m.it(), all));
  EXPECT_EQ(std::vector<int>({1114, 1113, 1116, 1118, 1024, 1117, 1250}), childIds(m.it()));
  QRLDevMountInfo back;
  ASSERT_EQ(0, QRLDevMountInfo::Reader()(m.it(), back));
  EXPECT_EQ("/dev/sda1", back.device);
  EXPECT_TRUE(back.flag1116);
  EXPECT_TRUE(back.flag1118);
  EXPECT_EQ(-1, back.size);
  EXPECT_EQ("opts", back.text1250);

  // Without 1117 the writer fails after the elements before it.
  all.text1117.clear();
  TestMessage failed;
  EXPECT_EQ(-1, QRLDevMountInfo::Writer()(failed.it(), all));
  EXPECT_EQ(std::vector<int>({1114, 1113, 1116, 1118, 1024}), childIds(failed.it()));
  // And the reader reports the cursor's own code for a missing 1117.
  qrltest::CodedIterator coded(failed.get());
  EXPECT_EQ(qrltest::CodedIterator::kCode, QRLDevMountInfo::Reader()(coded, back));
}

TEST(QRLDeviceInfo, ThreeListsAppendedAndWrittenInOrder) {
  QRLDeviceInfo d;
  d.list1113 = {"a"};
  d.devices = {"sda", "sdb"};
  d.list1115 = {"c"};
  TestMessage m;
  ASSERT_EQ(0, QRLDeviceInfo::Writer()(m.it(), d));
  EXPECT_EQ(std::vector<int>({1113, 1114, 1114, 1115}), childIds(m.it()));
  QRLDeviceInfo back;
  back.devices = {"old"};
  ASSERT_EQ(0, QRLDeviceInfo::Reader()(m.it(), back));
  EXPECT_EQ(std::vector<std::string>({"old", "sda", "sdb"}), back.devices);
  EXPECT_EQ(std::vector<std::string>({"c"}), back.list1115);

  TestMessage empty;
  ASSERT_EQ(0, QRLDeviceInfo::Writer()(empty.it(), QRLDeviceInfo()));
  EXPECT_EQ(0, countChildren(empty.it(), 1114));
  EXPECT_EQ(0, QRLDeviceInfo::Reader()(empty.it(), back));
}

}  // namespace
