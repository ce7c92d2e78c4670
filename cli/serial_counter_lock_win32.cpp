#include <windows.h>

#include "cli/serial_counter.h"
#include "common/windows_paths.h"

namespace korvane::cli {

// Windows replaces the counter file with ReplaceFileW, which an open handle
// on it would stop: the lock is on a file beside it, "<counter>.lock",
// which stays.
CounterFileLock::CounterFileLock(const std::string& counterPath) {
    const HANDLE file =
        CreateFileW(ForFileCalls(counterPath + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        error_ = "its lock file can't be opened";
        return;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        CloseHandle(file);
        error_ = "can't be locked";
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

CounterFileLock::~CounterFileLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // and the lock with it
}

}  // namespace korvane::cli
