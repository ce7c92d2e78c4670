// File errors on POSIX hosts, told by the Windows code of the same situation.
#pragma once

#include <string>

namespace korvane {

// The Windows code for a POSIX failure on the file at path:
//   ENOENT                          2, or 3 when the folder holding it is missing
//   ENOTDIR ENAMETOOLONG ELOOP      3
//   EMFILE ENFILE                   4
//   EACCES EPERM EISDIR ENXIO ENODEV, and a path that is no regular file   5
//   EBUSY ETXTBSY EAGAIN            32, another program holds the file
//   EIO                             1117, a device error
//   ENOMEM 8, EBADF 6, EINVAL 87
// Any other errno keeps its own number; one that would read as 2 to 5 becomes
// 31, the general failure, so it can't pose as a named cause.
int FileErrorCode(int errnoValue, const std::string& path);

}  // namespace korvane
