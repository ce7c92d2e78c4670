// A failed operation on the HEX file, with the operating system's error code.
#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// The text the error report shows for an errno value: the four common
// causes by name, any other as "I/O error <code>".
std::string FileErrorText(int code);

class FileError : public std::runtime_error {
public:
    explicit FileError(int code) : std::runtime_error(FileErrorText(code)), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace korvane
