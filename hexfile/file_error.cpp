#include "hexfile/file_error.h"

namespace korvane {

std::string FileErrorText(int code) {
    switch (code) {
        case FileNotFoundCode: return "File not found";
        case PathNotFoundCode: return "Invalid filename";
        case TooManyOpenFilesCode: return "Too many open files";
        case AccessDeniedCode: return "File access denied";
        default: return "I/O error " + std::to_string(code);
    }
}

}  // namespace korvane
