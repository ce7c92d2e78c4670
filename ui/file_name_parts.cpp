#include "ui/file_name_parts.h"

namespace korvane {

namespace {

#ifdef _WIN32
constexpr const char* Separators = "\\:";
constexpr char DirectorySeparator = '\\';
#else
constexpr const char* Separators = "/";
constexpr char DirectorySeparator = '/';
#endif

}  // namespace

std::string NamePart(const std::string& path) {
    const auto last = path.find_last_of(Separators);
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string InitialDirectory(const std::string& path) {
    const auto last = path.find_last_of(Separators);
    if (last == std::string::npos) return {};
    std::string directory = path.substr(0, last + 1);
    const std::size_t end = directory.size() - 1;
    if (directory[end] == DirectorySeparator && end > 0 && directory[end - 1] != ':') directory.pop_back();
    return directory;
}

}  // namespace korvane
