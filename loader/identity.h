// The bootloader's identity block (loader/protocol_bytes.h): reading it from
// the bytes that came after BOOT_IDENTIFY, judging it against the chip and
// the rate the run was started for, and the texts that say what was found.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "chips/chips.h"

namespace korvane {

// What the bootloader says of itself.
struct BootloaderIdentity {
    std::uint16_t deviceId = 0;
    const chips::Chip* chip = nullptr;  // the chip table's chip of that device ID; none when the table lacks it
    std::uint32_t oscillatorKhz = 0;
    std::uint32_t baud = 0;        // the block's rate / 100, times 100
    std::uint16_t rowWords = 0;    // its write row
    std::uint16_t frameBytes = 0;  // the most data bytes a write frame may carry
};

// How the bytes read after BOOT_IDENTIFY end.
struct IdentityRead {
    enum Kind {
        Read,     // a whole block whose marker, version and check byte hold
        None,     // nothing but BOOT_HERE bytes, or nothing at all
        Damaged,  // a block came, but cut short, with a wrong marker, version or check byte, or a row or frame of 0
    } kind = None;
    BootloaderIdentity identity;
};

// Judges the bytes received after BOOT_IDENTIFY: BOOT_HERE bytes before the
// marker (late answers to a repeated search) are skipped.
IdentityRead ReadIdentityBlock(std::span<const std::uint8_t> received);

// The position in received where the block begins once the leading
// BOOT_HERE bytes are skipped, and how many of its bytes are still missing.
std::size_t IdentityBytesMissing(std::span<const std::uint8_t> received);

// How long the run waits for the block: the wire time, at the run's rate, of
// BOOT_IDENTIFY and the block, plus IdentityAnswerAllowance.
std::chrono::milliseconds IdentityTimeout(std::uint32_t baud);
// A USB adapter holds a short answer until its latency timer runs out (16 ms
// by default on FTDI adapters, 1 ms in low-latency mode; others have no
// settable timer), at most twice when late BOOT_HERE bytes come before the
// block; the rest covers a busy host's scheduling.
inline constexpr std::chrono::milliseconds IdentityAnswerAllowance{100};

// Why the run cannot go on with this bootloader; empty when it can: the
// chip it names is the one asked for, at the run's rate.
std::string IdentityMismatchText(const BootloaderIdentity& identity, const chips::Chip& asked, std::uint32_t baud);

// The line that tells what was found: "16F877A, 20000 kHz, 56000 baud,
// 4-word rows, frames of up to 32 bytes".
std::string IdentityLine(const BootloaderIdentity& identity);

}  // namespace korvane
