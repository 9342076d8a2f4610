#include <QRLFunctionalityCore/QRLDirMBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLDirMBase::~QRLDirMBase() = default;

}  // namespace QRL
