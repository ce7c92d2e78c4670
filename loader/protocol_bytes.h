// The bytes of the protocol, for both of its sides: the run here, and the
// virtual target and the simulated PIC's link in tools/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

inline constexpr std::uint8_t BOOT_SEARCH = 0xEA;
inline constexpr std::uint8_t BOOT_HERE = 0xEB;
inline constexpr std::uint8_t BOOT_WRITE = 0xE3;
inline constexpr std::uint8_t BOOT_WRITTEN = 0xE7;
inline constexpr std::uint8_t BOOT_READY = 0xE4;
inline constexpr std::uint8_t BOOT_END = 0xED;

// A frame holds any byte count a record can carry (up to 255 data bytes).
inline constexpr std::size_t MaxFrameSize = 255 + 5;

}  // namespace korvane
