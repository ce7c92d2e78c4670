#include <windows.h>

#include "common/windows_paths.h"
#include "production/file_digest.h"
#include "production/sha256.h"

namespace korvane::production {

std::optional<std::string> FileSha256(const std::string& path) {
    const HANDLE file = CreateFileW(ForFileCalls(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    Sha256 hash;
    bool ok = GetFileType(file) == FILE_TYPE_DISK;
    char buffer[64 * 1024];
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        hash.Add(buffer, got);
    }
    CloseHandle(file);
    if (!ok) return std::nullopt;
    return hash.FinishHex();
}

}  // namespace korvane::production
