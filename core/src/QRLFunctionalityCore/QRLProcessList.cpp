#include <QRLFunctionalityCore/QRLProcessList.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

namespace QRL {

namespace {

constexpr int kElemProcess = 1080;      // one row of a process table
constexpr int kElemPid = 1081;          // the process id of a row
constexpr int kElemColumn = 1083;       // one column name of a process table
constexpr int kElemCounter1035 = 1035;  // a counter of a process table
constexpr int kElemCounter1036 = 1036;  // a counter of a process table
constexpr int kElemCounter1037 = 1037;  // a counter of a process table
constexpr int kElemCounter1038 = 1038;  // a counter of a process table
constexpr int kElemCounter1039 = 1039;  // a counter of a process table
constexpr int kElemSecret1393 = 1393;   // a secret of the program credentials (never logged)
constexpr int kElemSecret1394 = 1394;   // a secret of the program credentials (never logged)
constexpr int kElemList1391 = 1391;     // an item of a program run's second list
constexpr int kElemCredentials = 1158;  // the credentials of a program run
constexpr int kElemStdio = 1395;        // standard input and output of a program run
constexpr int kElemOutput1396 = 1396;   // an output text; inside 1395 a flag of the same output
constexpr int kElemFlag2085 = 2085;     // a flag of standard input and output

typedef QRLReaderListT<int, QRLReaderListDataT<Base64Reader> > Base64ListReader;

struct CounterField {
  int QRLProcessList::*field;
  int id;
};
// In the order they are written and read.
constexpr CounterField kCounters[] = {
    {&QRLProcessList::counter1035, kElemCounter1035},
    {&QRLProcessList::counter1036, kElemCounter1036},
    {&QRLProcessList::counter1037, kElemCounter1037},
    {&QRLProcessList::counter1038, kElemCounter1038},
    {&QRLProcessList::counter1039, kElemCounter1039},
    {&QRLProcessList::counter1046, kElemCounter1046},
    {&QRLProcessList::counter1040, kElemNumber1040},
};

void putTexts(QRLMessageIterator& it, const std::vector<std::string>& items, int id) {
  makeListWriter(Base64Writer(), id)(it, items);
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLProcessInfo

int QRLProcessInfo::ReaderParamKey::operator()(const QRLMessageIterator&, std::string& name) const {
  if (names == nullptr || position >= names->size()) return -1;
  name = (*names)[position];
  return 0;
}

int QRLProcessInfo::WriterParamKey::operator()(QRLMessageIterator&, const std::string& name) const {
  if (names == nullptr || position >= names->size()) return -1;
  std::string& column = (*names)[position];
  if (defining) {
    column = name;
    return 0;
  }
  return column == name ? 0 : -1;
}

int QRLProcessInfo::Reader::operator()(const QRLMessageIterator& it, QRLProcessInfo& row) const {
  if (names == nullptr) return -1;
  it.getValue(row.pid, kElemPid);
  if (it.firstChild(kElemItem1082) != 0) return 0;
  std::size_t position = 0;
  do {
    std::string name;
    if (ReaderParamKey{names, position}(it, name) != 0) break;
    std::string value;
    if (Base64Reader()(it, value) != 0) break;
    row.params.insert(std::make_pair(name, value));
    ++position;
  } while (it.nextSibling(kElemItem1082) == 0);
  it.seekUp();
  return 0;
}

int QRLProcessInfo::Writer::operator()(QRLMessageIterator& it, const QRLProcessInfo& row) const {
  if (names == nullptr) return -1;
  // The first row with values names the columns; an empty row names none.
  const bool defining = names->empty();
  if (defining) {
    names->resize(row.params.size());
  } else if (names->size() != row.params.size()) {
    return -1;
  }
  it.putValue(row.pid, kElemPid);
  std::size_t position = 0;
  for (const auto& entry : row.params) {
    if (it.newChild(kElemItem1082) != 0) return -1;
    int result = WriterParamKey{names, position, defining}(it, entry.first);
    if (result == 0) result = Base64Writer()(it, entry.second);
    it.seekUp();
    if (result != 0) return -1;
    ++position;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLProcessList

int QRLProcessList::Reader::operator()(const QRLMessageIterator& it, QRLProcessList& list) const {
  std::vector<std::string> names;
  if (QRLReaderListT<int, QRLReaderListDataT<TextReader> >(kElemColumn, false)(it, names) != 0) {
    return -1;
  }
  for (const CounterField& c : kCounters) it.getValue(list.*c.field, c.id);
  // The row reader points at the names only for the length of this call.
  typedef QRLReaderListDataT<QRLProcessInfo::Reader> RowAdder;
  return QRLReaderListT<int, RowAdder>(RowAdder(QRLProcessInfo::Reader(&names)), kElemProcess,
                                       true)(it, list.processes) == 0
             ? 0
             : -1;
}

int QRLProcessList::Writer::operator()(QRLMessageIterator& it, const QRLProcessList& list) const {
  std::vector<std::string> names;
  if (makeListWriter(QRLProcessInfo::Writer(&names), kElemProcess)(it, list.processes) != 0) {
    return -1;
  }
  for (const std::string& name : names) {
    if (it.putValue(name, kElemColumn) != 0) return -1;
  }
  for (const CounterField& c : kCounters) it.putValue(list.*c.field, c.id);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLProgCredentials

int QRLProgCredentials::Reader::operator()(const QRLMessageIterator& it,
                                           QRLProgCredentials& c) const {
  if (it.getObject(c.userCredentials, 0) != 0) return -1;
  it.getValueBase64(c.text1393, kElemSecret1393);
  it.getValueBase64(c.text1394, kElemSecret1394);
  return 0;
}

int QRLProgCredentials::Writer::operator()(QRLMessageIterator& it,
                                           const QRLProgCredentials& c) const {
  it.putObject(c.userCredentials, 0);
  it.putValueBase64(c.text1393, kElemSecret1393);
  it.putValueBase64(c.text1394, kElemSecret1394);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLProcessMExecParams

int QRLProcessMExecParams::ReaderStdio::operator()(const QRLMessageIterator& it,
                                                   QRLProcessMExecParams& p) const {
  it.getValueBase64(p.input, kElemInput1054);
  p.flag1057 = it.seekPresence(kElemOutput1057) == 0;
  p.flag1396 = it.seekPresence(kElemOutput1396) == 0;
  p.flag2085 = it.seekPresence(kElemFlag2085) == 0;
  return 0;
}

int QRLProcessMExecParams::WriterStdio::operator()(QRLMessageIterator& it,
                                                   const QRLProcessMExecParams& p) const {
  it.putValueBase64(p.input, kElemInput1054);
  if (p.flag1057) it.putChild(kElemOutput1057);
  if (p.flag1396) it.putChild(kElemOutput1396);
  if (p.flag2085) it.putChild(kElemFlag2085);
  return 0;
}

int QRLProcessMExecParams::Reader::operator()(const QRLMessageIterator& it,
                                              QRLProcessMExecParams& p) const {
  if (Base64ListReader(kElemOption, false)(it, p.list1390) != 0) return -1;
  if (Base64ListReader(kElemList1391, false)(it, p.list1391) != 0) return -1;
  if (QRLReaderIDT<int, ReaderStdio>(ReaderStdio(), kElemStdio, false)(it, p) != 0) return -1;
  if (QRLReaderIDT<int, QRLProgCredentials::Reader>(QRLProgCredentials::Reader(), kElemCredentials,
                                                    false)(it, p.credentials) != 0) {
    return -1;
  }
  return 0;
}

int QRLProcessMExecParams::Writer::operator()(QRLMessageIterator& it,
                                              const QRLProcessMExecParams& p) const {
  putTexts(it, p.list1390, kElemOption);
  putTexts(it, p.list1391, kElemList1391);
  QRLWriterIDT<int, WriterStdio, int>(WriterStdio(), kElemStdio)(it, p);
  it.putObject(p.credentials, kElemCredentials);
  return 0;
}

// ---------------------------------------------------------------------------
// QRLProcessMExecOutput

int QRLProcessMExecOutput::Reader::operator()(const QRLMessageIterator& it,
                                              QRLProcessMExecOutput& out) const {
  if (it.getValue(out.result, kElemStatusCode) != 0) return -1;
  it.getValueBase64(out.output1057, kElemOutput1057);
  it.getValueBase64(out.output1396, kElemOutput1396);
  return 0;
}

int QRLProcessMExecOutput::Writer::operator()(QRLMessageIterator& it,
                                              const QRLProcessMExecOutput& out) const {
  it.putValue(out.result, kElemStatusCode);
  it.putValueBase64(out.output1057, kElemOutput1057);
  it.putValueBase64(out.output1396, kElemOutput1396);
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLProcessMBase::~QRLProcessMBase() = default;

}  // namespace QRL
