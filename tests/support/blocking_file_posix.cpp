#include <sys/stat.h>

#include <stdexcept>

#include "tests/support/blocking_file.h"

namespace korvane::test {

std::string MakeBlockingFile(const std::filesystem::path& dir) {
    const std::string path = (dir / "pipe.hex").string();
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    return path;
}

}  // namespace korvane::test
