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
// Sent only to a bootloader the user named as Korvane's, after its search is
// answered: it answers with the identity block below.
inline constexpr std::uint8_t BOOT_IDENTIFY = 0xE1;
// The identity block's first byte.
inline constexpr std::uint8_t BOOT_IDENTITY = 0xE2;

// The identity block, byte by byte (two-byte fields high byte first):
//   0      BOOT_IDENTITY
//   1      its layout's version: IdentityVersion
//   2, 3   the chip: its device ID as the chip table gives it (Chip::deviceId)
//   4, 5   the oscillator in kHz, rounded down (3686 for 3.6864 MHz)
//   6, 7   the baud rate / 100 (1152 for 115200)
//   8      the bootloader's write row in words: it reads, changes and writes
//          back memory in aligned rows of this many words
//   9      the most data bytes a write frame may carry
//   10     check: the sum of all eleven bytes is 0 modulo 256
inline constexpr std::uint8_t IdentityVersion = 1;
inline constexpr std::size_t IdentityBlockSize = 11;

// A frame holds any byte count a record can carry (up to 255 data bytes).
inline constexpr std::size_t MaxFrameSize = 255 + 5;

}  // namespace korvane
