// The operator's persisted choices.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

struct SetupValues {
    std::string File;             // path of the HEX file, any text
    std::string Port = "COM1";    // "COM1".."COM6"
    std::string Speed = "19200";  // "2400".."56000" in decimal
    std::int32_t Eeprom = 0;      // 1 ticks the EEPROM box at start
};

}  // namespace korvane
