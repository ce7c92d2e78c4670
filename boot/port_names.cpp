#include "port_names.h"

#include <cstddef>

namespace korvane {

namespace {

#ifndef _WIN32
// "COMn" with n a plain decimal number from 1 on gives n; anything else 0.
unsigned ComNumber(const std::string& name) {
    constexpr std::size_t prefix = 3;
    constexpr std::size_t maxDigits = 6;  // keeps the value far from overflow
    if (name.size() <= prefix || name.size() > prefix + maxDigits || name.compare(0, prefix, "COM") != 0
        || name[prefix] == '0') {
        return 0;
    }
    unsigned n = 0;
    for (std::size_t i = prefix; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return n;
}
#endif

}  // namespace

std::string DevicePathFor(const std::string& portName, const PortMap& map) {
    if (const auto it = map.find(portName); it != map.end()) return it->second;
#ifndef _WIN32
    if (const unsigned n = ComNumber(portName); n != 0) return "/dev/ttyS" + std::to_string(n - 1);
#endif
    return portName;
}

}  // namespace korvane
