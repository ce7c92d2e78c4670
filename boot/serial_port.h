// The serial port as the run sees it: the operations of the Windows serial
// API that the program uses, one method each. A backend per platform
// implements it (serial_posix.cpp, serial_win32.cpp); tests use fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "comm_timeouts.h"

namespace korvane {

// EscapeCommFunction codes.
enum class ModemLine : int { SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6 };

// PurgeComm flags; the program always passes all four together.
inline constexpr unsigned PurgeAll = 15;

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opening a port is five steps, each of which can fail on its own and
    // gets its own message from OpenCom.
    virtual bool Create(const std::string& portName) = 0;  // exclusive open
    virtual bool GetCommState() = 0;                        // read the line settings
    virtual bool SetCommState(std::uint32_t baudRate) = 0;  // raw 8N1, no flow control, DTR/RTS off
    virtual bool SetCommTimeouts(const CommTimeouts& timeouts) = 0;
    virtual bool PurgeComm(unsigned flags) = 0;

    // Releases the port; does nothing when none is open.
    virtual void CloseHandle() = 0;
    virtual bool IsOpen() const = 0;

    // The device went away while open (unplugged, hung up): it won't come
    // back on this handle, and every operation on it fails at once until
    // the port is closed. A closed port is not gone.
    virtual bool Gone() const = 0;
    // For the operator: the device and what went wrong at the last open step
    // that failed, or why the device is gone; empty when nothing failed or
    // the platform can't tell.
    virtual std::string FailureDetail() const = 0;

    // On a closed port these change nothing and a read delivers no byte.
    virtual CommTimeouts GetCommTimeouts() = 0;
    virtual bool EscapeCommFunction(ModemLine line) = 0;
    virtual std::size_t WriteFile(const std::uint8_t* data, std::size_t count) = 0;
    // Returns the number of bytes received before the time-outs ended the read.
    virtual std::size_t ReadFile(std::uint8_t* buffer, std::size_t count) = 0;
};

}  // namespace korvane
