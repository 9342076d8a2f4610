#include <QRLFunctionalityCore/QRLFunctional.h>

namespace QRL {

// Out of line, so that the virtual table and type information of the
// interfaces live in this library alone.
QRLFunctional::~QRLFunctional() = default;

}  // namespace QRL
