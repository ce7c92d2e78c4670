#include "hexfile/file_error_posix.h"

#include <sys/stat.h>

#include <cerrno>

#include "hexfile/file_error.h"

namespace korvane {

namespace {

constexpr int GeneralFailureCode = 31;

// Windows says "file not found" only when the folder is there; a missing
// folder anywhere in the path is "path not found".
bool ParentFolderExists(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int FileErrorCode(int errnoValue, const std::string& path) {
    switch (errnoValue) {
        case ENOENT: return ParentFolderExists(path) ? FileNotFoundCode : PathNotFoundCode;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return PathNotFoundCode;
        case EMFILE:
        case ENFILE: return TooManyOpenFilesCode;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENXIO:
        case ENODEV: return AccessDeniedCode;
        case EBUSY:
        case ETXTBSY:
        case EAGAIN: return 32;
        case EIO: return 1117;
        case ENOMEM: return 8;
        case EBADF: return 6;
        case EINVAL: return 87;
        default:
            if (errnoValue >= FileNotFoundCode && errnoValue <= AccessDeniedCode) return GeneralFailureCode;
            return errnoValue;
    }
}

}  // namespace korvane
