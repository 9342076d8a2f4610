#pragma once
// Paged tabular results: a row set of column headings and rows of cells,
// each heading or cell a tree of texts, and the condition a page is sorted by.
// The pager service QRLPagerBase comes last.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <string>
#include <vector>

namespace QRL {

// A node that is either a leaf holding one text, at element ValueId, or an
// inner node whose children are the items 1082 of its element. Encoding 0
// carries the text as a plain string, 1 as Base64. Instances:
// QRLStringTree<1026, 0> for column headings, QRLStringTree<1018, 1> for
// cells; no other instance is built into the library.
//
// Nesting is bounded: a node more than kMaxDepth levels below the node a
// Reader or Writer was called on is refused, so hostile input cannot run
// the stack out.
template <int ValueId, int Encoding>
struct QRLStringTree {
  static constexpr int kMaxDepth = 100;  // levels of children below the first node

  std::string value;
  std::vector<QRLStringTree> children;

  // A readable text makes the node a leaf (children left as they were);
  // otherwise the value becomes "" and the items 1082 are appended as
  // children, none being no failure. -1 when a child cannot be read or lies
  // too deep: that child is not kept, those before it are.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLStringTree& tree) const;
  };
  // A non-empty value is written alone (children not written); otherwise
  // one child 1082 per child, in order. -1 at the first failed put or for
  // a child nested too deep; what was written before stays.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLStringTree& tree) const;
  };
};

extern template struct QRLFC_EXPORT QRLStringTree<1026, 0>;
extern template struct QRLFC_EXPORT QRLStringTree<1018, 1>;

// A page of a table: column headings at items 1082, rows at items 1739
// each holding its cells at items 1082, then two numbers (1259, 1040) for
// which kNoNumber means that none is held.
struct QRLFC_EXPORT QRLRowSet {
  static constexpr int kNoNumber = 2147483647;  // the field holds no number

  std::vector<QRLStringTree<1026, 0> > columns;
  std::vector<std::vector<QRLStringTree<1018, 1> > > rows;
  int number1259 = kNoNumber;
  int number1040 = kNoNumber;

  // -1 when the node has no column or a column cannot be read. Columns and
  // rows are appended to those held. A row without cells, or with a cell
  // that cannot be read, is dropped and ends the rows quietly. A missing or
  // unreadable number becomes kNoNumber.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRowSet& rowSet) const;
  };
  // Writes every column and row, then each number unless kNoNumber.
  // Children already under the node stay. -1 at the first failed put or
  // heading or cell nested too deep; what was written before stays.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLRowSet& rowSet) const;
  };
};

// What a page is sorted by. `field` names a column: the pager
// implementations map it to a whitelist of known columns and never splice
// it into a query text. flag1378 travels as an empty element 1378 when true.
struct QRLFC_EXPORT QRLPagerSortCondition {
  std::string field;
  bool flag1378 = false;

  // -1 without element 1741. A present 1378 makes the flag true unless its
  // value is an explicit false ("0" or "false"); an absent one leaves the
  // flag as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPagerSortCondition& condition) const;
  };
  // Writes 1741, then an empty 1378 when the flag is true; -1 when a put
  // fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPagerSortCondition& condition) const;
  };
};

// The pager: one page of a tabular result. Implemented by the modules that
// answer with row sets.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLPagerBase : public QRLFunctional {
 public:
  QRLPagerBase() = default;
  QRLPagerBase(const QRLPagerBase&) = default;
  QRLPagerBase& operator=(const QRLPagerBase&) = default;
  virtual ~QRLPagerBase();

  // The rows first to first + count - 1 of the result named by source,
  // sorted by the conditions in their order; page receives them with the
  // column headings.
  virtual int getPage(const std::string& source, int first, int count,
                      const std::vector<QRLPagerSortCondition>& sortBy, QRLRowSet& page) = 0;
};

}  // namespace QRL
