#include <QRLFunctionalityCore/QRLService.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <string>
#include <vector>

namespace QRL {

namespace {

// Element ids.
constexpr int kState = kElemStateCode;  // the state code of a service
constexpr int kRunLevel = 1422;         // a run level: seven items, 1 where listed
constexpr int kFlag1426 = 1426;         // a flag of a service (empty element)
constexpr int kFlag1646 = 1646;         // a flag of a service (empty element)
constexpr int kText1728 = 1728;         // a text of a service
constexpr int kText1729 = 1729;         // a text of a service
constexpr int kList1734 = 1734;         // item of a service's first text list
constexpr int kList1735 = 1735;         // item of a service's second text list

// The state that means none: not written.
constexpr int kNoState = -1;

typedef QRLReaderListT<int, QRLReaderListDataT<TextReader> > TextListReader;

// One 1422: lists its level. A value that is no level 0 to 6 fails, so no
// index ever comes from a message unchecked.
struct RunLevelAdder {
  int operator()(const QRLMessageIterator& it, std::vector<int>& levels) const {
    int level = 0;
    if (it.getValue(level, 0) != 0 || level < 0 || level >= QRLService::kRunLevelCount) return -1;
    // A caller may have shortened the vector: levels beyond it are unlisted.
    if (levels.size() < static_cast<std::size_t>(QRLService::kRunLevelCount))
      levels.resize(QRLService::kRunLevelCount, 0);
    levels[static_cast<std::size_t>(level)] = 1;
    return 0;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// QRLService

QRLService::QRLService()
    : name(),
      displayName(),
      runLevels(),
      state(kNoState),
      flag1426(false),
      flag1646(false),
      text1192(),
      text1728(),
      description(),
      text1729(),
      list1734(),
      list1735() {
  runLevels.value().assign(kRunLevelCount, 0);
}

QRLService::QRLService(const QRLService&) = default;
QRLService& QRLService::operator=(const QRLService&) = default;
QRLService::~QRLService() = default;

int QRLService::Reader::operator()(const QRLMessageIterator& it, QRLService& s) const {
  if (it.getValue(s.name, kElemName) != 0) return -1;
  it.getValue(s.state, kState);
  if (it.seekPresence(kFlag1426) == 0) s.flag1426 = true;
  it.getValueBase64(s.description, kElemDescription);
  it.getValueBase64(s.displayName, kElemText1788);
  it.getValue(s.text1728, kText1728);
  it.getValue(s.text1192, kElemStatusCode);
  it.getValue(s.text1729, kText1729);
  if (it.getObject(s.list1735, TextListReader(kList1735, false), 0) != 0) return -1;
  if (it.getObject(s.list1734, TextListReader(kList1734, false), 0) != 0) return -1;
  if (it.seekPresence(kFlag1646) == 0) s.flag1646 = true;
  if (it.seekPresence(kRunLevel) != 0) return 0;
  const QRLReaderListT<int, RunLevelAdder> levels(kRunLevel, true);
  if (it.getObject(s.runLevels.value(), levels, 0) != 0) return -1;
  s.runLevels.setIsSet(true);
  return 0;
}

int QRLService::Writer::operator()(QRLMessageIterator& it, const QRLService& s) const {
  it.putValue(s.name, kElemName);
  if (!s.description.empty()) it.putValueBase64(s.description, kElemDescription);
  if (s.state != kNoState) it.putValue(s.state, kState);
  if (!s.displayName.empty()) it.putValueBase64(s.displayName, kElemText1788);
  if (s.flag1426) it.putChild(kFlag1426);
  if (!s.text1192.empty()) it.putValue(s.text1192, kElemStatusCode);
  if (!s.text1728.empty()) it.putValue(s.text1728, kText1728);
  if (!s.text1729.empty()) it.putValue(s.text1729, kText1729);
  it.putObject(s.list1735, makeListWriter(TextWriter(), kList1735), 0);
  it.putObject(s.list1734, makeListWriter(TextWriter(), kList1734), 0);
  if (s.flag1646) it.putChild(kFlag1646);
  if (s.runLevels.isSet()) {
    const std::vector<int>& levels = s.runLevels.get();
    // Entries missing from a shortened vector are unlisted levels.
    for (int level = 0; level < kRunLevelCount && static_cast<std::size_t>(level) < levels.size();
         ++level) {
      if (levels[static_cast<std::size_t>(level)] == 0 || it.newChild(kRunLevel) != 0) continue;
      it.putValue(level, 0);
      it.seekUp();
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLSnapshot

QRLSnapshot::QRLSnapshot() : id(), type(), name(), description(), config() {}
QRLSnapshot::QRLSnapshot(const QRLSnapshot&) = default;
QRLSnapshot& QRLSnapshot::operator=(const QRLSnapshot&) = default;
QRLSnapshot::~QRLSnapshot() = default;

int QRLSnapshot::Reader::operator()(const QRLMessageIterator& it, QRLSnapshot& s) const {
  int failed = it.getObject(s.id, kElemId);
  failed |= it.getValue(s.type, kElemType);
  failed |= it.getValue(s.name, kElemName);
  it.getValueBase64(s.description, kElemDescription);
  // Read into a configuration of our own: the one held may be shared with
  // copies of the record, which must keep seeing what they saw.
  const boost::shared_ptr<QRLEnvConfig> fresh(s.config ? new QRLEnvConfig(*s.config)
                                                       : new QRLEnvConfig(nullptr, ENV_CONFIG));
  if (it.getObject(*fresh, kElemConfig1873) == 0) {
    s.config = fresh;
  } else {
    s.config.reset();
  }
  return failed != 0 ? -1 : 0;
}

int QRLSnapshot::Writer::operator()(QRLMessageIterator& it, const QRLSnapshot& s) const {
  it.putObject(s.id, kElemId);
  it.putValue(s.type, kElemType);
  it.putValue(s.name, kElemName);
  if (!s.description.empty()) it.putValueBase64(s.description, kElemDescription);
  if (s.config) it.putObject(*s.config, kElemConfig1873);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLServiceMBase::~QRLServiceMBase() = default;

// Out of line: the virtual table and type information live in this library.
QRLSnapshotMBase::~QRLSnapshotMBase() = default;

}  // namespace QRL
