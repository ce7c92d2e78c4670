// A failed operation on the HEX file. The error report names its cause the
// way the program does on Windows, so the code kept here is the Windows
// error code of the same situation, not the POSIX errno.
#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// Windows error codes the error report names.
inline constexpr int FileNotFoundCode = 2;
inline constexpr int PathNotFoundCode = 3;
inline constexpr int TooManyOpenFilesCode = 4;
inline constexpr int AccessDeniedCode = 5;

// The Windows code for a POSIX failure on the file at path:
//   ENOENT                          2, or 3 when the folder holding it is missing
//   ENOTDIR ENAMETOOLONG ELOOP      3
//   EMFILE ENFILE                   4
//   EACCES EPERM EISDIR ENXIO ENODEV, and a path that is no regular file   5
//   EBUSY ETXTBSY EAGAIN            32, another program holds the file
//   EIO                             1117, a device error
//   ENOMEM 8, EBADF 6, EINVAL 87
// Any other errno keeps its own number; one that would read as 2 to 5 becomes
// 31, the general failure, so it can't pose as a named cause.
int FileErrorCode(int errnoValue, const std::string& path);

// The text the error report shows for a Windows code: the four common causes
// by name, any other as "I/O error <code>".
std::string FileErrorText(int code);

class FileError : public std::runtime_error {
public:
    explicit FileError(int code) : std::runtime_error(FileErrorText(code)), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

}  // namespace korvane
