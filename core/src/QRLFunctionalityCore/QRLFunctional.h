#pragma once
// The root of the agent's service interfaces. Each functional area of the
// agent (directory, authentication, users, sessions, ...) has one abstract
// interface deriving from it; other modules implement them and pass this
// library's records through their operations. Nothing in the library calls
// them.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

namespace QRL {

// No data. Copying and assigning copy nothing: an interface object carries
// no state of its own, so assigning one implementation to another through
// an interface reference leaves both as they were.
class QRLFC_EXPORT QRLFunctional {
 public:
  QRLFunctional() noexcept {}
  QRLFunctional(const QRLFunctional&) noexcept {}
  QRLFunctional& operator=(const QRLFunctional&) noexcept { return *this; }

 protected:
  // Protected: an implementation is deleted through its own interface,
  // never through this root, which knows nothing of what it owns.
  virtual ~QRLFunctional();
};

}  // namespace QRL
