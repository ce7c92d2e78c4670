#include <filesystem>

#include "tests/support/file_open_here.h"

namespace korvane::test {

// Every descriptor of the process is a link under /proc/self/fd.
bool FileOpenHere(const std::string& path) {
    const auto wanted = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == wanted) return true;
    }
    return false;
}

}  // namespace korvane::test
