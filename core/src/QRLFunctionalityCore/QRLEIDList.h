#pragma once
// The order of environment ids that every set of them in the library uses,
// and the sets built on it.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>

#include <set>

namespace QRL {

class QRLMessageIterator;

// Orders environment ids: by the sort keys the environment types give their
// environments when the common library's sort_order_by_veid is set (the
// environments are looked up in the shared environment cache), else by
// identifier. An id the cache does not hold sorts after every cached one,
// by identifier among its like; so does an id that could not be looked up
// (no cache, or its lock not taken within its bound), so a set built while
// the cache could not be read is ordered by that rule, and its order may
// differ from a set built from the same ids later. Stateless; the call
// operator is defined with the environment cache, which it reads: both ids
// are looked up under one hold of the lock, so a call waits one lock bound
// at most.
struct QRLFC_EXPORT QRLEnvIDComparator {
  // True when a sorts before b.
  bool operator()(const QRLEID& a, const QRLEID& b) const;
};

// A set of environment ids in that order, with its message form: one
// child 1866 per id, in set order.
class QRLFC_EXPORT QRLEIDList : public std::set<QRLEID, QRLEnvIDComparator> {
 public:
  // Every child 1866 of the current node, inserted (duplicates collapse);
  // none: 0 and the list unchanged. -1 at an unreadable item, the items
  // read before it kept.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEIDList& list) const;
  };
  // 0, or 1 at the first item that cannot be written (the rest are not).
  struct QRLFC_EXPORT Writer {
    int operator()(QRLMessageIterator& it, const QRLEIDList& list) const;
  };
};

}  // namespace QRL
