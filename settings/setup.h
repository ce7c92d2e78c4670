// The operator's persisted choices.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

struct SetupValues {
    std::string file;             // path of the HEX file, any text
    std::string port = "COM1";    // "COM1".."COM6"
    std::string speed = "19200";  // "2400".."921600" in decimal, one of SpeedNames
    std::int32_t eeprom = 0;      // 1 ticks the EEPROM box at start
};

}  // namespace korvane
