#include <windows.h>

#include "cli/same_file.h"
#include "common/windows_paths.h"

namespace korvane::cli {

namespace {

std::string Upper(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return Utf8FromWide(text);
}

}  // namespace

std::string FileKeyOf(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    // A device is never opened here: opening a port changes its lines.
    if (NamesADevice(wide)) return "device " + Upper(wide);
    // Attributes alone: the file behind its reparse points, and its index
    // on its volume, which all its names share.
    const HANDLE file = CreateFileW(ForFileCalls(wide).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
        CloseHandle(file);
        if (known)
            return "file " + std::to_string(info.dwVolumeSerialNumber) + ":" +
                   std::to_string((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    }
    // Nothing there yet: the full path, in one case as Windows compares names.
    const std::wstring full = FullPath(wide);
    return "name " + Upper(full.empty() ? wide : full);
}

}  // namespace korvane::cli
