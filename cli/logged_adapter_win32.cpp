#include "cli/logged_adapter.h"

namespace korvane::cli {

// Windows keeps no by-id names.
std::string ByIdName(const std::string&, const DeviceTree&) { return {}; }

}  // namespace korvane::cli
