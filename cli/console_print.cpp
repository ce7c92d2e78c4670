#include <cstdarg>
#include <string>

#include "cli/console.h"

namespace korvane::cli {

void Print(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        WriteText(stream, text);
    }
    va_end(args);
}

}  // namespace korvane::cli
