// Every driver that makes a COM port enters it under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: the value's name is the device, its
// data the port's name.
#include <windows.h>

#include <algorithm>
#include <string>

#include "serial/system_ports.h"

namespace korvane {

std::vector<PortDevice> SystemListedPorts() {
    std::vector<PortDevice> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        BYTE value[256];
        DWORD valueLength = sizeof value - 1;
        DWORD type = 0;
        const LONG r = ::RegEnumValueA(key, index, name, &nameLength, nullptr, &type, value, &valueLength);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        value[valueLength] = 0;
        std::string port(reinterpret_cast<const char*>(value));
        while (!port.empty() && port.back() == '\0') port.pop_back();
        if (!port.empty()) ports.push_back(PortDevice{port, std::string(name, nameLength), false});
    }
    ::RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const PortDevice& a, const PortDevice& b) {
        const unsigned na = ComNumber(a.name), nb = ComNumber(b.name);
        return na != nb ? na < nb : a.name < b.name;
    });
    return ports;
}

}  // namespace korvane
