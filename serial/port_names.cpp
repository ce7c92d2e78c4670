#include "serial/port_names.h"

#include <cstddef>

namespace korvane {

std::string ComName(unsigned n) { return "COM" + std::to_string(n); }

}  // namespace korvane
