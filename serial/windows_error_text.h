// A Windows error code in the system's own words, for the operator.
#pragma once

#include <string>

namespace korvane {

// FormatMessage's text without its line end, then the code:
// "Access is denied. (error 5)".
std::string WindowsErrorText(unsigned long code);

}  // namespace korvane
