// Program-memory writes the firmware started, read from gpsim's register write
// log, and what a real 16F87xA makes of them: its writes only fill four
// latches, and the one at an address ending in binary 11 erases and programs
// the whole block from them. gpsim instead programs every word at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/intel_hex/pic16_words.h"

using korvane::intel_hex::ReadWordImage;
using korvane::intel_hex::WordImage;

struct ProgramWrite {
    std::uint32_t address;
    std::uint16_t word;
};

std::vector<ProgramWrite> ReadProgramWrites(const std::string& gpsimLog);

// Applies the writes to `flash` the way silicon would.
void ApplyAsSilicon(WordImage& flash, const std::vector<ProgramWrite>& writes);
