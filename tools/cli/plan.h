// --plan: what a run would do with each line of a HEX file, without a port.
#pragma once

#include <cstdio>
#include <string>

namespace korvane::cli {

struct PlanTotals {
    long frames = 0;
    long wireBytes = 0;  // sent and answered, search and end included
    bool malformed = false;
};

// Prints one line per HEX line and the totals; throws FileError.
PlanTotals PrintPlan(const std::string& file, bool eeprom, unsigned baud, std::FILE* out);

// Whether the record's own checksum is right (all its bytes sum to 0).
bool RecordChecksumOk(const std::string& line);

}  // namespace korvane::cli
