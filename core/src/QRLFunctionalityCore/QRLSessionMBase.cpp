#include <QRLFunctionalityCore/QRLSessionMBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLSessionMBase::~QRLSessionMBase() = default;

}  // namespace QRL
