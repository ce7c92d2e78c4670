// Paths on Windows. Inside the program a path is UTF-8 text in a
// std::string, so that it holds every name the system allows, whatever the
// ANSI code page can hold; the file calls get it as UTF-16 through the wide
// (W) functions, never through the ANSI ones nor std::filesystem's narrow
// interface. Text enters as UTF-8 at one place each: the command line
// (command_line.h), korvane.ini's File (settings), Qt's QString (the window).
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

inline std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                          nullptr);
    return text;
}

// The full path as the system resolves it against the current directory;
// empty when it can't.
inline std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) return {};
    std::vector<wchar_t> full(32768);
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return {};
    return std::wstring(full.data(), length);
}

// A name that Windows takes as a device wherever it stands (NUL, CON, COM1,
// also as "C:\x\nul.txt") or one in the device name space (\\.\pipe\...):
// its full path lies under \\.\ . Opening it could wait, or act on the
// device.
inline bool NamesADevice(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    return full.starts_with(L"\\\\.\\");
}

// The path for the wide file calls. One too long for the calls' MAX_PATH
// limit goes in the \\?\ form, which lifts it: the full path, since that
// form is not resolved against the current directory.
inline std::wstring ForFileCalls(const std::wstring& path) {
    // The longest path that needs no \\?\ : a folder for CreateDirectoryW
    // must leave room for an 8.3 name.
    constexpr std::size_t LongestPlainPath = MAX_PATH - 12;
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
    // A short relative path may be long once resolved, so the full one counts.
    const std::wstring full = FullPath(path);
    if (full.size() < LongestPlainPath || full.starts_with(L"\\\\.\\")) return path;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

inline std::wstring ForFileCalls(std::string_view utf8Path) { return ForFileCalls(WideFromUtf8(utf8Path)); }

// The process's current directory, as UTF-8; empty when it can't be read.
inline std::string CurrentDirectory() {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring directory(needed, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(needed, directory.data());
    if (length == 0 || length >= needed) return {};
    directory.resize(length);
    return Utf8FromWide(directory);
}

}  // namespace korvane
#endif
