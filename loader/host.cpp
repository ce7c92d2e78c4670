#include "loader/host.h"

#include "hexfile/file_error.h"

namespace korvane {

namespace {

// The code Windows gives a file another program holds open in a way that
// bars reading it (a sharing violation).
constexpr int SharingViolationCode = 32;

}  // namespace

std::string WithFullStop(const std::string& text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) return text + '.';
    return text;
}

std::string ErrorReportText(const std::string& text) {
    std::string report = WithFullStop(text);
    if (text == FileErrorText(SharingViolationCode))
        report += "\nAnother program holds the file open: close it there, then try again.";
    return report;
}

}  // namespace korvane
