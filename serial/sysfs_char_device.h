// Where sysfs tells about a character device: found by its device number,
// without opening the device.
#pragma once

#include <sys/sysmacros.h>
#include <sys/types.h>

#include <string>

namespace korvane {

// "/sys/dev/char/<major>:<minor>", the folder of the device's sysfs entry.
inline std::string SysfsCharDevice(dev_t device) {
    return "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

}  // namespace korvane
