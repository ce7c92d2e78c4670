#include <windows.h>

#include <string>

#include "cli/program_folder.h"

namespace korvane::cli {

// In the ANSI code page, as the settings file and the HEX file name are.
std::string ProgramFolder() {
    std::string path(MAX_PATH * 4, '\0');
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string{} : path.substr(0, separator);
}

}  // namespace korvane::cli
