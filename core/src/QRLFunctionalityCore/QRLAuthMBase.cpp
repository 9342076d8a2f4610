#include <QRLFunctionalityCore/QRLAuthMBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLAuthMBase::~QRLAuthMBase() = default;

}  // namespace QRL
