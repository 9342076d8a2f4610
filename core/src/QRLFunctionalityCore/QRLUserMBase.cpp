#include <QRLFunctionalityCore/QRLUserMBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLUserMBase::~QRLUserMBase() = default;

}  // namespace QRL
