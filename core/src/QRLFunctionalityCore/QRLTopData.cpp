#include <QRLFunctionalityCore/QRLLogInfo.h>
#include <QRLFunctionalityCore/QRLTopData.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

namespace QRL {

namespace {

constexpr int kElemTopEntry = 1179;  // one environment's value in a top result

// The id list's writer with the default namespace and type, which putObject
// needs.
struct EIDListWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it, const QRLEIDList& list) const {
    return QRLEIDList::Writer()(it, list);
  }
};

}  // namespace

bool isEmptyList(const QRLEIDList& list) { return list.empty(); }

int QRLTopInfo::Reader::operator()(const QRLMessageIterator& it, QRLTopInfo& info) const {
  if (it.getValue(info.parameterId, kElemParameter) != 0) return -1;
  it.getObject(info.interval, QRLTimeInterval::Reader(), 0);
  info.sortFlag = it.seekPresence(kElemFlag1378) == 0;
  info.auxFlag = it.seekPresence(kElemList1346) == 0;
  it.getObject(info.eids, QRLEIDList::Reader(), kElemEnvList);
  return 0;
}

int QRLTopInfo::Writer::operator()(QRLMessageIterator& it, const QRLTopInfo& info) const {
  it.putObject(info.interval, makeTimeIntervalWriter(info.interval), 0);
  it.putValue(info.parameterId, kElemParameter);
  if (info.sortFlag) it.putChild(kElemFlag1378);
  if (info.auxFlag) it.putChild(kElemList1346);
  if (!isEmptyList(info.eids)) it.putObject(info.eids, EIDListWriter(), kElemEnvList);
  return 0;
}

int TopSetReader::operator()(const QRLMessageIterator& it, QRLTopEntry& entry) const {
  if (it.getObject(entry.eid, kElemEnvId) != 0) return -1;
  if (m_isInteger) {
    std::int64_t v = 0;
    const int r = it.getValueLongLong(v, kElemValue);
    if (r == 0) entry.setInt(v);
    return r;
  }
  double d = 0;
  const int r = it.getValueDouble(d, kElemValue);
  if (r == 0) entry.setDouble(d);
  return r;
}

int TopSetWriter::operator()(QRLMessageIterator& it, const QRLTopEntry& entry) const {
  it.putObject(entry.eid, kElemEnvId);
  if (m_isInteger) return it.putValueLongLong(entry.getInt(), kElemValue);
  return it.putValueDouble(entry.getDouble(), kElemValue);
}

int QRLTopData::Reader::operator()(const QRLMessageIterator& it, QRLTopData& data) const {
  typedef QRLReaderListT<int, QRLReaderListDataT<TopSetReader> > EntryList;
  const EntryList entryList(QRLReaderListDataT<TopSetReader>(TopSetReader(m_isInteger)),
                            kElemTopEntry, false);
  if (entryList(it, data.entries) != 0) return -1;
  data.isInteger = m_isInteger;
  if (m_isInteger) {
    std::int64_t v = 0;
    const int r = it.getValueLongLong(v, kElemNumber1040);
    if (r == 0) data.total.setInt(v);
    return r;
  }
  double d = 0;
  const int r = it.getValueDouble(d, kElemNumber1040);
  if (r == 0) data.total.setDouble(d);
  return r;
}

int QRLTopData::Writer::operator()(QRLMessageIterator& it, const QRLTopData& data) const {
  it.putObject(data.entries, makeListWriter(TopSetWriter(data.isInteger), kElemTopEntry), 0);
  if (data.isInteger) return it.putValueLongLong(data.total.getInt(), kElemNumber1040);
  return it.putValueDouble(data.total.getDouble(), kElemNumber1040);
}

}  // namespace QRL
