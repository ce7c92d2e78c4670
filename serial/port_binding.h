// Which device each port name led to when the operator was shown it, so that
// a name that has since moved to another device (an adapter unplugged, the
// names behind it shifting up) is not opened on the wrong board.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "serial/port_names.h"
#include "serial/serial_port.h"

namespace korvane {

// A device as a port name leads to it: the path the name stands for (an
// adapter's by-id name, or its node) and the node that path leads to. Both
// must stay the same: two adapters of one make can share a by-id name, and
// the link then moves to the other node when one is unplugged.
struct DeviceIdentity {
    std::string path;  // empty: no device
    std::string node;

    bool operator==(const DeviceIdentity&) const = default;
};

// The identity of the device at `path` now; no device for an empty path.
DeviceIdentity IdentityOf(const std::string& path);

class PortBindings {
public:
    // What each name leads to now, as the port list shows it. A name that
    // the [Ports] map gives a device names a fixed path and is not watched.
    void Remember(const std::vector<PortDevice>& ports);

    // Whether `name` may be opened on `devicePath`, the device it leads to
    // now: empty when it may, else the operator's line naming the device it
    // led to and the one it leads to now. A name that led to no device
    // takes the one it is opened on. A name that leads to no device now is
    // left to the port, which says so itself.
    std::string Check(const std::string& name, const std::string& devicePath);

private:
    std::map<std::string, DeviceIdentity> shown_;
};

// A serial port that checks, before opening a port name, that the name
// still leads to the device the operator was shown for it, resolving the
// name as `lookup` does for the port itself. A name that moved is not
// opened: Open fails, Problem is Moved and FailureDetail says why. Everything else is the
// port's own.
class BindingCheckedPort final : public SerialPort {
public:
    BindingCheckedPort(SerialPort& port, const PortLookup& lookup, PortBindings& bindings)
        : port_(port), lookup_(lookup), bindings_(bindings) {}

    bool Open(const std::string& portName) override;
    bool ReadLineSettings() override { return port_.ReadLineSettings(); }
    bool Configure(std::uint32_t baudRate) override { return port_.Configure(baudRate); }
    bool SetTimeouts(const CommTimeouts& timeouts) override { return port_.SetTimeouts(timeouts); }
    bool DiscardBuffers() override { return port_.DiscardBuffers(); }
    void Close() override { port_.Close(); }
    bool IsOpen() const override { return port_.IsOpen(); }
    bool Gone() const override { return port_.Gone(); }
    PortProblem Problem() const override { return moved_.empty() ? port_.Problem() : PortProblem::Moved; }
    std::string FailureDetail() const override { return moved_.empty() ? port_.FailureDetail() : moved_; }
    CommTimeouts CurrentTimeouts() override { return port_.CurrentTimeouts(); }
    bool SetRts(bool on) override { return port_.SetRts(on); }
    bool SetDtr(bool on) override { return port_.SetDtr(on); }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override { return port_.Write(data, count); }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override { return port_.Read(buffer, count); }

private:
    SerialPort& port_;
    const PortLookup& lookup_;
    PortBindings& bindings_;
    std::string moved_;  // why the last Open refused its name; empty when it did not
};

}  // namespace korvane
