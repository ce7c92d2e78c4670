#include "readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvane::cli {

int ReadabilityError(const std::string& path) {
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) return errno;
    if (S_ISDIR(node.st_mode)) return EISDIR;
    if (!S_ISREG(node.st_mode)) return EINVAL;
    // O_NONBLOCK: should the name have become a FIFO meanwhile, this still
    // returns; the kind is checked again on what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    const bool regular = ::fstat(fd, &node) == 0 && S_ISREG(node.st_mode);
    ::close(fd);
    return regular ? 0 : EINVAL;
}

}  // namespace korvane::cli
