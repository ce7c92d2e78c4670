#include <windows.h>

#include <vector>

#include "common/windows_paths.h"
#include "production/serial_counter.h"

namespace korvane::production {

namespace {

struct CounterName {
    bool refused = false;
    bool otherNames = false;  // a second hard link
    std::string path;         // behind its reparse points, or as given while there is no file
};

// The counter's own path and its count of names, when there is a file.
CounterName NameOf(const std::string& counterPath) {
    CounterName name;
    name.path = counterPath;
    const HANDLE file =
        CreateFileW(ForFileCalls(counterPath).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Nothing there: the file is made under the name given. Anything
        // else the counter's own opener refuses with its reason.
        return name;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        name.refused = true;
        return name;
    }
    name.otherNames = info.nNumberOfLinks > 1;
    std::vector<wchar_t> final(32768);
    const DWORD length =
        GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length > 0 && length < final.size()) {
        std::wstring path(final.data(), length);
        if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
            path = L"\\\\" + path.substr(8);
        else if (path.rfind(L"\\\\?\\", 0) == 0)
            path = path.substr(4);
        name.path = Utf8FromWide(path);
    }
    return name;
}

}  // namespace

// Windows replaces the counter file with ReplaceFileW, which an open handle
// on it would stop: the lock is on a file beside it, "<counter>.lock",
// which stays. Beside the file itself, behind its reparse points, so that
// every name of it takes the same lock.
CounterFileLock::CounterFileLock(const std::string& counterPath) {
    for (int attempt = 0;; ++attempt) {
        const CounterName name = NameOf(counterPath);
        if (name.refused) {
            error_ = NotARegularFile;
            return;
        }
        const HANDLE file =
            CreateFileW(ForFileCalls(name.path + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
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
        // A link changed while this process waited would lead elsewhere now.
        const CounterName now = NameOf(counterPath);
        if (!now.refused && now.path == name.path) {
            if (now.otherNames) {
                CloseHandle(file);
                error_ = HasAnotherName;
                return;
            }
            handle_ = reinterpret_cast<std::intptr_t>(file);
            path_ = now.path;
            return;
        }
        CloseHandle(file);
        if (now.refused || attempt == 8) {
            error_ = NotARegularFile;
            return;
        }
    }
}

CounterFileLock::~CounterFileLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // and the lock with it
}

}  // namespace korvane::production
