#include <QRLFunctionalityCore/QRLResLogBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLResLogBase::~QRLResLogBase() = default;

}  // namespace QRL
