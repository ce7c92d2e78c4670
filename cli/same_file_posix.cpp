#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "cli/same_file.h"

namespace korvane::cli {

std::string FileKeyOf(const std::string& path) {
    // stat() looks at the file behind every link without opening it.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    // Nothing there yet: the place, with the links of the folders on the way
    // resolved and "." and ".." taken out.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return "name " + path;
    const std::filesystem::path place = std::filesystem::weakly_canonical(absolute, ec);
    return "name " + (ec ? absolute.lexically_normal() : place).string();
}

}  // namespace korvane::cli
