// Whether a port may be opened now, judged as a run would judge it; one
// implementation per platform. korvane-cli --list-ports shows the verdict
// beside every device.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// "ok" when we may open the device now; else why not, in the words a run
// would use.
std::string AccessNote(const std::string& device);

// Whether a port's device is there; present is what PresentSerialDevices found.
bool DeviceThere(const std::string& device, const std::vector<std::string>& present);

}  // namespace korvane
