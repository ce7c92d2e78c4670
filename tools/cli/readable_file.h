// Whether the HEX file can be read, asked before the run resets the target,
// so that a file it could not read does not leave the target waiting in its
// bootloader.
#pragma once

#include <string>

namespace korvane::cli {

// 0 when path is a regular file that opens for reading; otherwise the errno
// that says why not. Nothing but a regular file is opened (a FIFO would block).
int ReadabilityError(const std::string& path);

}  // namespace korvane::cli
