#include <QRLCharClasses.h>
#include <QRLFunctionalityCore/QRLRowSet.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <cstddef>
#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kSortField = 1741;    // what a page is sorted by
constexpr int kEncodingBase64 = 1;  // QRLStringTree text travels as Base64

typedef QRLStringTree<1026, 0> Heading;
typedef QRLStringTree<1018, 1> Cell;

template <int ValueId, int Encoding>
int getText(const QRLMessageIterator& it, std::string& text) {
  return Encoding == kEncodingBase64 ? it.getValueBase64(text, ValueId)
                                     : it.getValue(text, ValueId);
}

template <int ValueId, int Encoding>
int putText(QRLMessageIterator& it, const std::string& text) {
  return Encoding == kEncodingBase64 ? it.putValueBase64(text, ValueId)
                                     : it.putValue(text, ValueId);
}

// depth is the number of levels below the node the caller started from;
// the recursion never goes below kMaxDepth.
template <int ValueId, int Encoding>
int readTree(const QRLMessageIterator& it, QRLStringTree<ValueId, Encoding>& tree, int depth) {
  if (getText<ValueId, Encoding>(it, tree.value) == 0) return 0;
  tree.value.clear();
  if (it.firstChild(kElemItem1082) != 0) return 0;
  int result = 0;
  do {
    if (depth >= QRLStringTree<ValueId, Encoding>::kMaxDepth) {
      result = -1;
      break;
    }
    tree.children.emplace_back();
    if (readTree(it, tree.children.back(), depth + 1) != 0) {
      tree.children.pop_back();
      result = -1;
    }
  } while (result == 0 && it.nextSibling(kElemItem1082) == 0);
  it.seekUp();
  return result;
}

template <int ValueId, int Encoding>
int writeTree(QRLMessageIterator& it, const QRLStringTree<ValueId, Encoding>& tree, int depth) {
  if (!tree.value.empty()) return putText<ValueId, Encoding>(it, tree.value) == 0 ? 0 : -1;
  for (std::size_t i = 0; i < tree.children.size(); ++i) {
    if (depth >= QRLStringTree<ValueId, Encoding>::kMaxDepth) return -1;
    // Without the child the grandchildren would land here and the seekUp
    // would leave the caller one level too high.
    if (it.newChild(kElemItem1082) != 0) return -1;
    const int result = writeTree(it, tree.children[i], depth + 1);
    it.seekUp();
    if (result != 0) return -1;
  }
  return 0;
}

// One item kElemItem1082 per entry of trees, each written by the tree's Writer.
template <class Tree>
int writeItems(QRLMessageIterator& it, const std::vector<Tree>& trees) {
  for (std::size_t i = 0; i < trees.size(); ++i) {
    if (it.newChild(kElemItem1082) != 0) return -1;
    const int result = typename Tree::Writer()(it, trees[i]);
    it.seekUp();
    if (result != 0) return -1;
  }
  return 0;
}

int readNumber(const QRLMessageIterator& it, int id) {
  int v = 0;
  return it.getValue(v, id) == 0 ? v : QRLRowSet::kNoNumber;
}

int putNumber(QRLMessageIterator& it, int value, int id) {
  return value == QRLRowSet::kNoNumber ? 0 : it.putValue(value, id);
}

bool equalsNoCase(const std::string& s, std::size_t begin, std::size_t end, const char* word) {
  std::size_t i = begin;
  for (; i < end && *word != '\0'; ++i, ++word) {
    const char c = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != *word) return false;
  }
  return i == end && *word == '\0';
}

// "0" or "false" (any case), blanks around ignored.
bool isExplicitFalse(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && detail::isBlankOrNewline(text[begin])) ++begin;
  while (end > begin && detail::isBlankOrNewline(text[end - 1])) --end;
  return equalsNoCase(text, begin, end, "0") || equalsNoCase(text, begin, end, "false");
}

}  // namespace

// ---------------------------------------------------------------------------
// QRLStringTree

template <int ValueId, int Encoding>
int QRLStringTree<ValueId, Encoding>::Reader::operator()(const QRLMessageIterator& it,
                                                         QRLStringTree& tree) const {
  return readTree(it, tree, 0);
}

template <int ValueId, int Encoding>
int QRLStringTree<ValueId, Encoding>::Writer::operator()(QRLMessageIterator& it,
                                                         const QRLStringTree& tree) const {
  return writeTree(it, tree, 0);
}

template struct QRLStringTree<1026, 0>;
template struct QRLStringTree<1018, 1>;

// ---------------------------------------------------------------------------
// QRLRowSet

int QRLRowSet::Reader::operator()(const QRLMessageIterator& it, QRLRowSet& rowSet) const {
  typedef QRLReaderListT<int, QRLReaderListDataT<Heading::Reader> > Columns;
  typedef QRLReaderListT<int, QRLReaderListDataT<Cell::Reader> > Cells;
  typedef QRLReaderListT<int, QRLReaderListDataT<Cells> > Rows;

  if (Columns(kElemItem1082, true)(it, rowSet.columns) != 0) return -1;
  // A failed row is already removed; the rows before it stay.
  Rows(QRLReaderListDataT<Cells>(Cells(kElemItem1082, true)), kElemRow, false)(it, rowSet.rows);
  rowSet.number1259 = readNumber(it, kElemCount);
  rowSet.number1040 = readNumber(it, kElemNumber1040);
  return 0;
}

int QRLRowSet::Writer::operator()(QRLMessageIterator& it, const QRLRowSet& rowSet) const {
  if (writeItems(it, rowSet.columns) != 0) return -1;
  for (std::size_t i = 0; i < rowSet.rows.size(); ++i) {
    if (it.newChild(kElemRow) != 0) return -1;
    const int result = writeItems(it, rowSet.rows[i]);
    it.seekUp();
    if (result != 0) return -1;
  }
  if (putNumber(it, rowSet.number1259, kElemCount) != 0) return -1;
  if (putNumber(it, rowSet.number1040, kElemNumber1040) != 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// QRLPagerSortCondition

int QRLPagerSortCondition::Reader::operator()(const QRLMessageIterator& it,
                                              QRLPagerSortCondition& condition) const {
  if (it.getValue(condition.field, kSortField) != 0) return -1;
  // A true flag is written as an empty element; what a boolean read makes
  // of an empty element differs between message libraries, so the flag is
  // taken from the element's presence and its text.
  if (it.seek(kElemFlag1378) == 0) {
    std::string text;
    if (it.getValue(text, 0) != 0) text.clear();
    it.seekUp();
    condition.flag1378 = !isExplicitFalse(text);
  }
  return 0;
}

int QRLPagerSortCondition::Writer::operator()(QRLMessageIterator& it,
                                              const QRLPagerSortCondition& condition) const {
  if (it.putValue(condition.field, kSortField) != 0) return -1;
  if (condition.flag1378) {
    if (it.newChild(kElemFlag1378) != 0) return -1;
    it.seekUp();
  }
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLPagerBase::~QRLPagerBase() = default;

}  // namespace QRL
