#pragma once
// Devices of a managed host: a mounted device, device lists, the device
// record of three kinds (which travels polymorphically through the registry
// of QRLCommonDevice) and the forwarding of a device between environments.
// The device service QRLDevMBase comes last.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace QRL {

// A mounted device: device (element 1114), texts 1117, 1113 and 1250, flags
// 1116 and 1118 and a size (1024). Only 1117 is required.
struct QRLFC_EXPORT QRLDevMountInfo {
  // Empty texts, flags false, size 0.
  QRLDevMountInfo();
  QRLDevMountInfo(const QRLDevMountInfo&);
  QRLDevMountInfo& operator=(const QRLDevMountInfo&);
  ~QRLDevMountInfo();

  std::string device;
  std::string text1117;
  std::string text1113;
  bool flag1116;
  bool flag1118;
  std::int64_t size;
  std::string text1250;

  // The optional fields first, then the result of reading 1117 (the
  // cursor's own code when it fails).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDevMountInfo& m) const;
  };
  // 1114, 1113, 1116, 1118, 1024 when set, then 1117, then 1250 when set.
  // -1 for an empty text1117, with the elements before it written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDevMountInfo& m) const;
  };
};

// Three lists of texts, one item per entry directly under the node: items
// 1113, 1114 (devices) and 1115.
struct QRLFC_EXPORT QRLDeviceInfo {
  QRLDeviceInfo();
  QRLDeviceInfo(const QRLDeviceInfo&);
  QRLDeviceInfo& operator=(const QRLDeviceInfo&);
  ~QRLDeviceInfo();

  std::vector<std::string> list1113;
  std::vector<std::string> devices;
  std::vector<std::string> list1115;

  // Appends to the three lists up to the first unreadable item of each;
  // the result of the 1115 list alone (-1 when one of its items fails).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDeviceInfo& d) const;
  };
  // -1 when an item of 1113 or 1114 fails; else the 1115 list's result,
  // which is 1 (not -1) when one of its items fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDeviceInfo& d) const;
  };
};

// A device: name (1026) and description (1496). Registered as the default
// of its registry, under 278/301.
struct QRLFC_EXPORT QRLCommonDevice {
  QRLCommonDevice();
  QRLCommonDevice(const QRLCommonDevice&);
  QRLCommonDevice& operator=(const QRLCommonDevice&);

  // A new copy of the whole object, of its own class; the caller owns it.
  // Declared before the destructor on purpose: clone holds the first slot
  // of the virtual table and the destructor follows, the layout that code
  // built against this class expects.
  virtual QRLCommonDevice* clone() const;
  virtual ~QRLCommonDevice();

  std::string name;
  std::string description;

  // Both optional; always 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLCommonDevice& d) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 278; }
    static constexpr int getTypeID() noexcept { return 301; }
    int operator()(QRLMessageIterator& it, const QRLCommonDevice& d) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLCommonDevice);

// A device with a text 2112 (Base64). Registered under 278/302.
struct QRLFC_EXPORT QRLWindowsDevice : public QRLCommonDevice {
  QRLWindowsDevice();
  QRLWindowsDevice(const QRLWindowsDevice&);
  QRLWindowsDevice& operator=(const QRLWindowsDevice&);
  ~QRLWindowsDevice() override;

  QRLCommonDevice* clone() const override;

  std::string text2112;

  // The device part, then 2112, optional; always 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLWindowsDevice& d) const;
  };
  // Its own stamp, the device part on the same node, then 2112; 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 278; }
    static constexpr int getTypeID() noexcept { return 302; }
    int operator()(QRLMessageIterator& it, const QRLWindowsDevice& d) const;
  };
};

// A SCSI device: the fields of QRLWindowsDevice, a kind of its own.
// Registered under 278/303.
struct QRLFC_EXPORT QRLScsiDevice : public QRLWindowsDevice {
  QRLScsiDevice();
  QRLScsiDevice(const QRLScsiDevice&);
  QRLScsiDevice& operator=(const QRLScsiDevice&);
  ~QRLScsiDevice() override;

  QRLCommonDevice* clone() const override;

  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLScsiDevice& d) const;
  };
  // Its own stamp, then the QRLWindowsDevice writer; its result.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 278; }
    static constexpr int getTypeID() noexcept { return 303; }
    int operator()(QRLMessageIterator& it, const QRLScsiDevice& d) const;
  };
};

// One end of a forwarding: an environment (1866) and a device of any kind
// (child 1114, stamped with its kind).
struct QRLFC_EXPORT QRLForwardPoint {
  // The null environment id, no device.
  QRLForwardPoint();
  QRLForwardPoint(const QRLForwardPoint&);
  QRLForwardPoint& operator=(const QRLForwardPoint&);
  ~QRLForwardPoint();

  QRLEID eid;
  boost::shared_ptr<QRLCommonDevice> device;

  // A missing 1866 keeps eid. -1, device unchanged, when 1114 is missing,
  // its kind fails, or its stamp names no registered kind: unlike other
  // polymorphic readers, this one never falls back to the plain device.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLForwardPoint& p) const;
  };
  // -1, nothing written, without a device. 1866 only for a valid eid; the
  // device through the registration of its class (a class not registered
  // goes out as a plain device).
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLForwardPoint& p) const;
  };
};

// A forwarded device: its two ends (children 1803 and 1338).
struct QRLFC_EXPORT QRLForwardDevice {
  QRLForwardDevice();
  QRLForwardDevice(const QRLForwardDevice&);
  QRLForwardDevice& operator=(const QRLForwardDevice&);
  ~QRLForwardDevice();

  QRLForwardPoint point1803;
  QRLForwardPoint point1338;

  // -1 when either end is missing or fails.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLForwardDevice& d) const;
  };
  // Both ends, whatever they give; 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLForwardDevice& d) const;
  };
};

// The device service: the host's device lists and mounted devices, its device
// records, and devices forwarded into environments. Implemented by the
// agent's device module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Device records are named by their
// name and come as their own kind.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLDevMBase : public QRLFunctional {
 public:
  QRLDevMBase() = default;
  QRLDevMBase(const QRLDevMBase&) = default;
  QRLDevMBase& operator=(const QRLDevMBase&) = default;
  virtual ~QRLDevMBase();

  virtual int getDeviceInfo(QRLDeviceInfo& info) = 0;
  virtual int getMounts(std::vector<QRLDevMountInfo>& mounts) = 0;
  virtual int mount(const QRLDevMountInfo& mount) = 0;
  virtual int unmount(const std::string& device) = 0;

  virtual int getDevices(std::vector<boost::shared_ptr<QRLCommonDevice> >& devices) = 0;
  virtual int getDevice(const std::string& name, boost::shared_ptr<QRLCommonDevice>& device) = 0;
  virtual int addDevice(const QRLCommonDevice& device) = 0;
  virtual int updateDevice(const QRLCommonDevice& device) = 0;
  virtual int removeDevice(const std::string& name) = 0;

  // The forwardings into or out of the environment.
  virtual int getForwardedDevices(const QRLEID& eid, std::vector<QRLForwardDevice>& devices) = 0;
  virtual int forwardDevice(const QRLForwardDevice& forward) = 0;
  virtual int unforwardDevice(const QRLForwardDevice& forward) = 0;
};

}  // namespace QRL
