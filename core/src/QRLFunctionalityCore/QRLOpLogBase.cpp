#include <QRLFunctionalityCore/QRLOpLogBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLOpLogBase::~QRLOpLogBase() = default;

}  // namespace QRL
