#include "production/logged_adapter.h"

namespace korvane::production {

// Windows keeps no by-id names.
std::string ByIdName(const std::string&, const DeviceTree&) { return {}; }

}  // namespace korvane::production
