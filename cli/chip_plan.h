// --plan --chip: what the bootloader on a given chip does with the records
// a run would send, and what a run never sends.
#pragma once

#include <cstdio>
#include <string>

#include "chips/chips.h"

namespace korvane::cli {

// Prints, for the records a run sends, which ones the bootloader on chip
// refuses (longer than its 32-byte frame buffer), and for every record the
// verdict of a run with the chip named (on the bootloader itself, beyond
// program memory or EEPROM, on ID/configuration words the chip lacks: the
// run's own judgement, whose HEX-error text goes to err as the run would show
// it), where the program's words 0-3 go, the configuration words the file
// holds, which are never sent, the run's warning when they differ from
// the bootloader's, and the frames of whole rows the run sends to it. Reads the file on its own; a file the plan found
// malformed gets no verdict. True when the run would be refused.
// Throws FileError.
bool PrintChipPlan(const std::string& file, bool eeprom, const chips::Chip& chip, std::FILE* out, std::FILE* err);

}  // namespace korvane::cli
