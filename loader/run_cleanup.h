// How a programming run is left, whatever leaves it: the port closed and the
// run no longer busy, and after an error also DTR off and the HEX file closed.
#pragma once

#include <optional>

#include "hexfile/hex_file.h"
#include "serial/serial_port.h"

namespace korvane {

// Made when a run begins; its destructor winds the run down. Each step is
// taken even when an earlier one throws, and nothing escapes: the
// destructor may run while an error is already on its way out.
class RunCleanup {
public:
    RunCleanup(SerialPort& port, std::optional<HexFile>& hex, bool& busy);
    ~RunCleanup();
    RunCleanup(const RunCleanup&) = delete;
    RunCleanup& operator=(const RunCleanup&) = delete;

    // The run is being left by an error: the writing phase's own closing
    // (DTR off, the file closed) has not happened and is done here.
    void LeftByError() { leftByError_ = true; }

private:
    void SwitchDtrOff() noexcept;
    void ClosePort() noexcept;

    SerialPort& port_;
    std::optional<HexFile>& hex_;
    bool& busy_;
    bool leftByError_ = false;
};

}  // namespace korvane
