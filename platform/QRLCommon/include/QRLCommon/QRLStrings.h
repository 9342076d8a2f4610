#pragma once
// Small text and process helpers.

#include <QRLCommon/QRLCommonExport.h>

#include <cstdint>
#include <string>

namespace QRL {

// Compares ignoring ASCII case (independent of the locale; other bytes
// compare as unsigned values). Negative when a sorts first, 0 when equal.
// n < 0 compares the whole texts, otherwise at most n characters. A null
// pointer counts as the empty text.
QRL_COMMON_EXPORT int compareNoCase(const std::string& a, const std::string& b, int n = -1);
QRL_COMMON_EXPORT int compareNoCase(const char* a, const char* b, int n = -1);
QRL_COMMON_EXPORT int compareNoCase(const std::string& a, const char* b, int n = -1);
QRL_COMMON_EXPORT int compareNoCase(const char* a, const std::string& b, int n = -1);

// Signed decimal, no leading zeros.
QRL_COMMON_EXPORT std::string intToStr(int value);
QRL_COMMON_EXPORT std::string longlongToStr(std::int64_t value);

// The value of decimal text, as strtoul in base 10 reads it; text without
// digits gives 0.
QRL_COMMON_EXPORT unsigned long strToUlong(const std::string& text);

// An ASCII lower-cased copy; other bytes are kept.
QRL_COMMON_EXPORT std::string toLower(const std::string& text);

// The process debug level: log records with a level at or below it reach
// the default sink (standard error). Errors (level 1) show by default.
extern QRL_COMMON_EXPORT int debug_level;

// Non-zero makes environment order use sort keys. Default 0.
extern QRL_COMMON_EXPORT int sort_order_by_veid;

// The process title: the program's short name.
QRL_COMMON_EXPORT const char* getproctitle();

// Gives up the processor.
QRL_COMMON_EXPORT void schedYield();

// Removes a file. 0, or -1 with errno set.
QRL_COMMON_EXPORT int removeFile(const std::string& path);

}  // namespace QRL
