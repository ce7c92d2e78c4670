// The serial port as the run sees it, in the program's own verbs. A backend
// per platform implements it (serial_posix.cpp, serial_win32.cpp, which maps
// each method to its Windows call); tests use fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/comm_timeouts.h"
#include "serial/port_problem.h"

namespace korvane {

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opening a port is five steps, each of which can fail on its own and
    // gets its own message from OpenCom.
    virtual bool Open(const std::string& portName) = 0;  // exclusive open
    virtual bool ReadLineSettings() = 0;                 // read the line settings
    virtual bool Configure(std::uint32_t baudRate) = 0;  // raw 8N1, no flow control, DTR/RTS off
    virtual bool SetTimeouts(const CommTimeouts& timeouts) = 0;
    virtual bool DiscardBuffers() = 0;  // both directions, pending reads/writes too

    // Releases the port; does nothing when none is open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // The device went away while open (unplugged, hung up): it won't come
    // back on this handle, and every operation on it fails at once until
    // the port is closed. A closed port is not gone.
    virtual bool Gone() const = 0;
    // What went wrong at the last open step that failed, or Gone; None when
    // nothing did.
    virtual PortProblem Problem() const = 0;
    // For the operator: the device and what went wrong at the last open step
    // that failed, or why the device is gone; empty when nothing failed or
    // the platform can't tell.
    virtual std::string FailureDetail() const = 0;

    // On a closed port these change nothing and a read delivers no byte.
    virtual CommTimeouts CurrentTimeouts() = 0;
    virtual bool SetRts(bool on) = 0;
    virtual bool SetDtr(bool on) = 0;
    virtual std::size_t Write(const std::uint8_t* data, std::size_t count) = 0;
    // Returns the number of bytes received before the time-outs ended the read.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
};

}  // namespace korvane
