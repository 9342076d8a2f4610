#pragma once
// Security identifiers (SIDs) in the binary Windows layout:
//   byte 0      revision (1)
//   byte 1      sub-authority count n (at most 15)
//   bytes 2..7  identifier authority, 48-bit big-endian
//   then        n sub-authorities, 32-bit little-endian
// 8 + 4n bytes in all. The text form is "S-1-<authority>-<s1>-...-<sn>".

#include <win32/QRLWin32Export.h>
#include <win32/QRLWinTypes.h>

extern "C++" {

// Non-zero when the revision is 1 and n <= 15. Reads only bytes 0 and 1.
QRL_WIN32_EXPORT BOOL IsValidSid(PSID sid);

// 8 + 4n for a valid SID; 0 for an invalid one.
QRL_WIN32_EXPORT DWORD GetLengthSid(PSID sid);

// Parses the text form: 'S' or 's', revision 1, the authority in decimal
// (below 2^32) or as "0x" and 1 to 12 hexadecimal digits, then 0 to 15
// decimal sub-authorities below 2^32; nothing else. The SID is released
// with LocalFree. FALSE on failure, and then *out is untouched.
QRL_WIN32_EXPORT BOOL ConvertStringSidToSidA(LPCSTR text, PSID* out);

// The text form: the authority in decimal when below 2^32, else "0x" and 12
// upper-case hexadecimal digits; sub-authorities in decimal. Released with
// LocalFree. FALSE for an invalid SID, and then *out is untouched.
QRL_WIN32_EXPORT BOOL ConvertSidToStringSidA(PSID sid, LPSTR* out);

// Compares the text forms of two SIDs as strcmp would, without rendering
// more of them than it takes to find the first difference. A null or
// invalid SID compares as the empty text. Negative, 0 or positive.
QRL_WIN32_EXPORT int QRLCompareSidText(PSID a, PSID b);

// A SID with the given authority and the first count (at most 8) of the
// sub-authorities. Released with FreeSid. FALSE when count > 8.
QRL_WIN32_EXPORT BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count,
                                               DWORD s0, DWORD s1, DWORD s2, DWORD s3, DWORD s4,
                                               DWORD s5, DWORD s6, DWORD s7, PSID* out);

// Release; both return null.
QRL_WIN32_EXPORT void* FreeSid(PSID sid);
QRL_WIN32_EXPORT HLOCAL LocalFree(HLOCAL mem);

// WinBuiltinAdministratorsSid: exactly S-1-5-32-544.
// WinAccountAdministratorSid: S-1-5-21-x-y-z-500.
// FALSE for any other kind and for an invalid SID.
QRL_WIN32_EXPORT BOOL IsWellKnownSid(PSID sid, WELL_KNOWN_SID_TYPE type);

}  // extern "C++"
