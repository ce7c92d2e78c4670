// What a program is given at its start, as the program holds text: the
// command-line arguments and the working folder. On POSIX hosts the bytes
// given; on Windows the wide command line split as the system splits it
// (CommandLineToArgvW) and the wide working folder, turned into UTF-8
// (windows_paths.h), so that a name outside the ANSI code page arrives
// whole. Needs shell32 on Windows.
#pragma once

#include <string>
#include <vector>

#ifndef _WIN32
#include <filesystem>
#include <system_error>
#endif

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "common/windows_paths.h"
#endif

namespace korvane {

// The arguments after the program's name.
inline std::vector<std::string> CommandLineArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
        ::LocalFree(wide);
        return arguments;
    }
#endif
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

// The working folder; empty when it can't be read.
inline std::string WorkingDirectory() {
#ifdef _WIN32
    return CurrentDirectory();
#else
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
#endif
}

}  // namespace korvane
