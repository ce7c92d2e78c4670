// How --list-ports judges a device, one implementation per platform.
#pragma once

#include <string>
#include <vector>

namespace korvane::cli {

// "ok" when we may open the device now; else why not, in the words a run
// would use.
std::string AccessNote(const std::string& device);

// Whether a port's device is there; present is what PresentSerialDevices found.
bool DeviceThere(const std::string& device, const std::vector<std::string>& present);

}  // namespace korvane::cli
