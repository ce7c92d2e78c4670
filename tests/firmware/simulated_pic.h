// A PIC16 running in gpsim behind a pty, started with the runner script
// and the korvane_link module; stopped, reaped and its directory removed when
// the object goes away.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/firmware/serial_line.h"
#include "tests/support/child_process.h"
#include "tools/intel_hex/pic16_words.h"

using korvane::intel_hex::ReadWordImage;
using korvane::intel_hex::WordImage;

// A bootloader build and the greeter program built for the same rate.
struct Firmware {
    unsigned baud;
    const char* bootloader;
    const char* greeter;
};
inline void PrintTo(const Firmware& firmware, std::ostream* out) { *out << firmware.baud << " baud"; }

inline const Firmware Defaults{19200, KORVANE_BOOTLOADER_19200_HEX, KORVANE_GREETER_19200_HEX};
inline const Firmware OtherRates[] = {{9600, KORVANE_BOOTLOADER_9600_HEX, KORVANE_GREETER_9600_HEX},
                                      {38400, KORVANE_BOOTLOADER_38400_HEX, KORVANE_GREETER_38400_HEX},
                                      {56000, KORVANE_BOOTLOADER_56000_HEX, KORVANE_GREETER_56000_HEX}};

struct SimulatedPicOptions {
    std::string firmwareHex;
    bool logFlashWrites = false;
    std::string processor = "p16f877a";
    unsigned long xtal = 20000000;  // Hz
    // 16F88x: "first" or "every" makes program memory follow write latches
    // and the row erased by its first block's commit or by every block's;
    // empty: gpsim's own word-at-once writes.
    std::string rowErase = {};
    // The PIC's TX and RX pins as gpsim names them; empty: portc6,portc7.
    std::string pins = {};
    // The internal oscillator, whose clock gpsim takes from OSCCON: xtal
    // is then neither given to gpsim nor checked.
    bool internalClock = false;
};

// The runner ended before the simulation came up (gpsim.log says why).
class SimulationDidNotStart : public std::runtime_error {
public:
    SimulationDidNotStart(const std::string& what, int status) : std::runtime_error(what), status(status) {}
    int status;
};

class SimulatedPic {
public:
    explicit SimulatedPic(const SimulatedPicOptions& options);
    ~SimulatedPic();
    SimulatedPic(const SimulatedPic&) = delete;
    SimulatedPic& operator=(const SimulatedPic&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Port() const { return dir_ + "/pty"; }
    std::string FlashWriteLog() const { return dir_ + "/flash-writes.log"; }

    // One line for the control pipe ("rts 1", "reset", ...).
    void Command(const std::string& line);
    // RTS held for `length`, as the tool's reset and restart pulses do.
    void ResetPulse(std::chrono::milliseconds length = std::chrono::milliseconds(250));
    // Program memory, configuration word and data EEPROM as they are now.
    WordImage Dump();
    // The module's log: line changes, resets, bytes each way.
    std::string Events() const;
    // Ends the simulation; its logs are complete afterwards.
    void Stop();

private:
    std::string dir_;
    std::unique_ptr<korvane::test::ChildProcess> runner_;
    int dumps_ = 0;
};

// Whether the simulation runs in the patched gpsim (scripts/build-gpsim.sh)
// rather than in the one KORVANE_GPSIM names or Debian's: the enhanced
// mid-range chips cannot run a bootloader in Debian's (WR never clears).
bool RunsPatchedGpsim();

// Whether the program in the simulated PIC sends `expected` within 3 s (the
// greeter sends its greeting and EEPROM bytes 0 and 1, over and over).
bool Greets(const SimulatedPic& pic, unsigned baud, const Bytes& expected);

// The modem-line commands the tool gave ("dtr 1", "rts 0", ...), in order,
// from the module's log.
std::vector<std::string> LineCommands(const std::string& events);

// The simulation's cycle at each release of MCLR, in order, from the
// module's log: where each run begins in gpsim's register write log.
std::vector<std::uint64_t> ResetReleases(const std::string& events);
