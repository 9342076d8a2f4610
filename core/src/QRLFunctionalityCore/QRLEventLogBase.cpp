#include <QRLFunctionalityCore/QRLEventLogBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLEventLogBase::~QRLEventLogBase() = default;

}  // namespace QRL
