#include <QRLCharClasses.h>
#include <QRLCommon/QRLIP.h>
#include <QRLFunctionalityCore/QRLNetDevice.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <limits>

namespace QRL {

namespace {

// Element ids of this unit only.
constexpr int kAddress = 2047;    // an address of a device: item of its address list
constexpr int kText2048 = 2048;   // a text of a device (Base64)
constexpr int kText2307 = 2307;   // a text of a device
constexpr int kDhcp2066 = 2066;   // a DHCP presence flag of a device
constexpr int kDhcp2305 = 2305;   // the other DHCP presence flag of a device
constexpr int kFlag1758 = 1758;   // bit 1 of a device's flag set, inside 1192
constexpr int kFlag2133 = 2133;   // bit 2 of a device's flag set, inside 1192
constexpr int kText1836 = 1836;   // a text of a card or VLAN
constexpr int kText2051 = 2051;   // a text of a VLAN
constexpr int kText2052 = 2052;   // a text of a VLAN
constexpr int kValue1417 = 1417;  // the 32-bit value of an interface rate
constexpr int kRate = 1251;       // the rate of an interface rate

// The decimal number at text[pos], after blanks and an optional sign; pos
// moves past its digits. false, pos unchanged, without digits or when the
// number does not fit between -limitNeg and limit.
bool parseDecimal(const std::string& text, std::size_t& pos, bool allowMinus, std::uint64_t limit,
                  std::uint64_t limitNeg, bool& negative, std::uint64_t& magnitude) {
  std::size_t at = pos;
  while (at < text.size() && detail::isCSpace(text[at])) ++at;
  negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    if (negative && !allowMinus) return false;
    ++at;
  }
  const std::uint64_t bound = negative ? limitNeg : limit;
  std::uint64_t value = 0;
  const std::size_t first = at;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const unsigned digit = static_cast<unsigned>(text[at] - '0');
    if (digit > bound || value > (bound - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (at == first) return false;
  pos = at;
  magnitude = value;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Statics, in load order.

QRL_DEFINE_DERIVED_REGISTRY(QRLNetDevice);
QRL_REGISTER_DERIVED_PARSER(g_netDeviceRegistration, true, QRLNetDevice);
QRL_REGISTER_DERIVED_PARSER(g_netNICRegistration, false, QRLNetNIC, QRLNetDevice);
QRL_REGISTER_DERIVED_PARSER(g_netVLANRegistration, false, QRLNetVLAN, QRLNetDevice);
QRL_REGISTER_DERIVED_PARSER(g_netBridgeRegistration, false, QRLNetBridge, QRLNetDevice,
                            QRLNetDevice::Reader);

// ---------------------------------------------------------------------------
// QRLNetDevice

QRLNetDevice::QRLNetDevice()
    : id(),
      addresses(),
      text2048(),
      text1282(),
      text2307(),
      dhcp2066(false),
      dhcp2305(false),
      flags1192(0) {}
QRLNetDevice::QRLNetDevice(const QRLNetDevice&) = default;
QRLNetDevice& QRLNetDevice::operator=(const QRLNetDevice&) = default;
QRLNetDevice::~QRLNetDevice() = default;

int QRLNetDevice::Reader::operator()(const QRLMessageIterator& it, QRLNetDevice& d) const {
  it.getValue(d.id, kElemId);
  makeListReader(d.addresses, kAddress, false)(it, d.addresses);
  it.getValueBase64(d.text2048, kText2048);
  it.getValue(d.text1282, kElemText1282);
  it.getValue(d.text2307, kText2307);
  d.dhcp2066 = it.seekPresence(kDhcp2066) == 0;
  d.dhcp2305 = it.seekPresence(kDhcp2305) == 0;
  d.flags1192 = 0;
  if (it.seek(kElemStatusCode) != 0) return 0;
  int result = 0;
  if (it.seekPresence(kFlag1758) == 0) {
    d.flags1192 = kBit1758;
  } else if (it.seekPresence(kFlag2133) == 0) {
    d.flags1192 = kBit2133;
  } else {
    result = -1;
  }
  // Back on the device's node also on failure, so that a caller reading
  // the device as a child returns to the right parent.
  it.seekUp();
  return result;
}

int QRLNetDevice::Writer::operator()(QRLMessageIterator& it, const QRLNetDevice& d) const {
  it.putValue(d.id, kElemId);
  if (!d.addresses.empty()) makeListWriter(d.addresses, kAddress)(it, d.addresses);
  if (!d.text2048.empty()) it.putValueBase64(d.text2048, kText2048);
  if (!d.text1282.empty()) it.putValue(d.text1282, kElemText1282);
  if (!d.text2307.empty()) it.putValue(d.text2307, kText2307);
  if (d.dhcp2066) it.putChild(kDhcp2066);
  if (d.dhcp2305) it.putChild(kDhcp2305);
  // A 1192 holding neither bit would not read back.
  if ((d.flags1192 & (kBit1758 | kBit2133)) == 0) return 0;
  if (it.newChild(kElemStatusCode) != 0) return -1;
  it.putChild((d.flags1192 & kBit1758) != 0 ? kFlag1758 : kFlag2133);
  it.seekUp();
  return 0;
}

// ---------------------------------------------------------------------------
// QRLNetNIC

QRLNetNIC::QRLNetNIC() : QRLNetDevice(), text1836() {}
QRLNetNIC::QRLNetNIC(const QRLNetNIC&) = default;
QRLNetNIC& QRLNetNIC::operator=(const QRLNetNIC&) = default;
QRLNetNIC::~QRLNetNIC() = default;

int QRLNetNIC::Reader::operator()(const QRLMessageIterator& it, QRLNetNIC& d) const {
  if (it.getObject(static_cast<QRLNetDevice&>(d), QRLNetDevice::Reader(), 0) != 0) return -1;
  it.getValue(d.text1836, kText1836);
  return 0;
}

int QRLNetNIC::Writer::operator()(QRLMessageIterator& it, const QRLNetNIC& d) const {
  if (it.putObject(static_cast<const QRLNetDevice&>(d), QRLNetDevice::Writer(), 0) != 0) {
    return -1;
  }
  if (!d.text1836.empty()) it.putValue(d.text1836, kText1836);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLNetVLAN

QRLNetVLAN::QRLNetVLAN() : QRLNetDevice(), text2051(), text2052(), text1836() {}
QRLNetVLAN::QRLNetVLAN(const QRLNetVLAN&) = default;
QRLNetVLAN& QRLNetVLAN::operator=(const QRLNetVLAN&) = default;
QRLNetVLAN::~QRLNetVLAN() = default;

int QRLNetVLAN::Reader::operator()(const QRLMessageIterator& it, QRLNetVLAN& d) const {
  if (it.getObject(static_cast<QRLNetDevice&>(d), QRLNetDevice::Reader(), 0) != 0) return -1;
  it.getValue(d.text2051, kText2051);
  it.getValue(d.text2052, kText2052);
  it.getValue(d.text1836, kText1836);
  return 0;
}

int QRLNetVLAN::Writer::operator()(QRLMessageIterator& it, const QRLNetVLAN& d) const {
  if (it.putObject(static_cast<const QRLNetDevice&>(d), QRLNetDevice::Writer(), 0) != 0) {
    return -1;
  }
  it.putValue(d.text2051, kText2051);
  it.putValue(d.text2052, kText2052);
  if (!d.text1836.empty()) it.putValue(d.text1836, kText1836);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLNetBridge

QRLNetBridge::QRLNetBridge() : QRLNetDevice() {}
QRLNetBridge::QRLNetBridge(const QRLNetBridge&) = default;
QRLNetBridge& QRLNetBridge::operator=(const QRLNetBridge&) = default;
QRLNetBridge::~QRLNetBridge() = default;

int QRLNetBridge::Writer::operator()(QRLMessageIterator& it, const QRLNetDevice& d) const {
  return it.putObject(d, QRLNetDevice::Writer(), 0);
}

// ---------------------------------------------------------------------------
// The filter match

namespace {

// A filter text that is set must be equal.
bool textMatches(const std::string& filter, const std::string& device) {
  return filter.empty() || filter == device;
}

bool addressMatches(const QRLIPAddress& filter, const QRLIPAddress& device) {
  if (!filter.netmask.empty()) {
    // A mask that does not convert matches nothing: two malformed masks
    // would otherwise compare equal as two empty outputs.
    std::string filterMask;
    std::string deviceMask;
    if (convertNetmaskToIPFormat(filter.netmask, filterMask) != 0) return false;
    if (convertNetmaskToIPFormat(device.netmask, deviceMask) != 0) return false;
    if (filterMask != deviceMask) return false;
  }
  return textMatches(filter.address, device.address);
}

}  // namespace

bool checkFilter(const boost::shared_ptr<QRLNetDevice>& device,
                 const boost::shared_ptr<QRLNetDevice>& filter) {
  if (!device || !filter) return false;
  if (!textMatches(filter->id, device->id)) return false;

  const QRLNetNIC* const filterNIC = dynamic_cast<const QRLNetNIC*>(filter.get());
  const QRLNetNIC* const deviceNIC = dynamic_cast<const QRLNetNIC*>(device.get());
  const QRLNetVLAN* const filterVLAN = dynamic_cast<const QRLNetVLAN*>(filter.get());
  const QRLNetVLAN* const deviceVLAN = dynamic_cast<const QRLNetVLAN*>(device.get());
  const QRLNetBridge* const filterBridge = dynamic_cast<const QRLNetBridge*>(filter.get());
  const QRLNetBridge* const deviceBridge = dynamic_cast<const QRLNetBridge*>(device.get());
  if (filterNIC != nullptr && deviceNIC != nullptr) {
    if (!textMatches(filterNIC->text1836, deviceNIC->text1836)) return false;
  } else if (filterVLAN != nullptr && deviceVLAN != nullptr) {
    if (!textMatches(filterVLAN->text2051, deviceVLAN->text2051)) return false;
    if (!textMatches(filterVLAN->text2052, deviceVLAN->text2052)) return false;
  } else if (filterBridge != nullptr && deviceBridge != nullptr) {
    // A bridge has no fields of its own.
  } else if (filterNIC != nullptr || filterVLAN != nullptr || filterBridge != nullptr) {
    return false;
  }

  for (const QRLIPAddress& wanted : filter->addresses) {
    bool found = false;
    for (const QRLIPAddress& held : device->addresses) {
      if (addressMatches(wanted, held)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return textMatches(filter->text2048, device->text2048);
}

// ---------------------------------------------------------------------------
// QRLInterfaceRate

QRLInterfaceRate::QRLInterfaceRate() : value1417(0), rate(0) {}
QRLInterfaceRate::QRLInterfaceRate(const QRLInterfaceRate&) = default;
QRLInterfaceRate& QRLInterfaceRate::operator=(const QRLInterfaceRate&) = default;
QRLInterfaceRate::~QRLInterfaceRate() = default;

std::string QRLInterfaceRate::toString() const {
  if (rate == 0) return std::string();
  return "*:" + std::to_string(value1417) + ":" + std::to_string(rate);
}

bool QRLInterfaceRate::fromStringEx(const std::string& text) {
  // Everything is parsed before anything is stored, so a malformed text
  // leaves the record as it was.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return true;

  std::size_t pos = colon + 1;
  bool negative = false;
  std::uint64_t value = 0;
  if (!parseDecimal(text, pos, false, std::numeric_limits<std::uint32_t>::max(), 0, negative,
                    value)) {
    return true;
  }

  bool hasRate = false;
  std::int64_t newRate = 0;
  const std::size_t next = text.find(':', pos);
  if (next != std::string::npos) {
    std::size_t at = next + 1;
    std::uint64_t magnitude = 0;
    const std::uint64_t maxRate =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!parseDecimal(text, at, true, maxRate, maxRate + 1, negative, magnitude)) return true;
    while (at < text.size() && detail::isCSpace(text[at])) ++at;
    if (at != text.size()) return true;
    // The magnitude of the smallest value is one past the largest: negate
    // in unsigned arithmetic, which wraps to exactly that value.
    newRate =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    hasRate = true;
  }

  value1417 = static_cast<std::uint32_t>(value);
  if (hasRate) rate = newRate;
  return false;
}

void QRLInterfaceRate::fromString(const std::string& text) { fromStringEx(text); }

int QRLInterfaceRate::compare(const QRLInterfaceRate& other) const {
  if (value1417 != other.value1417) return value1417 < other.value1417 ? -1 : 1;
  if (rate != other.rate) return rate < other.rate ? -1 : 1;
  return 0;
}

int QRLInterfaceRate::Reader::operator()(const QRLMessageIterator& it, QRLInterfaceRate& r) const {
  int value = 0;
  if (it.getValue(value, kValue1417) != 0) return -1;
  r.value1417 = static_cast<std::uint32_t>(value);
  it.getValueLongLong(r.rate, kRate);
  return 0;
}

int QRLInterfaceRate::Writer::operator()(QRLMessageIterator& it, const QRLInterfaceRate& r) const {
  if (it.putValue(static_cast<int>(r.value1417), kValue1417) != 0) return -1;
  it.putValueLongLong(r.rate, kRate);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLNetworkMBase::~QRLNetworkMBase() = default;

}  // namespace QRL
