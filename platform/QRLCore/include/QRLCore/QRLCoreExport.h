#pragma once
// Symbols marked with this macro form the library's interface; everything
// else is hidden (the library builds with -fvisibility=hidden).
#define QRL_CORE_EXPORT __attribute__((visibility("default")))
