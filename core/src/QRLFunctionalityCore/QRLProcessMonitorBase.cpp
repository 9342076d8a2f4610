#include <QRLFunctionalityCore/QRLProcessMonitorBase.h>

namespace QRL {

// Out of line: the virtual table and type information live in this library.
QRLProcessMonitorBase::~QRLProcessMonitorBase() = default;

}  // namespace QRL
