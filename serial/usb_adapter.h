// The USB adapter behind a serial device, as the system describes it,
// found without opening the device: its USB identity, its name and serial
// number, and its latency timer where the driver has one (FTDI). An FTDI
// adapter holds a short answer until that timer runs out, and a run waits
// for it at every record.
#pragma once

#include <optional>
#include <string>

#include "serial/port_names.h"
#include "serial/serial_devices.h"

namespace korvane {

struct UsbAdapter {
    std::string vendorId;   // four hex digits, "0403"
    std::string productId;  // "6001"
    std::string product;    // "FT232R USB UART"; empty when the adapter names none
    std::string serial;     // empty when it has none
    // The latency timer in milliseconds; absent where the driver has none.
    std::optional<unsigned> latencyMs;
    // Where the system keeps the timer, for the fix: on Linux the sysfs
    // file, on Windows the registry key of the device's parameters.
    std::string latencyPlace;
    std::string node;  // the device's own name: "ttyUSB0", "COM5"
};

// The adapter behind `device` (a node, a by-id link, or on Windows a port
// name such as "COM5" or "\\.\COM12"); absent when it is no USB adapter
// or the system tells nothing about it. On Linux from sysfs under
// tree.sysfs, on Windows from SetupAPI and the registry.
std::optional<UsbAdapter> AdapterOf(const std::string& device, const DeviceTree& tree);

// The adapter behind a port as the port list has it: by its device on
// POSIX hosts, by its name on Windows (where a port beyond COM6 carries the
// system's device name, "\Device\VCP0", which names no adapter).
std::optional<UsbAdapter> AdapterOfPort(const PortDevice& port, const DeviceTree& tree);

// "0403:6001 FT232R USB UART": the USB identity and the product's name.
std::string AdapterName(const UsbAdapter& adapter);

// One line on how to bring the adapter's timer down to 1 ms on this system.
std::string LatencyTimerFix(const UsbAdapter& adapter);

}  // namespace korvane
