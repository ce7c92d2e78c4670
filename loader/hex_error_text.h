// The run's words for a fault the HEX file's survey found.
#pragma once

#include <string>

#include "hexfile/hex_survey.h"

namespace korvane {

// The text of the HEX-error box for a fault.
std::string HexErrorText(const HexFault& fault);

}  // namespace korvane
