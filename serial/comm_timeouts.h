// The two time-out sets of the serial port, in milliseconds, with the
// field names of the Windows COMMTIMEOUTS record they mirror.
#pragma once

#include <cstdint>

namespace korvane {

struct CommTimeouts {
    std::uint32_t readIntervalTimeout = 0;
    std::uint32_t readTotalTimeoutMultiplier = 0;
    std::uint32_t readTotalTimeoutConstant = 0;
    std::uint32_t writeTotalTimeoutMultiplier = 0;
    std::uint32_t writeTotalTimeoutConstant = 0;

    friend bool operator==(const CommTimeouts&, const CommTimeouts&) = default;
};

// In force from the open until the search, and again after it.
inline constexpr CommTimeouts TransferTimeouts{50, 100, 1000, 20, 1000};

// The read fields in force while the bootloader is searched for: a one-byte
// read gives up after 101 ms.
inline constexpr std::uint32_t SearchReadInterval = 0;
inline constexpr std::uint32_t SearchReadMultiplier = 1;
inline constexpr std::uint32_t SearchReadConstant = 100;

// Only the three read fields change between the sets; the write fields stay.
inline CommTimeouts WithReadFields(CommTimeouts t, std::uint32_t interval, std::uint32_t multiplier,
                                   std::uint32_t constant) {
    t.readIntervalTimeout = interval;
    t.readTotalTimeoutMultiplier = multiplier;
    t.readTotalTimeoutConstant = constant;
    return t;
}

}  // namespace korvane
