#include <QRLFunctionalityCore/QRLFunctionalityCore.h>

namespace QRL {

const char* functionalityCoreVersion() { return QRLFC_VERSION; }

}  // namespace QRL
