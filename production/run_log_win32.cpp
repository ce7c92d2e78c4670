#include <windows.h>

#include "common/windows_paths.h"
#include "production/run_log.h"

namespace korvane::production {

struct RunLog::Native {
    HANDLE file = INVALID_HANDLE_VALUE;
};

RunLog::RunLog(std::string path, std::unique_ptr<Native> native) : path_(std::move(path)), native_(std::move(native)) {}

RunLog::~RunLog() {
    if (native_->file != INVALID_HANDLE_VALUE) CloseHandle(native_->file);
}

std::unique_ptr<RunLog> RunLog::Open(const std::string& path, std::string& error) {
    const std::wstring wide = ForFileCalls(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (NamesADevice(WideFromUtf8(path)) ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    // FILE_APPEND_DATA alone: every write goes to the end of the file. As
    // korvane.ini is, a reparse point is followed only into a file that is
    // there: a new log is made only where nothing at all is at the name,
    // never behind a link that leads nowhere. Another station may make it
    // first.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 2 && file == INVALID_HANDLE_VALUE; ++attempt) {
        const bool nothingThere = GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES;
        file = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           nothingThere ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && !(nothingThere && GetLastError() == ERROR_FILE_EXISTS)) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": can't be opened for appending";
        return nullptr;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        error = path + ": not a regular file";
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->file = file;
    std::unique_ptr<RunLog> log(new RunLog(path, std::move(native)));
    // A log an earlier version began: read through a handle of its own, the
    // one kept being for appending only; a log that can't be read is taken
    // to have the column.
    const HANDLE reader = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
        std::string head(RunLogHeaderWithoutChip.size(), '\0');
        DWORD got = 0;
        if (GetFileType(reader) == FILE_TYPE_DISK &&
            ReadFile(reader, head.data(), static_cast<DWORD>(head.size()), &got, nullptr) && got == head.size())
            log->chipColumn_ = head != RunLogHeaderWithoutChip;
        CloseHandle(reader);
    }
    return log;
}

bool RunLog::TryLock() {
    OVERLAPPED whole{};
    if (LockFileEx(native_->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return true;
    // Another handle holds a lock; anything else (a file system without
    // locks) leaves the line to its one append.
    return GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING;
}

void RunLog::Unlock() {
    OVERLAPPED whole{};
    UnlockFileEx(native_->file, 0, MAXDWORD, MAXDWORD, &whole);
}

bool RunLog::WriteLine(const std::string& line) {
    const HANDLE file = native_->file;
    LARGE_INTEGER size{};
    std::string text = line;
    if (GetFileSizeEx(file, &size) && size.QuadPart == 0) text = std::string(RunLogHeader) + line;
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

}  // namespace korvane::production
