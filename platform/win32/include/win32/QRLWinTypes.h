#pragma once
// The few Windows type names that the security functions and the library
// entry point are written with, mapped to standard types.

#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef std::uint32_t DWORD;
typedef void* PSID;
typedef void* HLOCAL;
typedef void* HINSTANCE;
typedef void* LPVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The 48-bit identifier authority of a SID, most significant byte first.
struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
typedef SID_IDENTIFIER_AUTHORITY* PSID_IDENTIFIER_AUTHORITY;

// The kinds of well-known SID that IsWellKnownSid tells apart.
enum WELL_KNOWN_SID_TYPE { WinBuiltinAdministratorsSid = 26, WinAccountAdministratorSid = 38 };

// Reasons given to a library entry point.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
