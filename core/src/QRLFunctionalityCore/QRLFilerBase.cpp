#include <QRLFunctionalityCore/QRLFilerBase.h>

namespace QRL {

const std::string QRLFilerBase::SESSION_DIR("$SESSION$");

// Out of line: the virtual table and type information live in this library.
QRLFilerBase::~QRLFilerBase() = default;

}  // namespace QRL
