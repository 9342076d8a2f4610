#include <QRLFunctionalityCore/QRLSecurityMBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLSecurityMBase::~QRLSecurityMBase() = default;

}  // namespace QRL
