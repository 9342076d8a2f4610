#pragma once
// Network devices of four kinds (plain device, card, VLAN, bridge), which
// travel polymorphically through the registry of QRLNetDevice, the match of
// a device against a filter device, and the interface rate with its text.
// The network service QRLNetworkMBase comes last.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace QRL {

// A network device: id (element 1010), addresses (items 2047), texts 2048
// (Base64), 1282 and 2307, two DHCP presence flags (2066, 2305) and a flag
// set in child 1192 (1758 for bit 1, 2133 for bit 2). Registered as the
// default of its registry, under 292/166.
struct QRLFC_EXPORT QRLNetDevice {
  // Bits of flags1192.
  static constexpr int kBit1758 = 1;  // held as 1758 in child 1192
  static constexpr int kBit2133 = 2;  // held as 2133 in child 1192

  QRLNetDevice();
  QRLNetDevice(const QRLNetDevice&);
  QRLNetDevice& operator=(const QRLNetDevice&);
  virtual ~QRLNetDevice();

  // Either DHCP flag is set.
  bool isAnyDhcp() const { return dhcp2066 || dhcp2305; }

  std::string id;
  std::vector<QRLIPAddress> addresses;
  std::string text2048;
  std::string text1282;
  std::string text2307;
  bool dhcp2066;
  bool dhcp2305;
  int flags1192;

  // The texts and addresses are optional (addresses are appended up to the
  // first that does not read); the DHCP flags and flags1192 are always
  // reset from the node. -1 only for a child 1192 holding neither 1758 nor
  // 2133, with the cursor back on the device's node. Looks at no stamp.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNetDevice& d) const;
  };
  // 1010 always, the rest when set. flags1192 goes out as 1758 when bit 1
  // is set, else as 2133 when bit 2 is: the form holds one bit, and a
  // value with neither writes no 1192. -1 when 1192 cannot be made.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 166; }
    int operator()(QRLMessageIterator& it, const QRLNetDevice& d) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLNetDevice);

// A network card: the device plus a text 1836. Registered under 292/167.
struct QRLFC_EXPORT QRLNetNIC : public QRLNetDevice {
  QRLNetNIC();
  QRLNetNIC(const QRLNetNIC&);
  QRLNetNIC& operator=(const QRLNetNIC&);
  ~QRLNetNIC() override;

  std::string text1836;

  // The device part's result; 1836 is optional.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNetNIC& d) const;
  };
  // Its own stamp, then the device part on the same node, then 1836 when
  // set. -1 when the device part fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 167; }
    int operator()(QRLMessageIterator& it, const QRLNetNIC& d) const;
  };
};

// A VLAN: the device plus texts 2051, 2052 and 1836. Registered under
// 299/217.
struct QRLFC_EXPORT QRLNetVLAN : public QRLNetDevice {
  QRLNetVLAN();
  QRLNetVLAN(const QRLNetVLAN&);
  QRLNetVLAN& operator=(const QRLNetVLAN&);
  ~QRLNetVLAN() override;

  std::string text2051;
  std::string text2052;
  std::string text1836;

  // The device part's result; the three texts are optional.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNetVLAN& d) const;
  };
  // Its own stamp, the device part, 2051 and 2052 always, 1836 when set.
  // -1 when the device part fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 299; }
    static constexpr int getTypeID() noexcept { return 217; }
    int operator()(QRLMessageIterator& it, const QRLNetVLAN& d) const;
  };
};

// A bridge: a device of its own kind without further fields, read with the
// device's Reader. Registered under 299/218.
struct QRLFC_EXPORT QRLNetBridge : public QRLNetDevice {
  QRLNetBridge();
  QRLNetBridge(const QRLNetBridge&);
  QRLNetBridge& operator=(const QRLNetBridge&);
  ~QRLNetBridge() override;

  // Its own stamp, then the device's writer; its result.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 299; }
    static constexpr int getTypeID() noexcept { return 218; }
    int operator()(QRLMessageIterator& it, const QRLNetDevice& d) const;
  };
};

// Whether device satisfies filter; false when either pointer is empty. A
// non-empty id of the filter must equal the device's. A card filter
// compares 1836 with a card, a VLAN filter 2051 and 2052 with a VLAN, a
// bridge filter nothing more with a bridge; a filter of a derived kind
// matches no device of another kind, and a plain filter every kind. Every
// filter address must match some device address: a non-empty filter mask
// must convert, as must the device's, to the same dotted mask, and a
// non-empty filter address text must equal the device's. Last, a non-empty
// filter 2048 must equal the device's. Texts compare exactly.
QRLFC_EXPORT bool checkFilter(const boost::shared_ptr<QRLNetDevice>& device,
                              const boost::shared_ptr<QRLNetDevice>& filter);

// The rate of an interface: a 32-bit value (element 1417) and a 64-bit rate
// (1251). Its text form is "*:value:rate", empty for a rate of 0.
struct QRLFC_EXPORT QRLInterfaceRate {
  QRLInterfaceRate();
  QRLInterfaceRate(const QRLInterfaceRate&);
  QRLInterfaceRate& operator=(const QRLInterfaceRate&);
  ~QRLInterfaceRate();

  std::uint32_t value1417;
  std::int64_t rate;

  // "" when rate is 0, else "*:" value1417 ":" rate in decimal.
  std::string toString() const;
  // Parses "part:value[...[:rate]]", the first part any non-empty text:
  // value1417 is a decimal number up to 4294967295 (leading blanks and a
  // "+" allowed; anything after it up to the next colon is skipped), rate,
  // when a further colon follows, a whole signed 64-bit decimal number
  // (leading and trailing blanks allowed). Returns true (a failure) for
  // malformed text, and then changes nothing; false when parsed, with
  // value1417 and, when given, rate set.
  bool fromStringEx(const std::string& text);
  // fromStringEx without its result.
  void fromString(const std::string& text);
  // By value1417 as unsigned numbers, then by rate: -1, 0 or 1.
  int compare(const QRLInterfaceRate& other) const;

  // -1, value1417 unchanged, when 1417 does not read; 1251 is optional.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLInterfaceRate& r) const;
  };
  // -1, with 1251 not written, when 1417 cannot be put. Stamps nothing.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLInterfaceRate& r) const;
  };
};

// The network service: the network devices of the host and the rates of its
// interfaces. Implemented by the agent's network module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Devices are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLNetworkMBase : public QRLFunctional {
 public:
  QRLNetworkMBase() = default;
  QRLNetworkMBase(const QRLNetworkMBase&) = default;
  QRLNetworkMBase& operator=(const QRLNetworkMBase&) = default;
  virtual ~QRLNetworkMBase();

  // The devices that pass the filter device (checkFilter); a null filter
  // passes every device. Each comes as its own kind.
  virtual int getDevices(const boost::shared_ptr<QRLNetDevice>& filter,
                         std::vector<boost::shared_ptr<QRLNetDevice> >& devices) = 0;
  // Applies the settings of a device of any kind.
  virtual int updateDevice(const QRLNetDevice& device) = 0;
  virtual int getInterfaceRate(const std::string& id, QRLInterfaceRate& rate) = 0;
  virtual int setInterfaceRate(const std::string& id, const QRLInterfaceRate& rate) = 0;
};

}  // namespace QRL
