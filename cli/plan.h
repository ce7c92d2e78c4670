// --plan: what a run would do with each line of a HEX file, without a port.
#pragma once

#include <cstdio>
#include <string>

#include "chips/memory_map.h"

namespace korvane::cli {

struct PlanTotals {
    long frames = 0;
    long wireBytes = 0;  // sent and answered, search and end included
    bool malformed = false;
};

// Prints one line per HEX line and the totals on out; a fault that stops
// the run before it sends anything is printed instead, and its HEX-error
// text goes to err as the run would show it. The lines are judged by map:
// the named chip's, else the classic map. Throws FileError.
PlanTotals PrintPlan(const std::string& file, bool eeprom, unsigned baud, std::FILE* out, std::FILE* err,
                     const chips::MemoryMap& map = chips::ClassicMap);

}  // namespace korvane::cli
