#include <QRLCommon/QRLLog.h>
#include <QRLFunctionalityCore/QRLPerfMonBase.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <cstring>
#include <string>

namespace QRL {

namespace {

constexpr char kModule[] = "QRLFunctionalityCore";
// The source name the agent's reports of this unit have always carried.
constexpr char kSource[] = "QRLPerfMonBase";
constexpr char kActualSetFunction[] = "QRL::QRLPerfMonActualValue::set";
constexpr char kHistoricalSetFunction[] = "QRL::QRLPerfMonHistoricalValue::set";

constexpr unsigned kStatCount = 14;  // statistics in a block
constexpr int kBlockSize = 128;      // bytes of a block on the wire
constexpr int kElemBlock = kElemId;  // the block's Base64 image

template <class Block>
void setStat(Block& block, unsigned index, double value, const char* function) {
  if (index >= kStatCount) {
    QRL::abort(kModule, kSource, __LINE__, function, function);
    return;
  }
  block.stats[index] = value;
}

template <class Block>
void initBlock(Block& block, const char* function) {
  std::memset(block.head, 0, sizeof block.head);
  for (unsigned i = 0; i < kStatCount; ++i) setStat(block, i, 0.0, function);
}

template <class Block>
int readBlock(const QRLMessageIterator& it, Block& block) {
  std::string bytes;
  it.getValueBase64(bytes, kElemBlock);
  if (bytes.size() != static_cast<std::size_t>(kBlockSize)) return -1;
  std::memcpy(&block, bytes.data(), kBlockSize);
  return 0;
}

template <class Block>
int writeBlock(QRLMessageIterator& it, const Block& block) {
  char bytes[kBlockSize];
  std::memcpy(bytes, &block, kBlockSize);
  it.putValueBase64(bytes, kBlockSize, kElemBlock);
  return 0;
}

template <class Table>
int writeTable(QRLMessageIterator& it, const Table& table) {
  // Without the container (the tree at its depth limit) the items would
  // land on the caller's node and the last seekUp would leave it too high.
  if (it.newChild(kElemData) != 0) return 0;
  for (typename Table::const_iterator i = table.begin(); i != table.end(); ++i) {
    if (it.newChild(kElemData) != 0) break;
    it.putObject(i->first, kElemEnvId);
    it.putObject(i->second, 0);
    it.seekUp();
  }
  it.seekUp();
  return 0;
}

template <class Table>
int readTable(const QRLMessageIterator& it, Table& table) {
  if (it.firstChild(kElemData) != 0) return 0;
  do {
    QRLEID id;
    it.getObject(id, kElemEnvId);
    it.getObject(table[id], 0);
  } while (it.nextSibling(kElemData) == 0);
  it.seekUp();
  return 0;
}

}  // namespace

QRLPerfMonActualValue::QRLPerfMonActualValue() { initBlock(*this, kActualSetFunction); }

void QRLPerfMonActualValue::set(unsigned index, double value) {
  setStat(*this, index, value, kActualSetFunction);
}

int QRLPerfMonActualValue::Reader::operator()(const QRLMessageIterator& it,
                                              QRLPerfMonActualValue& block) const {
  return readBlock(it, block);
}

int QRLPerfMonActualValue::Writer::operator()(QRLMessageIterator& it,
                                              const QRLPerfMonActualValue& block) const {
  return writeBlock(it, block);
}

QRLPerfMonHistoricalValue::QRLPerfMonHistoricalValue() { initBlock(*this, kHistoricalSetFunction); }

void QRLPerfMonHistoricalValue::set(unsigned index, double value) {
  setStat(*this, index, value, kHistoricalSetFunction);
}

int QRLPerfMonHistoricalValue::Reader::operator()(const QRLMessageIterator& it,
                                                  QRLPerfMonHistoricalValue& block) const {
  return readBlock(it, block);
}

int QRLPerfMonHistoricalValue::Writer::operator()(QRLMessageIterator& it,
                                                  const QRLPerfMonHistoricalValue& block) const {
  return writeBlock(it, block);
}

int QRLPerfMonActualValueTableReader::operator()(const QRLMessageIterator& it,
                                                 QRLPerfMonActualValueTable& table) const {
  return readTable(it, table);
}

int QRLPerfMonActualValueTableWriter::operator()(QRLMessageIterator& it,
                                                 const QRLPerfMonActualValueTable& table) const {
  return writeTable(it, table);
}

int QRLPerfMonHistoricalValueTableReader::operator()(const QRLMessageIterator& it,
                                                     QRLPerfMonHistoricalValueTable& table) const {
  return readTable(it, table);
}

int QRLPerfMonHistoricalValueTableWriter::operator()(
    QRLMessageIterator& it, const QRLPerfMonHistoricalValueTable& table) const {
  return writeTable(it, table);
}

// Out of line: the virtual table and type information live in this library.
QRLPerfMonBase::~QRLPerfMonBase() = default;

}  // namespace QRL
