#pragma once
// The last failure text of the calling thread.

#include <QRLCommon/QRLCommonExport.h>

#include <string>

namespace QRL {

// Replaces the calling thread's failure text. Never throws and keeps errno.
QRL_COMMON_EXPORT void setErrorMessage(const char* fmt, ...) noexcept
    __attribute__((format(printf, 1, 2)));

// The calling thread's failure text; empty when none was set.
QRL_COMMON_EXPORT std::string lastErrorMessage();

QRL_COMMON_EXPORT void clearErrorMessage() noexcept;

}  // namespace QRL
