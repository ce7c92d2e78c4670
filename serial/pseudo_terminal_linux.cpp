#include "serial/pseudo_terminal_linux.h"

#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace korvane {

bool IsPseudoTerminal(int fd) {
    struct stat node {};
    if (::fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode)) return false;
    const unsigned kind = major(node.st_rdev);
    // /dev/pts/N, and the old BSD /dev/ttyXY.
    return (kind >= UNIX98_PTY_SLAVE_MAJOR && kind < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) ||
           kind == PTY_SLAVE_MAJOR;
}

}  // namespace korvane
