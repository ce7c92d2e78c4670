#include "serial/windows_error_text.h"

#include <windows.h>

#include "common/windows_paths.h"

namespace korvane {

// Through the wide call, into UTF-8 like every text of the program: the
// ANSI call gives the system's words in the ANSI code page (1254 on a
// Turkish Windows), which a UTF-8 reader shows garbled.
std::string WindowsErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length != 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    const std::string words = Utf8FromWide(wide);
    const std::string number = "error " + std::to_string(code);
    return words.empty() ? number : words + " (" + number + ")";
}

}  // namespace korvane
