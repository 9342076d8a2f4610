#pragma once
// The open of a path inside a client's upload folder, shared by openU and
// the instance folders that know the folders' layout. Internal to the
// common library.

#include <sys/types.h>

namespace QRL {
namespace detail {

// When path names something below instanceRoot() + "/clients/" (split at
// "/", empty and "." names dropped) that is an upload folder of a client or
// lies inside one, opens it with the POSIX flags and mode beneath that
// folder, through no symbolic link, and returns true with fd the descriptor
// or -1 with errno (ELOOP for a link, EXDEV for a ".." below "clients").
// Any other path returns false and touches nothing.
bool openInsideUploads(const char* path, int flags, mode_t mode, int& fd);

}  // namespace detail
}  // namespace QRL
