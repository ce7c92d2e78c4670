// Windows lists its serial ports itself: every driver that makes a COM port
// enters it under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, device name -> "COMn".
#include <windows.h>

#include <algorithm>

#include "serial/port_names.h"
#include "serial/serial_devices.h"

namespace korvane {

// Windows has no nodes for ports that aren't there.
bool HasRealUart(const std::string&) { return false; }

// The COM names present, COM2 before COM10; the tree is a POSIX matter.
std::vector<std::string> PresentSerialDevices(const DeviceTree&) {
    std::vector<std::string> ports;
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
        if (!port.empty()) ports.push_back(port);
    }
    ::RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        const unsigned na = ComNumber(a), nb = ComNumber(b);
        return na != nb ? na < nb : a < b;
    });
    return ports;
}

}  // namespace korvane
