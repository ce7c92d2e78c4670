// Where korvane.exe's --version goes on Windows. The window's program has
// no console of its own (a GUI program gets none), so what it prints from a
// console reaches nothing: the text goes to the standard output where that
// is redirected to a file or a pipe, else to the console of the program that
// started it (cmd, PowerShell), attached to for that, else into a box.
// The calls are behind an interface, so a test can stand in for them.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>

#include "common/windows_paths.h"

namespace korvane {

class VersionCalls {
public:
    virtual ~VersionCalls() = default;
    // The UTF-8 text to the standard output when that is a file or a pipe;
    // false when there is none (the GUI program's usual case).
    virtual bool WriteToRedirection(std::string_view text) = 0;
    // The console of the program that started this one (or the one this
    // program was given already); false when there is none.
    virtual bool AttachParentConsole() = 0;
    virtual bool WriteToConsole(std::wstring_view text) = 0;
    virtual void ShowBox(std::wstring_view text) = 0;
};

enum class VersionShown { Redirection, ParentConsole, Box };

inline VersionShown ShowVersion(VersionCalls& calls, const std::string& line) {
    if (calls.WriteToRedirection(line + "\n")) return VersionShown::Redirection;
    if (calls.AttachParentConsole() && calls.WriteToConsole(WideFromUtf8(line + "\r\n")))
        return VersionShown::ParentConsole;
    calls.ShowBox(WideFromUtf8(line));
    return VersionShown::Box;
}

class SystemVersionCalls final : public VersionCalls {
public:
    ~SystemVersionCalls() override {
        if (attached_) ::FreeConsole();
    }
    bool WriteToRedirection(std::string_view text) override {
        const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
        const DWORD type = ::GetFileType(out);
        if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) return false;
        DWORD written = 0;
        return ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
               written == text.size();
    }
    bool AttachParentConsole() override {
        attached_ = ::AttachConsole(ATTACH_PARENT_PROCESS) != 0;
        // Refused to a program that has a console already (wine gives a
        // GUI program started from a console program that one).
        return attached_ || ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    // As UTF-16: the console's code page stays as it is.
    bool WriteToConsole(std::wstring_view text) override {
        const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const bool ok =
            ::WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
            written == text.size();
        ::CloseHandle(console);
        return ok;
    }
    void ShowBox(std::wstring_view text) override {
        ::MessageBoxW(nullptr, std::wstring(text).c_str(), L"Korvane", MB_OK | MB_ICONINFORMATION);
    }

private:
    bool attached_ = false;
};

}  // namespace korvane
#endif
