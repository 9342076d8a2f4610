#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLFirewallRule.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

namespace QRL {

namespace {

constexpr int kElemText1196 = 1196;     // an optional text of a rule
constexpr int kElemFlag1198 = 1198;     // a flag of a rule (int 0 or 1)
constexpr int kElemAddress1199 = 1199;  // first address of a rule
constexpr int kElemAddress1200 = 1200;  // second address of a rule
constexpr int kElemPorts1201 = 1201;    // first port range of a rule
constexpr int kElemPorts1202 = 1202;    // second port range of a rule
constexpr int kElemText1203 = 1203;     // an optional text of a rule
constexpr int kElemText1204 = 1204;     // an optional text of a rule
constexpr int kElemNetMask = 1069;      // the mask text of a rule's address
constexpr int kElemPortFirst = 1193;    // first port of a range
constexpr int kElemPortSecond = 1194;   // second port of a range

typedef QRLWriterIDT<int, IntWriter, int> PortWriter;
// The second port goes out only when it is set.
typedef QRLWriterIFT<PortWriter, QRLFirewallRule::PortRange::ValidPort> SecondPortWriter;
typedef QRLWriterPairItemT<PortWriter, SecondPortWriter> RangeWriter;

// A present address element must read; an absent one leaves the field.
int readAddress(const QRLMessageIterator& it, QRLFirewallRule::NetAddress& a, int id) {
  return QRLReaderIDT<int, QRLFirewallRule::NetAddress::Reader>(
      QRLFirewallRule::NetAddress::Reader(), id, false)(it, a);
}

int readPorts(const QRLMessageIterator& it, QRLFirewallRule::PortRange& r, int id) {
  return QRLReaderIDT<int, QRLFirewallRule::PortRange::Reader>(QRLFirewallRule::PortRange::Reader(),
                                                               id, false)(it, r);
}

}  // namespace

const char* const QRLFirewallRule::PT_TCP = "tcp";
const char* const QRLFirewallRule::PT_UDP = "udp";
const char* const QRLFirewallRule::CT_INPUT = "INPUT";
const char* const QRLFirewallRule::CT_OUTPUT = "OUTPUT";
const char* const QRLFirewallRule::CT_FORWARD = "FORWARD";
const char* const QRLFirewallRule::PL_ACCEPT = "ACCEPT";
const char* const QRLFirewallRule::PL_DROP = "DROP";
const char* const QRLFirewallRule::PL_REJECT = "REJECT";

// ---------------------------------------------------------------------------
// NetAddress

QRLFirewallRule::NetAddress::NetAddress() = default;
QRLFirewallRule::NetAddress::NetAddress(const NetAddress&) = default;
QRLFirewallRule::NetAddress& QRLFirewallRule::NetAddress::operator=(const NetAddress&) = default;
QRLFirewallRule::NetAddress::~NetAddress() = default;

std::string QRLFirewallRule::NetAddress::toString(char separator) const {
  if (address.empty() || mask.empty()) return address;
  return address + separator + mask;
}

bool QRLFirewallRule::NetAddress::operator==(const NetAddress& other) const {
  return address == other.address && mask == other.mask;
}

int QRLFirewallRule::NetAddress::Reader::operator()(const QRLMessageIterator& it,
                                                    NetAddress& a) const {
  if (it.getValue(a.address, kElemAddressText) != 0) return -1;
  it.getValue(a.mask, kElemNetMask);
  return 0;
}

int QRLFirewallRule::NetAddress::Writer::operator()(QRLMessageIterator& it,
                                                    const NetAddress& a) const {
  it.putValue(a.address, kElemAddressText);
  putText(it, a.mask, kElemNetMask);
  return 0;
}

// ---------------------------------------------------------------------------
// PortRange

QRLFirewallRule::PortRange::PortRange() : std::pair<int, int>(-1, -1) {}
QRLFirewallRule::PortRange::PortRange(int firstPort, int secondPort)
    : std::pair<int, int>(firstPort, secondPort) {}
QRLFirewallRule::PortRange::PortRange(const PortRange&) = default;
QRLFirewallRule::PortRange& QRLFirewallRule::PortRange::operator=(const PortRange&) = default;
QRLFirewallRule::PortRange::~PortRange() = default;

std::string QRLFirewallRule::PortRange::toString(char separator) const {
  if (!ValidPort()(first)) return std::string();
  if (!ValidPort()(second)) return intToStr(first);
  return intToStr(first) + separator + intToStr(second);
}

int QRLFirewallRule::PortRange::Reader::operator()(const QRLMessageIterator& it,
                                                   PortRange& r) const {
  if (it.getValue(r.first, kElemPortFirst) != 0) return -1;
  it.getValue(r.second, kElemPortSecond);
  return 0;
}

int QRLFirewallRule::PortRange::Writer::operator()(QRLMessageIterator& it,
                                                   const PortRange& r) const {
  const RangeWriter writer(PortWriter(IntWriter(), kElemPortFirst),
                           SecondPortWriter(PortWriter(IntWriter(), kElemPortSecond)));
  return writer(it, r);
}

// ---------------------------------------------------------------------------
// QRLFirewallRule

QRLFirewallRule::QRLFirewallRule()
    : name(),
      text1195(),
      text1196(),
      text1197(),
      flag1198(false),
      address1199(),
      address1200(),
      ports1201(),
      ports1202(),
      text1203(),
      text1204() {}
QRLFirewallRule::QRLFirewallRule(const QRLFirewallRule&) = default;
QRLFirewallRule& QRLFirewallRule::operator=(const QRLFirewallRule&) = default;
QRLFirewallRule::~QRLFirewallRule() = default;

bool QRLFirewallRule::operator==(const QRLFirewallRule& o) const {
  return name == o.name && text1195 == o.text1195 && text1196 == o.text1196 &&
         text1197 == o.text1197 && flag1198 == o.flag1198 && address1199 == o.address1199 &&
         address1200 == o.address1200 && ports1201 == o.ports1201 && ports1202 == o.ports1202 &&
         text1203 == o.text1203 && text1204 == o.text1204;
}

int QRLFirewallRule::Reader::operator()(const QRLMessageIterator& it, QRLFirewallRule& r) const {
  if (it.getValue(r.name, kElemName) != 0) return -1;
  if (it.getValue(r.text1195, kElemProtocol) != 0) return -1;
  it.getValue(r.text1196, kElemText1196);
  it.getValue(r.text1197, kElemFlags1197);
  it.getValue(r.flag1198, kElemFlag1198);
  if (readAddress(it, r.address1199, kElemAddress1199) != 0) return -1;
  if (readAddress(it, r.address1200, kElemAddress1200) != 0) return -1;
  if (readPorts(it, r.ports1201, kElemPorts1201) != 0) return -1;
  if (readPorts(it, r.ports1202, kElemPorts1202) != 0) return -1;
  it.getValue(r.text1203, kElemText1203);
  it.getValue(r.text1204, kElemText1204);
  return 0;
}

int QRLFirewallRule::Writer::operator()(QRLMessageIterator& it, const QRLFirewallRule& r) const {
  it.putValue(r.name, kElemName);
  // Written also when empty: the Reader requires it.
  it.putValue(r.text1195, kElemProtocol);
  putText(it, r.text1196, kElemText1196);
  putText(it, r.text1197, kElemFlags1197);
  it.putValue(r.flag1198 ? 1 : 0, kElemFlag1198);
  if (!r.address1199.address.empty()) it.putObject(r.address1199, kElemAddress1199);
  if (!r.address1200.address.empty()) it.putObject(r.address1200, kElemAddress1200);
  if (PortRange::ValidPort()(r.ports1201.first)) it.putObject(r.ports1201, kElemPorts1201);
  if (PortRange::ValidPort()(r.ports1202.first)) it.putObject(r.ports1202, kElemPorts1202);
  putText(it, r.text1203, kElemText1203);
  putText(it, r.text1204, kElemText1204);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLFirewallMBase::~QRLFirewallMBase() = default;

}  // namespace QRL
