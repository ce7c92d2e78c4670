#include <windows.h>

#include "tests/support/file_open_here.h"

namespace korvane::test {

// An open handle anywhere refuses a second open that shares nothing.
bool FileOpenHere(const std::string& path) {
    const HANDLE h =
        ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace korvane::test
