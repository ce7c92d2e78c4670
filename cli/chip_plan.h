// --plan --chip: what the bootloader on a given chip does with the records
// a run would send, and what a run never sends.
#pragma once

#include <cstdio>
#include <string>

#include "chips/chips.h"

namespace korvane::cli {

// Prints, for the records a run sends, which ones the bootloader on chip
// refuses (longer than its 32-byte frame buffer, on the bootloader itself,
// beyond program memory or EEPROM) and where the program's words 0-3 go, and
// the configuration words the file holds, which are never sent. Reads the file on its own; a file the plan
// found malformed gets no verdict. True when the run would be refused.
// Throws FileError.
bool PrintChipPlan(const std::string& file, bool eeprom, const chips::Chip& chip, std::FILE* out);

}  // namespace korvane::cli
