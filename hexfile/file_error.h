// A failed operation on the HEX file. The error report names its cause the
// way the program does on Windows, so the code kept here is the Windows
// error code of the same situation (on POSIX hosts translated from errno,
// see file_error_posix.h).
#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// Windows error codes the error report names.
inline constexpr int FileNotFoundCode = 2;
inline constexpr int PathNotFoundCode = 3;
inline constexpr int TooManyOpenFilesCode = 4;
inline constexpr int AccessDeniedCode = 5;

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
