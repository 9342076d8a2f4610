#pragma once
// Single integer options of the agent's global configuration file (the
// path that getConfigurationFile gives), read anew on every call.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

namespace QRL {

// Reads the integer at path, a "/"-separated path of element names from the
// root of the file's message, such as "/data/system/configuration/
// sorting_order". 0 on success, when *value receives it; 1 when the file
// cannot be read or parsed, the path is missing or its value is not an
// integer; -1 when path or value is null or no cursor can be taken. *value
// is left as it was on every failure. Each failure is logged at level 1
// with the function name and the path or the file's path, never a value.
// Thread-safe: only call-local objects are used.
QRLFC_EXPORT int oh_read_global_config_option(const char* path, int* value);

// The same read, then a range test: inclusive, minimum <= v <= maximum;
// otherwise minimum < v < maximum. *value is set only for a value inside
// the range; one outside is logged at level 1 with the range text ("0..1")
// and still gives 0. The result is the read's; -1, with nothing read, when
// any pointer is null.
QRLFC_EXPORT int oh_get_global_config_option(const char* path, int* value, const int* minimum,
                                             const int* maximum, bool inclusive);

}  // namespace QRL
