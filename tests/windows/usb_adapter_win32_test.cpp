// The adapter behind a COM port on Windows, found through SetupAPI as the
// program finds it: the test enters a device of the Ports class into the
// registry as a driver's installation does (its instance under
// HKLM\SYSTEM\CurrentControlSet\Enum with its class, names and hardware ID,
// and its "Device Parameters" with PortName and FTDI's LatencyTimer), and
// removes it at the end. Wine's SetupAPI lists such a device as present;
// Windows lists only devices that are plugged in, so there the test needs
// a real adapter. Under wine it covers the lookup from the port's name
// through SetupAPI to the device's key, the values read there and what is
// shown and warned of; that FTDI's driver keeps its timer there is what
// Device Manager shows on Windows, not something wine can prove.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/list_ports.h"
#include "production/adapter_latency_warning.h"
#include "serial/usb_adapter.h"

namespace korvane {
namespace {

constexpr const wchar_t* EnumKey = L"SYSTEM\\CurrentControlSet\\Enum";
constexpr const wchar_t* PortsClass = L"{4d36e978-e325-11ce-bfc1-08002be10318}";

bool SetString(HKEY key, const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
}

// A Ports-class device in the registry for as long as it lives.
class RegisteredPort {
public:
    // instance: "FTDIBUS\\VID_0403+PID_6001+KORVANE1A\\0000"; latency: none when absent.
    RegisteredPort(const std::wstring& instance, const std::wstring& hardwareId, const std::wstring& friendlyName,
                   const std::wstring& portName, std::optional<DWORD> latency)
        : instance_(instance) {
        const std::wstring path = std::wstring(EnumKey) + L"\\" + instance;
        HKEY device = nullptr;
        HKEY parameters = nullptr;
        ok_ = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &device,
                                nullptr) == ERROR_SUCCESS &&
              SetString(device, L"ClassGUID", PortsClass) && SetString(device, L"Class", L"Ports") &&
              SetString(device, L"FriendlyName", friendlyName) &&
              SetString(device, L"DeviceDesc", L"USB Serial Port") &&
              SetString(device, L"HardwareID", hardwareId + L'\0', REG_MULTI_SZ) &&
              ::RegCreateKeyExW(device, L"Device Parameters", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parameters,
                                nullptr) == ERROR_SUCCESS &&
              SetString(parameters, L"PortName", portName);
        if (ok_ && latency)
            ok_ = ::RegSetValueExW(parameters, L"LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*latency),
                                   sizeof(DWORD)) == ERROR_SUCCESS;
        if (parameters) ::RegCloseKey(parameters);
        if (device) ::RegCloseKey(device);
    }
    ~RegisteredPort() {
        // The instance, then each key above it that is left empty.
        std::wstring path = std::wstring(EnumKey) + L"\\" + instance_;
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
        for (std::size_t at; (at = path.rfind(L'\\')) != std::wstring::npos && path.size() > wcslen(EnumKey);) {
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
            path.resize(at);
        }
    }
    RegisteredPort(const RegisteredPort&) = delete;
    RegisteredPort& operator=(const RegisteredPort&) = delete;
    bool Ok() const { return ok_; }

private:
    std::wstring instance_;
    bool ok_ = false;
};

TEST(UsbAdapterWin32, AnFtdiPortWithItsLatencyTimer) {
    RegisteredPort port(L"FTDIBUS\\VID_0403+PID_6001+KORVANE1A\\0000", L"FTDIBUS\\COMPORT&VID_0403&PID_6001",
                        L"USB Serial Port (COM29)", L"COM29", 16);
    ASSERT_TRUE(port.Ok());

    for (const char* device : {"COM29", "\\\\.\\COM29", "com29"}) {
        const std::optional<UsbAdapter> adapter = AdapterOf(device, {});
        ASSERT_TRUE(adapter) << device << ": SetupAPI did not find the port entered into the registry";
        EXPECT_EQ(adapter->vendorId, "0403");
        EXPECT_EQ(adapter->productId, "6001");
        EXPECT_EQ(adapter->product, "USB Serial Port (COM29)");
        EXPECT_EQ(adapter->serial, "KORVANE1A");
        EXPECT_EQ(adapter->latencyMs, 16u);
        EXPECT_EQ(adapter->latencyPlace,
                  "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+KORVANE1A\\0000\\Device "
                  "Parameters");
    }
    const std::optional<UsbAdapter> adapter = AdapterOfPort(PortDevice{"COM29", "\\Device\\VCP0", false}, {});
    ASSERT_TRUE(adapter);
    EXPECT_EQ(cli::AdapterLine(*adapter),
              "USB 0403:6001 USB Serial Port (COM29), serial KORVANE1A, latency timer 16 ms");

    const std::optional<std::string> warning = production::AdapterLatencyWarning(*adapter, 1024);
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find("about 15.4 s (1024 records x 15 ms)"), std::string::npos) << *warning;
    EXPECT_NE(warning->find("Device Manager > Ports (COM & LPT) > USB Serial Port (COM29) > Properties > Port "
                            "Settings > Advanced > Latency Timer (msec): 1"),
              std::string::npos)
        << *warning;
    EXPECT_EQ(AdapterOf("COM28", {}), std::nullopt);
}

// Another maker's adapter: no timer, its serial number the instance's last part.
TEST(UsbAdapterWin32, AUsbPortWithoutATimer) {
    RegisteredPort port(L"USB\\VID_1A86&PID_7523\\KORVANE0042", L"USB\\VID_1A86&PID_7523&REV_0264",
                        L"USB-SERIAL CH340 (COM31)", L"COM31", std::nullopt);
    ASSERT_TRUE(port.Ok());
    const std::optional<UsbAdapter> adapter = AdapterOf("COM31", {});
    ASSERT_TRUE(adapter);
    EXPECT_EQ(AdapterName(*adapter), "1a86:7523 USB-SERIAL CH340 (COM31)");
    EXPECT_EQ(adapter->serial, "KORVANE0042");
    EXPECT_FALSE(adapter->latencyMs);
    EXPECT_FALSE(production::AdapterLatencyWarning(*adapter, 1024));
}

}  // namespace
}  // namespace korvane
