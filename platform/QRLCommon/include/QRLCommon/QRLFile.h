#pragma once
// Opening files by the agent's path text, with the open flags of the
// agent's Windows runtime.

#include <QRLCommon/QRLCommonExport.h>

namespace QRL {

// The open flags keep their Windows runtime values (_O_BINARY and so on),
// so the agent's flag combinations mean the same on every platform; openU
// translates them.
inline constexpr int QRL_O_RDONLY = 0x0000;  // _O_RDONLY
inline constexpr int QRL_O_WRONLY = 0x0001;  // _O_WRONLY
inline constexpr int QRL_O_APPEND = 0x0008;  // _O_APPEND
inline constexpr int QRL_O_CREAT = 0x0100;   // _O_CREAT
inline constexpr int QRL_O_TRUNC = 0x0200;   // _O_TRUNC
inline constexpr int QRL_O_EXCL = 0x0400;    // _O_EXCL
inline constexpr int QRL_O_BINARY = 0x8000;  // _O_BINARY: no text translation

// Opens path (UTF-8 text, used as it is) with the QRL_O_* flags above and
// the permission mode of a created file: only its permission bits (0777)
// count, and the umask applies. The descriptor
// is never inherited by child processes. Returns the descriptor, or -1 with
// errno set; EINVAL for a null path, for a flag bit not listed above, and
// for QRL_O_TRUNC without QRL_O_WRONLY (which would empty a file opened for
// reading).
//
// A path inside a client's upload folder (instanceRoot() + "/clients/" +
// id + "/uploads/...", see QRLInstanceFolders; recognised by that prefix,
// with "//" and "/./" allowed) is opened beneath the folder and never
// through a symbolic link: the folders below the root down to the upload
// folder are opened with O_NOFOLLOW, the rest with openat2 and
// RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS (name by
// name with O_NOFOLLOW where the kernel lacks openat2). A link on the way,
// the upload folder or a folder above it swapped for a link included, fails
// with ELOOP, a ".." anywhere below "clients" with EXDEV; such a refused
// open creates nothing.
// An existing link where a new file is to be made (QRL_O_EXCL) fails with
// EEXIST, as any existing name does. The folders are not made here (see
// QRLInstanceFolders::client::uploads); a missing one gives ENOENT. Session
// paths (the "$SESSION$" paths of the file service) must be opened through
// this function, not through open(2) or a stream, which would follow a
// link that the client made. Thread-safe.
QRL_COMMON_EXPORT int openU(const char* path, int flags, int mode);

}  // namespace QRL
