#pragma once
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

namespace QRL {

// The library's version as "major.minor.patch".
QRLFC_EXPORT const char* functionalityCoreVersion();

}  // namespace QRL
