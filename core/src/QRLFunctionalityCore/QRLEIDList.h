#pragma once
// The order of environment ids that every set of them in the library uses,
// and the sets built on it.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>

#include <set>

namespace QRL {

// Orders environment ids: by the sort keys the environment types give their
// environments when the common library's sort_order_by_veid is set (the
// environments are looked up in the shared environment cache), else by
// identifier. Stateless; the call operator is defined with the environment
// cache, which it reads.
struct QRLFC_EXPORT QRLEnvIDComparator {
  // True when a sorts before b.
  bool operator()(const QRLEID& a, const QRLEID& b) const;
};

}  // namespace QRL
