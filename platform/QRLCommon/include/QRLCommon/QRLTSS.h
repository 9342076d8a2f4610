#pragma once
// Thread-specific storage over pthread keys.

#include <QRLCommon/QRLCommonExport.h>

namespace QRL {

// Makes a key. The cleanup (may be null) runs at thread exit for each thread
// whose value is not null. 0 on success, -1 on failure.
QRL_COMMON_EXPORT int TSS_key_create(unsigned long* key, void (*cleanup)(void*));

// The calling thread's value; null when none is set or the key is unknown.
QRL_COMMON_EXPORT void* TSS_get(unsigned long key);

// Stores the calling thread's value; null clears it. 0, or -1.
QRL_COMMON_EXPORT int TSS_set(unsigned long key, void* value);

// Frees the key; runs no cleanups. 0, or -1.
QRL_COMMON_EXPORT int TSS_key_delete(unsigned long key);

}  // namespace QRL
