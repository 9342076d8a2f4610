#include <QRLFunctionalityCore/QRLUserProfileBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLUserProfileBase::~QRLUserProfileBase() = default;

}  // namespace QRL
