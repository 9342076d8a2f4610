#include <QRLFunctionalityCore/QRLSystemInfo.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <limits>

namespace QRL {

namespace {

// Element ids of this unit only.
constexpr int kValue1058 = 1058;   // second counter of a usage triple
constexpr int kSample1041 = 1041;  // first load-average sample
constexpr int kSample1042 = 1042;  // second load-average sample
constexpr int kSample1043 = 1043;  // third load-average sample
constexpr int kValue1045 = 1045;   // third processor-load counter
constexpr int kValue1055 = 1055;   // required counter of a transfer pair
constexpr int kValue1056 = 1056;   // optional counter of a transfer pair
constexpr int kTransfer = 1071;    // the transfer counters of an interface
constexpr int kText1297 = 1297;    // a text of a partition
constexpr int kText1298 = 1298;    // a text of a partition
constexpr int kValue1299 = 1299;   // a number of a partition
constexpr int kItem1804 = 1804;    // item of a partition's text list
constexpr int kUsage1300 = 1300;   // first usage triple of a partition
constexpr int kUsage1301 = 1301;   // second usage triple of a partition
constexpr int kBlock = 1229;       // the block of nine system values
constexpr int kValue1047 = 1047;   // a number of the system block
constexpr int kValue1048 = 1048;   // a number of the system block
constexpr int kValue2122 = 2122;   // a number of the system block
constexpr int kValue2123 = 2123;   // a number of the system block
constexpr int kValue1049 = 1049;   // a number of the system block
constexpr int kText1050 = 1050;    // a text of the system block
constexpr int kText1051 = 1051;    // a text of the system block
constexpr int kValue1052 = 1052;   // a number of the system block
constexpr int kUsage1078 = 1078;   // first usage triple of the host
constexpr int kUsage1079 = 1079;   // second usage triple of the host

// The default of QRLLoadAvg1::value1061.
constexpr double kLoadAvgDefault1061 = 1e6;

// Text items under the current node, appended (inserted for a set) up to the
// first that cannot be read.
int readTexts(const QRLMessageIterator& it, std::vector<std::string>& texts, int itemId) {
  return QRLReaderListT<int, QRLReaderListDataT<TextReader> >(itemId, false)(it, texts);
}

int readTexts(const QRLMessageIterator& it, std::set<std::string>& texts, int itemId) {
  return QRLReaderListT<int, QRLReaderSetDataT<TextReader> >(itemId, false)(it, texts);
}

template <class C>
int writeTexts(QRLMessageIterator& it, const C& texts, int itemId) {
  return makeListWriter(TextWriter(), itemId)(it, texts);
}

int readLong(const QRLMessageIterator& it, std::int64_t& value, int id) {
  return it.getValueLongLong(value, id) == 0 ? 0 : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLUsageStats

QRLUsageStats::QRLUsageStats() : value1040(0), value1058(0), value1059(0) {}
QRLUsageStats::QRLUsageStats(const QRLUsageStats&) = default;
QRLUsageStats& QRLUsageStats::operator=(const QRLUsageStats&) = default;
QRLUsageStats::~QRLUsageStats() = default;

int QRLUsageStats::Reader::operator()(const QRLMessageIterator& it, QRLUsageStats& s) const {
  if (readLong(it, s.value1040, kElemNumber1040) != 0) return -1;
  if (readLong(it, s.value1058, kValue1058) != 0) return -1;
  if (readLong(it, s.value1059, kElemNumber1059) != 0) return -1;
  return 0;
}

int QRLUsageStats::Writer::operator()(QRLMessageIterator& it, const QRLUsageStats& s) const {
  it.putValueLongLong(s.value1040, kElemNumber1040);
  it.putValueLongLong(s.value1058, kValue1058);
  it.putValueLongLong(s.value1059, kElemNumber1059);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLStats

QRLStats::QRLStats()
    : value1060(0),
      value1061(std::numeric_limits<std::int64_t>::max()),
      value1062(0),
      value1065(0),
      value1040(0) {}
QRLStats::QRLStats(const QRLStats&) = default;
QRLStats& QRLStats::operator=(const QRLStats&) = default;
QRLStats::~QRLStats() = default;

QRLStats::Reader::Reader(bool single) : singleValue(single) {}

int QRLStats::Reader::operator()(const QRLMessageIterator& it, QRLStats& s) const {
  if (readLong(it, s.value1040, kElemNumber1040) != 0) return -1;
  if (singleValue) return readLong(it, s.value1065, kElemValue1065);
  if (readLong(it, s.value1060, kElemStat1060) != 0) return -1;
  if (readLong(it, s.value1061, kElemStat1061) != 0) return -1;
  if (readLong(it, s.value1062, kElemStat1062) != 0) return -1;
  return 0;
}

QRLStats::Writer::Writer(bool single) : singleValue(single) {}

int QRLStats::Writer::operator()(QRLMessageIterator& it, const QRLStats& s) const {
  it.putValueLongLong(s.value1040, kElemNumber1040);
  if (singleValue) {
    it.putValueLongLong(s.value1065, kElemValue1065);
  } else {
    it.putValueLongLong(s.value1060, kElemStat1060);
    it.putValueLongLong(s.value1061, kElemStat1061);
    it.putValueLongLong(s.value1062, kElemStat1062);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLLoadAvg1

QRLLoadAvg1::QRLLoadAvg1()
    : value1060(0.0), value1061(kLoadAvgDefault1061), value1062(0.0), value1065(0.0) {}
QRLLoadAvg1::QRLLoadAvg1(const QRLLoadAvg1&) = default;
QRLLoadAvg1& QRLLoadAvg1::operator=(const QRLLoadAvg1&) = default;
QRLLoadAvg1::~QRLLoadAvg1() = default;

QRLLoadAvg1::Reader::Reader(bool single) : singleValue(single) {}

int QRLLoadAvg1::Reader::operator()(const QRLMessageIterator& it, QRLLoadAvg1& s) const {
  if (singleValue) return it.getValueDouble(s.value1065, kElemValue1065);
  it.getValueDouble(s.value1060, kElemStat1060);
  it.getValueDouble(s.value1061, kElemStat1061);
  it.getValueDouble(s.value1062, kElemStat1062);
  return 0;
}

QRLLoadAvg1::Writer::Writer(bool single) : singleValue(single) {}

int QRLLoadAvg1::Writer::operator()(QRLMessageIterator& it, const QRLLoadAvg1& s) const {
  if (singleValue) return it.putValueDouble(s.value1065, kElemValue1065);
  it.putValueDouble(s.value1060, kElemStat1060);
  it.putValueDouble(s.value1061, kElemStat1061);
  it.putValueDouble(s.value1062, kElemStat1062);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLLoadAvg

QRLLoadAvg::QRLLoadAvg() : sample1041(), sample1042(), sample1043() {}
QRLLoadAvg::QRLLoadAvg(const QRLLoadAvg&) = default;
QRLLoadAvg& QRLLoadAvg::operator=(const QRLLoadAvg&) = default;
QRLLoadAvg::~QRLLoadAvg() = default;

QRLLoadAvg::Reader::Reader(bool single) : singleValue(single) {}

int QRLLoadAvg::Reader::operator()(const QRLMessageIterator& it, QRLLoadAvg& s) const {
  const QRLLoadAvg1::Reader sample(singleValue);
  if (it.getObject(s.sample1041, sample, kSample1041) != 0) return -1;
  if (it.getObject(s.sample1042, sample, kSample1042) != 0) return -1;
  if (it.getObject(s.sample1043, sample, kSample1043) != 0) return -1;
  return 0;
}

QRLLoadAvg::Writer::Writer(bool single) : singleValue(single) {}

int QRLLoadAvg::Writer::operator()(QRLMessageIterator& it, const QRLLoadAvg& s) const {
  const QRLLoadAvg1::Writer sample(singleValue);
  it.putObject(s.sample1041, sample, kSample1041);
  it.putObject(s.sample1042, sample, kSample1042);
  it.putObject(s.sample1043, sample, kSample1043);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLCPULoad

QRLCPULoad::QRLCPULoad() : value1044(0), value1025(0), value1045(0), value1046(0) {}
QRLCPULoad::QRLCPULoad(const QRLCPULoad&) = default;
QRLCPULoad& QRLCPULoad::operator=(const QRLCPULoad&) = default;
QRLCPULoad::~QRLCPULoad() = default;

// 1044 and 1025 are shared ids that other families name by their own use.
int QRLCPULoad::Reader::operator()(const QRLMessageIterator& it, QRLCPULoad& s) const {
  if (readLong(it, s.value1044, kElemSection) != 0) return -1;
  if (readLong(it, s.value1025, kElemUser) != 0) return -1;
  if (readLong(it, s.value1045, kValue1045) != 0) return -1;
  if (readLong(it, s.value1046, kElemCounter1046) != 0) return -1;
  return 0;
}

int QRLCPULoad::Writer::operator()(QRLMessageIterator& it, const QRLCPULoad& s) const {
  it.putValueLongLong(s.value1044, kElemSection);
  it.putValueLongLong(s.value1025, kElemUser);
  it.putValueLongLong(s.value1045, kValue1045);
  it.putValueLongLong(s.value1046, kElemCounter1046);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLNetTransferStat and QRLNetTransfer

QRLNetTransferStat::QRLNetTransferStat() : value1055(0), value1056(0) {}
QRLNetTransferStat::QRLNetTransferStat(const QRLNetTransferStat&) = default;
QRLNetTransferStat& QRLNetTransferStat::operator=(const QRLNetTransferStat&) = default;
QRLNetTransferStat::~QRLNetTransferStat() = default;

int QRLNetTransferStat::Reader::operator()(const QRLMessageIterator& it,
                                           QRLNetTransferStat& s) const {
  it.getValueLongLong(s.value1056, kValue1056);
  return it.getValueLongLong(s.value1055, kValue1055);
}

int QRLNetTransferStat::Writer::operator()(QRLMessageIterator& it,
                                           const QRLNetTransferStat& s) const {
  it.putValueLongLong(s.value1056, kValue1056);
  it.putValueLongLong(s.value1055, kValue1055);
  return 0;
}

QRLNetTransfer::QRLNetTransfer() : stat1054(), stat1057() {}
QRLNetTransfer::QRLNetTransfer(const QRLNetTransfer&) = default;
QRLNetTransfer& QRLNetTransfer::operator=(const QRLNetTransfer&) = default;
QRLNetTransfer::~QRLNetTransfer() = default;

int QRLNetTransfer::Reader::operator()(const QRLMessageIterator& it, QRLNetTransfer& t) const {
  if (it.getObject(t.stat1054, kElemInput1054) != 0) return -1;
  return it.getObject(t.stat1057, kElemOutput1057);
}

int QRLNetTransfer::Writer::operator()(QRLMessageIterator& it, const QRLNetTransfer& t) const {
  it.putObject(t.stat1054, kElemInput1054);
  it.putObject(t.stat1057, kElemOutput1057);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLNetInterface

QRLNetInterface::QRLNetInterface() : name(), transfer(), list1072(), flags(0) {}
QRLNetInterface::QRLNetInterface(const QRLNetInterface&) = default;
QRLNetInterface& QRLNetInterface::operator=(const QRLNetInterface&) = default;
QRLNetInterface::~QRLNetInterface() = default;

QRLNetInterface::Reader::Reader(bool f) : flag(f) {}

int QRLNetInterface::Reader::operator()(const QRLMessageIterator& it, QRLNetInterface& i) const {
  if (it.getValue(i.name, kElemName) != 0) return -1;
  const QRLReaderIDT<int, QRLNetTransfer::Reader> transferReader(QRLNetTransfer::Reader(),
                                                                 kTransfer, false);
  if (transferReader(it, i.transfer) != 0) return -1;
  readTexts(it, i.list1072, kElemAddress1072);
  int readFlags = 0;
  if (it.getValue(readFlags, kElemFlags1712) == 0) i.flags = readFlags;
  return 0;
}

QRLNetInterface::Writer::Writer(bool f) : flag(f) {}

int QRLNetInterface::Writer::operator()(QRLMessageIterator& it, const QRLNetInterface& i) const {
  it.putValue(i.name, kElemName);
  it.putObject(i.transfer, kTransfer);
  writeTexts(it, i.list1072, kElemAddress1072);
  it.putValue(i.flags, kElemFlags1712);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLNetwork

QRLNetwork::QRLNetwork() : nameservers(), hostname(), text1282(), interfaces() {}
QRLNetwork::QRLNetwork(const QRLNetwork&) = default;
QRLNetwork& QRLNetwork::operator=(const QRLNetwork&) = default;
QRLNetwork::~QRLNetwork() = default;

int QRLNetwork::Reader::operator()(const QRLMessageIterator& it, QRLNetwork& n) const {
  readTexts(it, n.nameservers, kElemNameserver);
  if (it.getValue(n.hostname, kElemHostname) != 0) return -1;
  if (it.getValue(n.text1282, kElemText1282) != 0) return -1;
  // An interface that does not read is dropped; the configuration stands.
  makeListReader(n.interfaces, kElemItem1250, false)(it, n.interfaces);
  return 0;
}

int QRLNetwork::Writer::operator()(QRLMessageIterator& it, const QRLNetwork& n) const {
  it.putValue(n.hostname, kElemHostname);
  it.putValue(n.text1282, kElemText1282);
  writeTexts(it, n.nameservers, kElemNameserver);
  makeListWriter(n.interfaces, kElemItem1250)(it, n.interfaces);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDiskPartition and QRLDisk

QRLDiskPartition::QRLDiskPartition()
    : name(), text1297(), text1298(), value1299(0), list1804(), usage1300(), usage1301() {}
QRLDiskPartition::QRLDiskPartition(const QRLDiskPartition&) = default;
QRLDiskPartition& QRLDiskPartition::operator=(const QRLDiskPartition&) = default;
QRLDiskPartition::~QRLDiskPartition() = default;

int QRLDiskPartition::Reader::operator()(const QRLMessageIterator& it, QRLDiskPartition& p) const {
  if (it.getValue(p.name, kElemName) != 0) return -1;
  if (it.getValue(p.text1297, kText1297) != 0) return -1;
  if (it.getValue(p.text1298, kText1298) != 0) return -1;
  if (it.getValue(p.value1299, kValue1299) != 0) return -1;
  // Each item is read on its own: an unreadable one must not be appended
  // as a copy of the text before it.
  p.list1804.clear();
  readTexts(it, p.list1804, kItem1804);
  if (it.getObject(p.usage1300, kUsage1300) != 0) return -1;
  if (it.getObject(p.usage1301, kUsage1301) != 0) return -1;
  return 0;
}

int QRLDiskPartition::Writer::operator()(QRLMessageIterator& it, const QRLDiskPartition& p) const {
  it.putValue(p.name, kElemName);
  it.putValue(p.text1297, kText1297);
  it.putValue(p.value1299, kValue1299);
  it.putValue(p.text1298, kText1298);
  writeTexts(it, p.list1804, kItem1804);
  it.putObject(p.usage1300, kUsage1300);
  it.putObject(p.usage1301, kUsage1301);
  return 0;
}

QRLDisk::QRLDisk() : partitions() {}
QRLDisk::QRLDisk(const QRLDisk&) = default;
QRLDisk& QRLDisk::operator=(const QRLDisk&) = default;
QRLDisk::~QRLDisk() = default;

int QRLDisk::Reader::operator()(const QRLMessageIterator& it, QRLDisk& d) const {
  return makeListReader(d.partitions, kElemItem1115, false)(it, d.partitions);
}

int QRLDisk::Writer::operator()(QRLMessageIterator& it, const QRLDisk& d) const {
  return makeListWriter(d.partitions, kElemItem1115)(it, d.partitions);
}

// ---------------------------------------------------------------------------
// QRLSystemInfo

QRLSystemInfo::QRLSystemInfo()
    : architecture(),
      os(),
      value1047(0),
      name(),
      value1048(0),
      value2122(0),
      value2123(0),
      value1049(0),
      text1050(),
      text1051(),
      value1052(0),
      usage1078(),
      usage1079() {}
QRLSystemInfo::QRLSystemInfo(const QRLSystemInfo&) = default;
QRLSystemInfo& QRLSystemInfo::operator=(const QRLSystemInfo&) = default;
QRLSystemInfo::~QRLSystemInfo() = default;

int QRLSystemInfo::Reader::operator()(const QRLMessageIterator& it, QRLSystemInfo& s) const {
  if (it.getValue(s.architecture, kElemArchitecture) != 0) return -1;
  if (it.getObject(s.os, kElemOS) != 0) return -1;
  if (it.seek(kBlock) != 0) return -1;
  if (it.getValue(s.value1047, kValue1047) != 0) return -1;
  if (it.getValue(s.name, kElemName) != 0) return -1;
  if (it.getValue(s.value1048, kValue1048) != 0) return -1;
  if (it.getValue(s.value2122, kValue2122) != 0) return -1;
  if (it.getValue(s.value2123, kValue2123) != 0) return -1;
  if (it.getValue(s.value1049, kValue1049) != 0) return -1;
  if (it.getValue(s.text1050, kText1050) != 0) return -1;
  if (it.getValue(s.text1051, kText1051) != 0) return -1;
  if (it.getValue(s.value1052, kValue1052) != 0) return -1;
  it.seekUp();
  if (it.getObject(s.usage1078, kUsage1078) != 0) return -1;
  if (it.getObject(s.usage1079, kUsage1079) != 0) return -1;
  return 0;
}

int QRLSystemInfo::Writer::operator()(QRLMessageIterator& it, const QRLSystemInfo& s) const {
  it.putValue(s.architecture, kElemArchitecture);
  it.putObject(s.os, kElemOS);
  // Without the block the values would land on the record's node.
  if (it.newChild(kBlock) != 0) return -1;
  it.setNamespace(kNsAgent);
  it.putValue(s.value1049, kValue1049);
  it.putValue(s.value1052, kValue1052);
  it.putValue(s.value1047, kValue1047);
  it.putValue(s.text1050, kText1050);
  it.putValue(s.value1048, kValue1048);
  it.putValue(s.value2122, kValue2122);
  it.putValue(s.value2123, kValue2123);
  it.putValue(s.name, kElemName);
  it.putValue(s.text1051, kText1051);
  it.seekUp();
  it.putObject(s.usage1078, kUsage1078);
  it.putObject(s.usage1079, kUsage1079);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLDate and QRLTimeZone

QRLDate::QRLDate() : time(0), text2007() {}
QRLDate::QRLDate(const QRLDate&) = default;
QRLDate& QRLDate::operator=(const QRLDate&) = default;
QRLDate::~QRLDate() = default;

int QRLDate::Reader::operator()(const QRLMessageIterator& it, QRLDate& d) const {
  it.getValueTime(d.time, kElemTime);
  it.getValue(d.text2007, kElemText2007);
  if (d.time != 0) return 0;
  return d.text2007.empty() ? -1 : 0;
}

int QRLDate::Writer::operator()(QRLMessageIterator& it, const QRLDate& d) const {
  if (d.time == 0 && d.text2007.empty()) return -1;
  if (d.time != 0 && it.putValueTime(d.time, kElemTime) == -1) return -1;
  if (d.text2007.empty()) return 0;
  return it.putValue(d.text2007, kElemText2007) == -1 ? -1 : 0;
}

QRLTimeZone::QRLTimeZone() : name(), text1788() {}
QRLTimeZone::QRLTimeZone(const QRLTimeZone&) = default;
QRLTimeZone& QRLTimeZone::operator=(const QRLTimeZone&) = default;
QRLTimeZone::~QRLTimeZone() = default;

int QRLTimeZone::Reader::operator()(const QRLMessageIterator& it, QRLTimeZone& z) const {
  if (it.getValue(z.name, kElemName) != 0) return -1;
  if (it.getValue(z.text1788, kElemText1788) != 0) return -1;
  return 0;
}

int QRLTimeZone::Writer::operator()(QRLMessageIterator& it, const QRLTimeZone& z) const {
  it.putValue(z.name, kElemName);
  it.putValue(z.text1788, kElemText1788);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLComputerMBase::~QRLComputerMBase() = default;

}  // namespace QRL
