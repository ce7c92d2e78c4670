#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "boot/port_problem_posix.h"
#include "cli/port_access.h"

namespace korvane::cli {

std::string AccessNote(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return "ok";
    }
    const int error = errno;
    return PortProblemWords(path, ProblemOfOpenError(error), error);
}

// A [Ports] entry may name any path, present or not.
bool DeviceThere(const std::string& device, const std::vector<std::string>&) {
    std::error_code ec;
    return std::filesystem::exists(device, ec);
}

}  // namespace korvane::cli
