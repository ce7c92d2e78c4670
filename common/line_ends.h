// Whether a file name can be kept in korvane.ini, which holds one value a
// line: a name with a line feed or a carriage return in it would split its
// line, and the settings could not be saved.
#pragma once

#include <string_view>

namespace korvane {

inline bool HoldsLineEnd(std::string_view name) { return name.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace korvane
