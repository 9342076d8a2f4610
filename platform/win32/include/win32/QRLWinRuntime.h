#pragma once
// The time and file-descriptor functions of the agent's Windows runtime,
// with the runtime's behaviour, on POSIX. They carry names of our own; the
// Windows name each one stands for:
//
//   win_time64         _time64          win_lseeki64   _lseeki64
//   win_localtime64    _localtime64     win_fstat64    _fstat64
//   win_localtime64_s  _localtime64_s   win_stat64     struct _stat64
//   win_mktime64       _mktime64        win_read       _read
//   win_difftime64     _difftime64      win_write      _write
//   win_tzset          _tzset           win_close      _close
//
// Times are seconds since 1970-01-01 00:00:00 UTC (__int64 is
// std::int64_t). The open flags live with openU in <QRLCommon/QRLFile.h>.

#include <win32/QRLWin32Export.h>

#include <cstdint>
#include <ctime>

// The latest time the runtime's 64-bit time functions handle:
// 3000-12-31 23:59:59 UTC.
inline constexpr std::int64_t WIN_MAX_TIME64 = 32535215999LL;

// The current time; also stored through t when t is not null.
QRL_WIN32_EXPORT std::int64_t win_time64(std::int64_t* t);

// Reads the time zone from TZ (the machine's zone when TZ is unset).
QRL_WIN32_EXPORT void win_tzset();

// The local calendar time of *t in a buffer of the calling thread, valid
// until that thread's next call. Reads TZ on every call. Null (errno
// EINVAL) when t is null, *t < 0 or *t > WIN_MAX_TIME64.
QRL_WIN32_EXPORT struct tm* win_localtime64(const std::int64_t* t);

// The local calendar time of *t in *out, in the zone as last read (by
// win_tzset, win_localtime64 or win_mktime64; read once on first use): it
// does not read TZ itself, so a caller that converts many times reads the
// zone once. 0; EINVAL when out or t is null or *t lies outside
// [0, WIN_MAX_TIME64], with every field of a non-null *out set to -1, as
// the runtime does.
QRL_WIN32_EXPORT int win_localtime64_s(struct tm* out, const std::int64_t* t);

// mktime (which reads TZ): reads the local calendar time *tm (out-of-range fields roll over,
// tm_isdst 0 means standard time, 1 daylight-saving time, negative lets the
// zone decide), normalises *tm and fills tm_wday and tm_yday. Returns -1 and
// leaves *tm unchanged when tm is null or the time lies outside
// [0, WIN_MAX_TIME64].
QRL_WIN32_EXPORT std::int64_t win_mktime64(struct tm* tm);

// a - b in seconds.
QRL_WIN32_EXPORT double win_difftime64(std::int64_t a, std::int64_t b);

// What win_fstat64 reports of a file.
struct win_stat64 {
  unsigned int st_mode;     // kind and permission bits, as the platform has them
  std::int64_t st_size;     // bytes
  std::int64_t st_mtime64;  // last modification (st_mtime of _stat64)
};

// Thin wrappers over lseek, fstat, read, write and close: -1 on failure
// with errno as the system set it. origin is 0 (start), 1 (current
// position) or 2 (end), as SEEK_SET, SEEK_CUR and SEEK_END.
QRL_WIN32_EXPORT std::int64_t win_lseeki64(int fd, std::int64_t offset, int origin);
// EINVAL for a null st.
QRL_WIN32_EXPORT int win_fstat64(int fd, struct win_stat64* st);
// Counts above INT_MAX give EINVAL, as in the runtime. An interrupted call
// is resumed rather than reported.
QRL_WIN32_EXPORT int win_read(int fd, void* buffer, unsigned int count);
// Writes all count bytes unless an error stops it; then it returns the
// bytes written before the error (errno tells why), or -1 when there were
// none.
QRL_WIN32_EXPORT int win_write(int fd, const void* buffer, unsigned int count);
QRL_WIN32_EXPORT int win_close(int fd);
