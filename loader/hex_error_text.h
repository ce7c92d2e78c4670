// The run's words for a fault the HEX file's survey found.
#pragma once

#include <string>

#include "chips/chips.h"
#include "hexfile/chip_fit.h"
#include "hexfile/hex_survey.h"

namespace korvane {

// The text of the HEX-error box for a fault.
std::string HexErrorText(const HexFault& fault);

// With a chip named: the one warning line that names the settings (oscillator,
// watchdog, LVP, brown-out, code protection) in which the file's configuration
// words differ from every value the chip's bootloader writes, or empty.
std::string ConfigWarningText(const chips::Chip& chip, const FileConfigWords& words);

}  // namespace korvane
