#include <windows.h>

#include <string>

#include "cli/program_folder.h"
#include "common/windows_paths.h"

namespace korvane::cli {

// Through the wide call, as UTF-8 like every path inside the program: the
// ANSI code page can't hold every folder name (Ayşe in code page 1252).
std::string ProgramFolder() {
    // The longest path the system has is 32767 characters.
    for (std::wstring path(MAX_PATH, L'\0'); path.size() <= 32768; path.resize(path.size() * 2)) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length >= path.size()) continue;  // cut short
        path.resize(length);
        const std::size_t separator = path.find_last_of(L"\\/");
        return separator == std::wstring::npos ? std::string{} : Utf8FromWide(path.substr(0, separator));
    }
    return {};
}

}  // namespace korvane::cli
