// Program-memory writes the firmware started, read from gpsim's register
// write log, and what real silicon makes of them. gpsim programs every word
// at once; a chip with write latches stores nothing until the write of a
// block's last word, and the 16F88x erase 16-word rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/firmware/chips.h"
#include "tools/intel_hex/pic16_words.h"

using korvane::intel_hex::ReadWordImage;
using korvane::intel_hex::WordImage;

// One register write in gpsim's log ("  Wrote: 0x0086 to eecon1(0x018C) was
// 0x0084"), with the cycle of the instruction that made it.
struct LoggedWrite {
    std::uint64_t cycle;
    std::string reg;   // gpsim's name of the register
    unsigned address;  // its file register address
    unsigned value;
    std::optional<unsigned> before;  // the value it held, where gpsim gives it
};

// Calls take with every register write of the log, in order; throws when
// the log cannot be read.
void ForEachLoggedWrite(const std::string& gpsimLog, const std::function<void(const LoggedWrite&)>& take);

struct ProgramWrite {
    std::uint32_t address;
    std::uint16_t word;
};

std::vector<ProgramWrite> ReadProgramWrites(const std::string& gpsimLog);

// A write the firmware started (WR set), to program memory or to a data
// EEPROM byte, with the simulation's cycle, so that the writes of one run
// can be told from the next (SimulatedPic::ResetReleases).
struct MemoryWrite {
    std::uint64_t cycle;
    bool eeprom;
    std::uint32_t address;  // program word, or EEPROM byte
    std::uint16_t value;
};

std::vector<MemoryWrite> ReadMemoryWrites(const std::string& gpsimLog);

// A word whose value silicon leaves undefined: a latch that was never loaded
// since the last commit. No 14-bit word equals it.
inline constexpr std::uint16_t UndefinedWord = 0xFFFF;

// Which block commit erases a 16F88x row: the datasheet says only
// "16-word erase by 8-word write operations". The firmware assumes the
// first block's commit erases it.
enum class RowErase { ByFirstBlock, ByEveryBlock };

// How one family of chips stores self-writes.
struct SiliconWrites {
    WriteRule rule;
    unsigned latchWords;  // 1 for OneWord
    RowErase erase;       // LatchesAndSixteenRow only
};

// The rules a replay is held to for a chip: the 16F88x datasheet gives
// 8-word latches and 4-word ones for some parts, so both are checked there,
// with the row erased by its first block's commit.
std::vector<SiliconWrites> SiliconWritesOf(const Chip& chip);

// Applies the writes to `flash` (program memory as it was before) the way
// silicon following `silicon` would.
void ApplyAsSilicon(WordImage& flash, const std::vector<ProgramWrite>& writes, const SiliconWrites& silicon);
