#include <windows.h>

#include <cstdint>
#include <string>

#include "common/windows_paths.h"
#include "hexfile/file_error.h"
#include "hexfile/hex_file.h"

namespace korvane {

namespace {
constexpr int GeneralFailureCode = 31;

HANDLE Handle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

std::uint64_t Join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

}  // namespace

void HexFile::Fail(int code) const { throw FileError(code != 0 ? code : GeneralFailureCode); }

void HexFile::Reset() {
    Release();
    // The path is UTF-8 text (windows_paths.h).
    const std::wstring path = WideFromUtf8(path_);
    if (NamesADevice(path)) throw FileError(AccessDeniedCode);
    // Others may go on reading, but a file that a program holds open for
    // writing is refused with a sharing violation (32), and none can start
    // writing it while the run reads.
    const HANDLE h = ::CreateFileW(ForFileCalls(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail(static_cast<int>(::GetLastError()));
    file_ = reinterpret_cast<std::intptr_t>(h);
    // Only a file on disk: no device, pipe or console that got past the name.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || ::GetFileInformationByHandle(h, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Release();
        throw FileError(AccessDeniedCode);
    }
    StartReading();
}

FileIdentity HexFile::Identity() {
    if (!IsOpen()) Fail(ERROR_INVALID_HANDLE);
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (::GetFileInformationByHandle(Handle(file_), &info) == 0 ||
        ::GetFileInformationByHandleEx(Handle(file_), FileBasicInfo, &times, sizeof times) == 0) {
        Fail(static_cast<int>(::GetLastError()));
    }
    return FileIdentity{
        info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow),
        Join(info.nFileSizeHigh, info.nFileSizeLow),
        static_cast<std::int64_t>(Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
        times.ChangeTime.QuadPart};
}

void HexFile::Fill() {
    if (!IsOpen()) Fail(ERROR_INVALID_HANDLE);
    DWORD got = 0;
    if (::ReadFile(Handle(file_), buffer_.get(), static_cast<DWORD>(BufferSize), &got, nullptr) == 0)
        Fail(static_cast<int>(::GetLastError()));
    pos_ = 0;
    end_ = got;
    if (end_ == 0) atEnd_ = true;
}

void HexFile::Close() {
    if (!IsOpen()) return;
    const HANDLE h = Handle(file_);
    file_ = NoFile;
    if (::CloseHandle(h) == 0) Fail(static_cast<int>(::GetLastError()));
}

void HexFile::Release() noexcept {
    if (!IsOpen()) return;
    ::CloseHandle(Handle(file_));
    file_ = NoFile;
}

}  // namespace korvane
