// Why a serial port could not be opened or used, told so that the operator
// can do something about it.
#pragma once

#include <string>

namespace korvane {

enum class PortProblem {
    None,
    NoSuchDevice,
    NoDevicePresent,  // a COM name with no device left for it
    PermissionDenied,
    Busy,  // another program holds the port
    NotASerialDevice,
    Gone,   // the open device went away: unplugged or hung up
    Moved,  // the port name leads to another device than when it was chosen
    Other,  // the system's own words for the error
};

// The words for a problem, the same on every platform; None, Moved and Other
// have none (Moved is told with both devices, Other in the system's words).
inline const char* PortProblemPhrase(PortProblem problem) {
    switch (problem) {
        case PortProblem::NoSuchDevice: return "no such device";
        case PortProblem::NoDevicePresent:
            return "no serial device present for it; plug in the adapter or name a device under [Ports] in "
                   "korvane.ini";
        case PortProblem::PermissionDenied: return "permission denied";
        case PortProblem::Busy: return "busy, held by another program";
        case PortProblem::NotASerialDevice: return "not a serial device";
        case PortProblem::Gone: return "the device is gone (unplugged or hung up)";
        case PortProblem::None:
        case PortProblem::Moved:
        case PortProblem::Other: break;
    }
    return "";
}

}  // namespace korvane
