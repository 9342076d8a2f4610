#include <QRLFunctionalityCore/QRLAlertMBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLAlertMBase::~QRLAlertMBase() = default;

}  // namespace QRL
