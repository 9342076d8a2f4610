#include <QRLFunctionalityCore/QRLCommonDevice.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

namespace QRL {

namespace {

// Element ids of this unit only.
constexpr int kDevice = 1114;     // a device: of a mount, a device list, a forward point
constexpr int kText1117 = 1117;   // the required text of a mounted device
constexpr int kText1113 = 1113;   // a text of a mounted device; item of a device list
constexpr int kFlag1116 = 1116;   // a flag of a mounted device
constexpr int kFlag1118 = 1118;   // a flag of a mounted device
constexpr int kText2112 = 2112;   // a text of a Windows device (Base64)
constexpr int kPoint1338 = 1338;  // the other end of a forwarded device

int readTexts(const QRLMessageIterator& it, std::vector<std::string>& texts, int itemId) {
  return QRLReaderListT<int, QRLReaderListDataT<TextReader> >(itemId, false)(it, texts);
}

int writeTexts(QRLMessageIterator& it, const std::vector<std::string>& texts, int itemId) {
  return makeListWriter(TextWriter(), itemId)(it, texts);
}

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order.

QRL_DEFINE_DERIVED_REGISTRY(QRLCommonDevice);
QRL_REGISTER_DERIVED_PARSER(g_commonDeviceRegistration, true, QRLCommonDevice);
QRL_REGISTER_DERIVED_PARSER(g_windowsDeviceRegistration, false, QRLWindowsDevice, QRLCommonDevice);
QRL_REGISTER_DERIVED_PARSER(g_scsiDeviceRegistration, false, QRLScsiDevice, QRLCommonDevice);

// ---------------------------------------------------------------------------
// QRLDevMountInfo

QRLDevMountInfo::QRLDevMountInfo()
    : device(), text1117(), text1113(), flag1116(false), flag1118(false), size(0), text1250() {}
QRLDevMountInfo::QRLDevMountInfo(const QRLDevMountInfo&) = default;
QRLDevMountInfo& QRLDevMountInfo::operator=(const QRLDevMountInfo&) = default;
QRLDevMountInfo::~QRLDevMountInfo() = default;

int QRLDevMountInfo::Reader::operator()(const QRLMessageIterator& it, QRLDevMountInfo& m) const {
  it.getValue(m.device, kDevice);
  it.getValue(m.text1113, kText1113);
  it.getValue(m.flag1116, kFlag1116);
  it.getValue(m.flag1118, kFlag1118);
  it.getValueLongLong(m.size, kElemSize);
  it.getValue(m.text1250, kElemItem1250);
  return it.getValue(m.text1117, kText1117);
}

int QRLDevMountInfo::Writer::operator()(QRLMessageIterator& it, const QRLDevMountInfo& m) const {
  if (!m.device.empty()) it.putValue(m.device, kDevice);
  if (!m.text1113.empty()) it.putValue(m.text1113, kText1113);
  if (m.flag1116) it.putValue(1, kFlag1116);
  if (m.flag1118) it.putValue(1, kFlag1118);
  if (m.size != 0) it.putValueLongLong(m.size, kElemSize);
  if (m.text1117.empty()) return -1;
  if (it.putValue(m.text1117, kText1117) != 0) return -1;
  if (!m.text1250.empty()) it.putValue(m.text1250, kElemItem1250);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDeviceInfo

QRLDeviceInfo::QRLDeviceInfo() : list1113(), devices(), list1115() {}
QRLDeviceInfo::QRLDeviceInfo(const QRLDeviceInfo&) = default;
QRLDeviceInfo& QRLDeviceInfo::operator=(const QRLDeviceInfo&) = default;
QRLDeviceInfo::~QRLDeviceInfo() = default;

int QRLDeviceInfo::Reader::operator()(const QRLMessageIterator& it, QRLDeviceInfo& d) const {
  readTexts(it, d.list1113, kText1113);
  readTexts(it, d.devices, kDevice);
  return readTexts(it, d.list1115, kElemItem1115);
}

int QRLDeviceInfo::Writer::operator()(QRLMessageIterator& it, const QRLDeviceInfo& d) const {
  if (writeTexts(it, d.list1113, kText1113) != 0) return -1;
  if (writeTexts(it, d.devices, kDevice) != 0) return -1;
  return writeTexts(it, d.list1115, kElemItem1115);
}

// ---------------------------------------------------------------------------
// QRLCommonDevice, QRLWindowsDevice, QRLScsiDevice

QRLCommonDevice::QRLCommonDevice() : name(), description() {}
QRLCommonDevice::QRLCommonDevice(const QRLCommonDevice&) = default;
QRLCommonDevice& QRLCommonDevice::operator=(const QRLCommonDevice&) = default;
QRLCommonDevice::~QRLCommonDevice() = default;

QRLCommonDevice* QRLCommonDevice::clone() const { return new QRLCommonDevice(*this); }

int QRLCommonDevice::Reader::operator()(const QRLMessageIterator& it, QRLCommonDevice& d) const {
  it.getValue(d.name, kElemName);
  it.getValue(d.description, kElemDescription);
  return 0;
}

int QRLCommonDevice::Writer::operator()(QRLMessageIterator& it, const QRLCommonDevice& d) const {
  it.putValue(d.name, kElemName);
  it.putValue(d.description, kElemDescription);
  return 0;
}

QRLWindowsDevice::QRLWindowsDevice() : QRLCommonDevice(), text2112() {}
QRLWindowsDevice::QRLWindowsDevice(const QRLWindowsDevice&) = default;
QRLWindowsDevice& QRLWindowsDevice::operator=(const QRLWindowsDevice&) = default;
QRLWindowsDevice::~QRLWindowsDevice() = default;

QRLCommonDevice* QRLWindowsDevice::clone() const { return new QRLWindowsDevice(*this); }

int QRLWindowsDevice::Reader::operator()(const QRLMessageIterator& it, QRLWindowsDevice& d) const {
  if (it.getObject(static_cast<QRLCommonDevice&>(d), QRLCommonDevice::Reader(), 0) != 0) {
    return -1;
  }
  it.getValueBase64(d.text2112, kText2112);
  return 0;
}

int QRLWindowsDevice::Writer::operator()(QRLMessageIterator& it, const QRLWindowsDevice& d) const {
  it.putObject(static_cast<const QRLCommonDevice&>(d), QRLCommonDevice::Writer(), 0);
  it.putValueBase64(d.text2112, kText2112);
  return 0;
}

QRLScsiDevice::QRLScsiDevice() : QRLWindowsDevice() {}
QRLScsiDevice::QRLScsiDevice(const QRLScsiDevice&) = default;
QRLScsiDevice& QRLScsiDevice::operator=(const QRLScsiDevice&) = default;
QRLScsiDevice::~QRLScsiDevice() = default;

QRLCommonDevice* QRLScsiDevice::clone() const { return new QRLScsiDevice(*this); }

int QRLScsiDevice::Reader::operator()(const QRLMessageIterator& it, QRLScsiDevice& d) const {
  return it.getObject(static_cast<QRLWindowsDevice&>(d), QRLWindowsDevice::Reader(), 0);
}

int QRLScsiDevice::Writer::operator()(QRLMessageIterator& it, const QRLScsiDevice& d) const {
  return it.putObject(static_cast<const QRLWindowsDevice&>(d), QRLWindowsDevice::Writer(), 0);
}

// ---------------------------------------------------------------------------
// QRLForwardPoint and QRLForwardDevice

QRLForwardPoint::QRLForwardPoint() : eid(), device() {}
QRLForwardPoint::QRLForwardPoint(const QRLForwardPoint&) = default;
QRLForwardPoint& QRLForwardPoint::operator=(const QRLForwardPoint&) = default;
QRLForwardPoint::~QRLForwardPoint() = default;

int QRLForwardPoint::Reader::operator()(const QRLMessageIterator& it, QRLForwardPoint& p) const {
  it.getObject(p.eid, kElemEnvId);
  return it.getObject(p.device, QRLReaderDerived<QRLCommonDevice>(false), kDevice);
}

int QRLForwardPoint::Writer::operator()(QRLMessageIterator& it, const QRLForwardPoint& p) const {
  if (!p.device) return -1;
  if (p.eid.isValid()) it.putObject(p.eid, kElemEnvId);
  return it.putObject(p.device, QRLWriterDerived<QRLCommonDevice>(), kDevice);
}

QRLForwardDevice::QRLForwardDevice() : point1803(), point1338() {}
QRLForwardDevice::QRLForwardDevice(const QRLForwardDevice&) = default;
QRLForwardDevice& QRLForwardDevice::operator=(const QRLForwardDevice&) = default;
QRLForwardDevice::~QRLForwardDevice() = default;

int QRLForwardDevice::Reader::operator()(const QRLMessageIterator& it, QRLForwardDevice& d) const {
  if (it.getObject(d.point1803, kElemSource) != 0) return -1;
  if (it.getObject(d.point1338, kPoint1338) != 0) return -1;
  return 0;
}

int QRLForwardDevice::Writer::operator()(QRLMessageIterator& it, const QRLForwardDevice& d) const {
  it.putObject(d.point1803, kElemSource);
  it.putObject(d.point1338, kPoint1338);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLDevMBase::~QRLDevMBase() = default;

}  // namespace QRL
