#include <QRLFunctionalityCore/QRLLogInfo.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

namespace QRL {

namespace {

constexpr int kElemLogValue = 1089;  // the number of a log query or log info
constexpr std::int64_t kOpenEnd = 2147483647;

}  // namespace

QRLTimeInterval::Writer makeTimeIntervalWriter(const QRLTimeInterval& interval) {
  int mask = 0;
  if (interval.startTime != 0) mask |= 1;
  if (interval.endTime != kOpenEnd) mask |= 2;
  return QRLTimeInterval::Writer(mask);
}

int QRLLogClass::Reader::operator()(const QRLMessageIterator& it, QRLLogClass& logClass) const {
  if (it.getValue(logClass.name, kElemName) != 0) return -1;
  it.getValue(logClass.instance, kElemInstance1905);
  it.getValue(logClass.counter, kElemCounter1906);
  return 0;
}

int QRLLogClass::Writer::operator()(QRLMessageIterator& it, const QRLLogClass& logClass) const {
  it.putValue(logClass.name, kElemName);
  if (!logClass.instance.empty()) it.putValue(logClass.instance, kElemInstance1905);
  if (!logClass.counter.empty()) it.putValue(logClass.counter, kElemCounter1906);
  return 0;
}

int QRLLogParameters::Reader::operator()(const QRLMessageIterator& it,
                                         QRLLogParameters& params) const {
  if (it.getObject(params.eid, kElemEnvId) != 0) return -1;
  it.getObject(params.interval, QRLTimeInterval::Reader(), 0);
  it.getValue(params.value, kElemLogValue);
  it.getObject(params.classes, makeListReader(params.classes, kElemClass1094, false), 0);
  return 0;
}

int QRLLogParameters::Writer::operator()(QRLMessageIterator& it,
                                         const QRLLogParameters& params) const {
  it.putObject(params.eid, kElemEnvId);
  it.putObject(params.interval, makeTimeIntervalWriter(params.interval), 0);
  if (params.value != 0) it.putValue(params.value, kElemLogValue);
  it.putObject(params.classes, makeListWriter(params.classes, kElemClass1094), 0);
  return 0;
}

int QRLLogInfo::Reader::operator()(const QRLMessageIterator& it, QRLLogInfo& info) const {
  if (it.seek(kElemClass1094) != 0) return -1;
  const int nameResult = it.getValue(info.className, kElemName);
  // Back on the record's node whatever the name gave.
  if (it.seekUp() != 0 || nameResult != 0) return -1;
  return it.getValue(info.value, kElemLogValue) == 0 ? 0 : -1;
}

int QRLLogInfo::Writer::operator()(QRLMessageIterator& it, const QRLLogInfo& info) const {
  if (it.newChild(kElemClass1094) == 0) {
    it.putValue(info.className, kElemName);
    it.seekUp();
  }
  it.putValue(info.value, kElemLogValue);
  return 0;
}

}  // namespace QRL
