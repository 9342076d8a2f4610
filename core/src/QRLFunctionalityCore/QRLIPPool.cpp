#include <QRLFunctionalityCore/QRLIPFunctors.h>
#include <QRLFunctionalityCore/QRLIPPool.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kNameservers = 1708;    // the name server list
constexpr int kAddress2050 = 2050;    // a further address of the network settings
constexpr int kRanges = 2160;         // the range list
constexpr int kIds2161 = 2161;        // a set of GUIDs
constexpr int kAllocation = 2178;     // item of the allocation list
constexpr int kId2182 = 2182;         // a second GUID of an allocation request
constexpr int kIds2183 = 2183;        // item of a GUID set of an allocation request
constexpr unsigned kMaxPrefix = 128;  // longest prefix length; larger masks are IPv4 netmasks

// A mask element: a plain decimal prefix length reads as that number, any
// other text as an IPv4 netmask, so that the int form the writer puts for a
// prefix reads back whatever the IPv4 text reader makes of a bare number.
struct MaskReader {
  int operator()(const QRLMessageIterator& it, unsigned int& mask) const {
    std::string text;
    if (it.getValue(text, 0) != 0) return -1;
    unsigned int prefix = 0;
    bool plain = !text.empty() && text.size() <= 3;
    for (const char c : text) {
      if (c < '0' || c > '9') {
        plain = false;
        break;
      }
      prefix = prefix * 10 + static_cast<unsigned int>(c - '0');
    }
    if (plain && prefix >= 1 && prefix <= kMaxPrefix) {
      mask = prefix;
      return 0;
    }
    return QRLIPReader()(it, mask);
  }
};

// A GUID child read only when present: -1 when it is there but does not
// read.
int readPresentGUID(const QRLMessageIterator& it, QRLGUID& id, int elementId) {
  if (it.seekPresence(elementId) != 0) return 0;
  return it.getObject(id, elementId) == 0 ? 0 : -1;
}

int writeValidGUID(QRLMessageIterator& it, const QRLGUID& id, int elementId) {
  if (!id.isValid()) return 0;
  return it.putObject(id, elementId);
}

typedef QRLReaderListT<int, QRLReaderSetDataT<QRLGUID::Reader> > GUIDSetReader;

}  // namespace

// ---------------------------------------------------------------------------
// QRLIPRange

QRLIPRange::QRLIPRange() : first(), last(), mask(0) {}

QRLIPRange::QRLIPRange(const QRLIPRange&) = default;

QRLIPRange& QRLIPRange::operator=(const QRLIPRange&) = default;

QRLIPRange::~QRLIPRange() = default;

int QRLIPRange::Reader::operator()(const QRLMessageIterator& it, QRLIPRange& r) const {
  if (it.getObject(r.first, QRLIPReader(), kElemRangeFirst) != 0) return -1;
  it.getObject(r.last, QRLIPReader(), kElemRangeLast);
  it.getObject(r.mask, MaskReader(), kElemNetmask);
  return r.last.isAny() && r.mask == 0 ? -1 : 0;
}

int QRLIPRange::Writer::operator()(QRLMessageIterator& it, const QRLIPRange& r) const {
  it.putObject(r.first, QRLIPPrettyWriter(), kElemRangeFirst);
  if (r.mask == 0) {
    if (r.last.isAny()) return -1;
    it.putObject(r.last, QRLIPPrettyWriter(), kElemRangeLast);
  } else if (r.mask <= kMaxPrefix) {
    it.putValue(static_cast<int>(r.mask), kElemNetmask);
  } else {
    it.putObject(r.mask, QRLIPWriter(), kElemNetmask);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLIPPoolBaseData

QRLIPPoolBaseData::QRLIPPoolBaseData() : netmask(), nameservers(), address2050() {}

QRLIPPoolBaseData::QRLIPPoolBaseData(const QRLIPPoolBaseData&) = default;

QRLIPPoolBaseData& QRLIPPoolBaseData::operator=(const QRLIPPoolBaseData&) = default;

QRLIPPoolBaseData::~QRLIPPoolBaseData() = default;

int QRLIPPoolBaseData::Reader::operator()(const QRLMessageIterator& it,
                                          QRLIPPoolBaseData& d) const {
  if (it.seekPresence(kElemNetmask) == 0 && it.getValue(d.netmask, kElemNetmask) != 0) return -1;
  if (it.seekPresence(kNameservers) == 0) {
    const QRLReaderListT<int, QRLReaderListDataT<QRLIPReader> > items(kElemNameserver, false);
    if (it.getObject(d.nameservers.value(), items, kNameservers) != 0) return -1;
    d.nameservers.setIsSet(true);
  }
  if (it.seekPresence(kAddress2050) == 0 &&
      it.getObject(d.address2050, QRLIPReader(), kAddress2050) != 0) {
    return -1;
  }
  return 0;
}

int QRLIPPoolBaseData::Writer::operator()(QRLMessageIterator& it,
                                          const QRLIPPoolBaseData& d) const {
  if (!d.netmask.empty() && it.putValue(d.netmask, kElemNetmask) != 0) return -1;
  if (d.nameservers.isSet() &&
      it.putObject(d.nameservers.get(), makeListWriter(QRLIPPrettyWriter(), kElemNameserver),
                   kNameservers) != 0) {
    return -1;
  }
  if (!d.address2050.isAny() &&
      it.putObject(d.address2050, QRLIPPrettyWriter(), kAddress2050) != 0) {
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLIPPool

QRLIPPool::QRLIPPool()
    : QRLIPPoolBaseData(), id(), name(), description(), ranges(), ids2161(), disabled() {}

QRLIPPool::QRLIPPool(const QRLIPPool&) = default;

QRLIPPool& QRLIPPool::operator=(const QRLIPPool&) = default;

QRLIPPool::~QRLIPPool() = default;

int QRLIPPool::Reader::operator()(const QRLMessageIterator& it, QRLIPPool& p) const {
  if (it.getObject(static_cast<QRLIPPoolBaseData&>(p), QRLIPPoolBaseData::Reader(), 0) != 0) {
    return -1;
  }
  if (readPresentGUID(it, p.id, kElemId) != 0) return -1;
  it.getValue(p.name, kElemName);
  if (it.seekPresence(kElemDescription) == 0 &&
      it.getValueBase64(p.description, kElemDescription) != 0) {
    return -1;
  }
  if (it.seekPresence(kRanges) == 0) {
    const QRLReaderListT<int, QRLReaderListDataT<QRLIPRange::Reader> > items(kElemRange, false);
    if (it.getObject(p.ranges.value(), items, kRanges) != 0) return -1;
    p.ranges.setIsSet(true);
  }
  if (it.seekPresence(kIds2161) == 0) {
    if (it.getObject(p.ids2161.value(), GUIDSetReader(kElemId, false), kIds2161) != 0) return -1;
    p.ids2161.setIsSet(true);
  }
  if (it.seekPresence(kElemDisabled) == 0) {
    if (it.getValue(p.disabled.value(), kElemDisabled) != 0) return -1;
    p.disabled.setIsSet(true);
  }
  return 0;
}

int QRLIPPool::Writer::operator()(QRLMessageIterator& it, const QRLIPPool& p) const {
  if (it.putObject(static_cast<const QRLIPPoolBaseData&>(p), QRLIPPoolBaseData::Writer(), 0) != 0) {
    return -1;
  }
  writeValidGUID(it, p.id, kElemId);
  if (!p.name.empty()) it.putValue(p.name, kElemName);
  if (!p.description.empty()) it.putValueBase64(p.description, kElemDescription);
  // A range that cannot be written leaves a pool that would not read back:
  // that is a failure, not a shorter pool.
  if (p.ranges.isSet() &&
      it.putObject(p.ranges.get(), makeListWriter(QRLIPRange::Writer(), kElemRange), kRanges) !=
          0) {
    return -1;
  }
  if (p.ids2161.isSet()) {
    it.putObject(p.ids2161.get(), makeListWriter(QRLGUID::Writer(), kElemId), kIds2161);
  }
  if (p.disabled.isSet()) it.putValue(p.disabled.get() ? 1 : 0, kElemDisabled);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLAllocateIPParams

QRLAllocateIPParams::QRLAllocateIPParams()
    : id(), id2182(), ids2183(), addresses(), number1004(0), number1259(0) {}

QRLAllocateIPParams::QRLAllocateIPParams(const QRLAllocateIPParams&) = default;

QRLAllocateIPParams& QRLAllocateIPParams::operator=(const QRLAllocateIPParams&) = default;

QRLAllocateIPParams::~QRLAllocateIPParams() = default;

int QRLAllocateIPParams::Reader::operator()(const QRLMessageIterator& it,
                                            QRLAllocateIPParams& p) const {
  if (readPresentGUID(it, p.id, kElemId) != 0) return -1;
  if (readPresentGUID(it, p.id2182, kId2182) != 0) return -1;
  if (GUIDSetReader(kIds2183, false)(it, p.ids2183) != 0) return -1;
  const QRLReaderListT<int, QRLReaderListDataT<TextReader> > items(kElemIPAddress, false);
  if (items(it, p.addresses) != 0) return -1;
  it.getValueLongLong(p.number1004, kElemTime);
  it.getValue(p.number1259, kElemCount);
  return 0;
}

int QRLAllocateIPParams::Writer::operator()(QRLMessageIterator& it,
                                            const QRLAllocateIPParams& p) const {
  writeValidGUID(it, p.id, kElemId);
  writeValidGUID(it, p.id2182, kId2182);
  makeListWriter(QRLGUID::Writer(), kIds2183)(it, p.ids2183);
  makeListWriter(TextWriter(), kElemIPAddress)(it, p.addresses);
  it.putValueLongLong(p.number1004, kElemTime);
  it.putValue(p.number1259, kElemCount);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLIPPoolAllocationItem

QRLIPPoolAllocationItem::QRLIPPoolAllocationItem() : id(), address(), number1004(0) {}

QRLIPPoolAllocationItem::QRLIPPoolAllocationItem(const QRLIPPoolAllocationItem&) = default;

QRLIPPoolAllocationItem& QRLIPPoolAllocationItem::operator=(const QRLIPPoolAllocationItem&) =
    default;

QRLIPPoolAllocationItem::~QRLIPPoolAllocationItem() = default;

int QRLIPPoolAllocationItem::Reader::operator()(const QRLMessageIterator& it,
                                                QRLIPPoolAllocationItem& a) const {
  if (readPresentGUID(it, a.id, kElemId) != 0) return -1;
  it.getObject(a.address, QRLIPReader(), kElemIPAddress);
  it.getValueLongLong(a.number1004, kElemTime);
  return 0;
}

int QRLIPPoolAllocationItem::Writer::operator()(QRLMessageIterator& it,
                                                const QRLIPPoolAllocationItem& a) const {
  writeValidGUID(it, a.id, kElemId);
  it.putObject(a.address, QRLIPWriter(), kElemIPAddress);
  if (a.number1004 != 0) it.putValueLongLong(a.number1004, kElemTime);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLIPPoolUsage

QRLIPPoolUsage::QRLIPPoolUsage() : id(), number1259(0), number1059(0), allocations() {}

QRLIPPoolUsage::QRLIPPoolUsage(const QRLIPPoolUsage&) = default;

QRLIPPoolUsage& QRLIPPoolUsage::operator=(const QRLIPPoolUsage&) = default;

QRLIPPoolUsage::~QRLIPPoolUsage() = default;

int QRLIPPoolUsage::Reader::operator()(const QRLMessageIterator& it, QRLIPPoolUsage& u) const {
  if (readPresentGUID(it, u.id, kElemId) != 0) return -1;
  it.getValueLongLong(u.number1259, kElemCount);
  it.getValueLongLong(u.number1059, kElemNumber1059);
  const QRLReaderListT<int, QRLReaderListDataT<QRLIPPoolAllocationItem::Reader> > items(kAllocation,
                                                                                        false);
  items(it, u.allocations);
  return 0;
}

int QRLIPPoolUsage::Writer::operator()(QRLMessageIterator& it, const QRLIPPoolUsage& u) const {
  writeValidGUID(it, u.id, kElemId);
  it.putValueLongLong(u.number1259, kElemCount);
  it.putValueLongLong(u.number1059, kElemNumber1059);
  makeListWriter(QRLIPPoolAllocationItem::Writer(), kAllocation)(it, u.allocations);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLIPPoolAllocation

QRLIPPoolAllocation::QRLIPPoolAllocation() : QRLIPPoolBaseData(), address() {}

QRLIPPoolAllocation::QRLIPPoolAllocation(const QRLIPPoolAllocation&) = default;

QRLIPPoolAllocation& QRLIPPoolAllocation::operator=(const QRLIPPoolAllocation&) = default;

QRLIPPoolAllocation::~QRLIPPoolAllocation() = default;

int QRLIPPoolAllocation::Reader::operator()(const QRLMessageIterator& it,
                                            QRLIPPoolAllocation& a) const {
  if (it.getObject(static_cast<QRLIPPoolBaseData&>(a), QRLIPPoolBaseData::Reader(), 0) != 0) {
    return -1;
  }
  return it.getValue(a.address, kElemIPAddress) == 0 ? 0 : -1;
}

int QRLIPPoolAllocation::Writer::operator()(QRLMessageIterator& it,
                                            const QRLIPPoolAllocation& a) const {
  if (it.putObject(static_cast<const QRLIPPoolBaseData&>(a), QRLIPPoolBaseData::Writer(), 0) != 0) {
    return -1;
  }
  it.putValue(a.address, kElemIPAddress);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLIPPoolMBase::~QRLIPPoolMBase() = default;

}  // namespace QRL
