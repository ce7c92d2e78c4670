// The programmed image as a PIC16 HEX file of the classic map holds it: every
// word w (program, ID and configuration words) at byte address 2w, EEPROM
// byte i as the EEPROM's word i (a word whose high byte is 0), words
// little-endian. Only
// cells the host wrote appear, so the dump can be compared with the data
// of the HEX file that was sent, erased-looking words (3FFF) included.
#pragma once

#include <cstdint>
#include <string>

#include "tools/target/target_memory.h"

namespace korvane::target {

std::string DumpImage(const TargetMemory& memory);

}  // namespace korvane::target
