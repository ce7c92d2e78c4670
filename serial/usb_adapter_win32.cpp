// Windows knows the adapter behind a COM port through SetupAPI: every
// device of the Ports class has a registry key of its own ("Device
// Parameters" under its instance in HKLM\SYSTEM\CurrentControlSet\Enum),
// which holds its PortName and, for FTDI's driver, its LatencyTimer. The
// instance ID ("FTDIBUS\VID_0403+PID_6001+A50285BIA\0000",
// "USB\VID_1A86&PID_7523\5&2F3C&0&2") carries the USB identity and, where
// the adapter has one, its serial number.
#include <windows.h>
// windows.h first: setupapi.h needs its types.
#include <setupapi.h>

#include <cwctype>
#include <string>

#include "common/windows_paths.h"
#include "serial/usb_adapter.h"

namespace korvane {

namespace {

// GUID_DEVCLASS_PORTS: serial and parallel ports.
constexpr GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The port's name as its device's registry key has it: "COM5".
std::string PortName(const std::string& device) {
    std::string name = device;
    if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
    return name;
}

std::wstring StringValue(HKEY key, const wchar_t* name) {
    wchar_t value[512];
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    value[size / sizeof(wchar_t)] = 0;
    return value;
}

std::optional<unsigned> DwordValue(HKEY key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

std::wstring DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t value[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, reinterpret_cast<BYTE*>(value),
                                             sizeof value - sizeof(wchar_t), nullptr))
        return {};
    return value;  // the first string of a multi-string
}

// The four hex digits after `tag` ("VID_"), in small letters; empty when
// the text has none.
std::string HexAfter(const std::wstring& text, const wchar_t* tag) {
    std::wstring upper;
    for (wchar_t c : text) upper += static_cast<wchar_t>(std::towupper(c));
    const std::size_t at = upper.find(tag);
    if (at == std::wstring::npos || at + 4 + 4 > upper.size()) return {};
    std::string digits;
    for (wchar_t c : upper.substr(at + 4, 4)) {
        if (!std::iswxdigit(c)) return {};
        digits += static_cast<char>(std::towlower(c));
    }
    return digits;
}

// FTDI's driver puts the serial number after the product ID, with the
// channel's letter; a USB device's last part is its serial number when it
// has one, else a made-up one with '&' in it.
std::string SerialOf(const std::wstring& instance) {
    const std::size_t last = instance.rfind(L'\\');
    if (instance.rfind(L"FTDIBUS\\", 0) == 0) {
        const std::size_t plus = instance.rfind(L'+', last);
        if (plus == std::wstring::npos || last == std::wstring::npos || plus > last) return {};
        return Utf8FromWide(instance.substr(plus + 1, last - plus - 1));
    }
    if (last == std::wstring::npos || instance.find(L'&', last) != std::wstring::npos) return {};
    return Utf8FromWide(instance.substr(last + 1));
}

}  // namespace

std::optional<UsbAdapter> AdapterOf(const std::string& device, const DeviceTree&) {
    const std::wstring wanted = WideFromUtf8(PortName(device));
    if (wanted.empty()) return std::nullopt;
    HDEVINFO devices = ::SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<UsbAdapter> found;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD index = 0; !found && ::SetupDiEnumDeviceInfo(devices, index, &info); ++index) {
        HKEY key = ::SetupDiOpenDevRegKey(devices, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        if (_wcsicmp(StringValue(key, L"PortName").c_str(), wanted.c_str()) == 0) {
            wchar_t instance[512] = {};
            ::SetupDiGetDeviceInstanceIdW(devices, &info, instance, static_cast<DWORD>(std::size(instance) - 1),
                                          nullptr);
            const std::wstring hardwareId = DeviceProperty(devices, info, SPDRP_HARDWAREID);
            UsbAdapter adapter;
            adapter.vendorId = HexAfter(instance, L"VID_");
            if (adapter.vendorId.empty()) adapter.vendorId = HexAfter(hardwareId, L"VID_");
            adapter.productId = HexAfter(instance, L"PID_");
            if (adapter.productId.empty()) adapter.productId = HexAfter(hardwareId, L"PID_");
            std::wstring name = DeviceProperty(devices, info, SPDRP_FRIENDLYNAME);
            if (name.empty()) name = DeviceProperty(devices, info, SPDRP_DEVICEDESC);
            adapter.product = Utf8FromWide(name);
            adapter.serial = SerialOf(instance);
            adapter.latencyMs = DwordValue(key, L"LatencyTimer");
            adapter.latencyPlace =
                "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\" + Utf8FromWide(instance) + "\\Device Parameters";
            adapter.node = Utf8FromWide(wanted);
            // A port that is no USB device (an on-board UART, a virtual
            // port) has no USB identity: it is no adapter.
            if (!adapter.vendorId.empty() && !adapter.productId.empty()) found = adapter;
        }
        ::RegCloseKey(key);
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return found;
}

std::optional<UsbAdapter> AdapterOfPort(const PortDevice& port, const DeviceTree& tree) {
    return AdapterOf(port.name, tree);
}

std::string LatencyTimerFix(const UsbAdapter& adapter) {
    return "Device Manager > Ports (COM & LPT) > " + adapter.product +
           " > Properties > Port Settings > Advanced > "
           "Latency Timer (msec): 1";
}

}  // namespace korvane
