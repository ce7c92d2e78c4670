// The programmed image as a PIC16 HEX file holds it: program word w at byte
// address 2w, configuration word 0x2000 + i at 0x4000 + 2i, EEPROM byte i at
// 0x4200 + 2i (as a word whose high byte is 0), words little-endian. Only
// cells the host wrote appear, so the dump can be compared with the data
// of the HEX file that was sent, erased-looking words (3FFF) included.
#pragma once

#include <cstdint>
#include <string>

#include "tools/target/target_memory.h"

namespace korvane::target {

std::string DumpImage(const TargetMemory& memory);

}  // namespace korvane::target
