#include "cli/adapter_name.h"

namespace korvane::cli {

// Windows keeps no by-id names; the COM port names the adapter.
std::string AdapterName(const std::string&, const DeviceTree&) { return {}; }

}  // namespace korvane::cli
