// The crystals and rates the bootloader is built for, and how the PIC's
// USART makes a rate from a crystal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chips/chips.h"

namespace korvane::catalogue {

using chips::ChipFamily;

// In Hz, slowest first.
std::span<const std::uint32_t> Crystals();
// The rates of the link, slowest first.
std::span<const std::uint32_t> Rates();

// The rate generator as the firmware sets it up: with BRGH set it runs at
// crystal / (16 * divisor), else at crystal / (64 * divisor), divisor 1..256.
// The nearest divisor with BRGH is taken when it is at most 256, else the
// nearest without. The 16F88x also have a 16-bit generator (BRG16 and BRGH:
// crystal / (4 * divisor)); it is taken, with the nearest divisor up to 256,
// where it comes strictly closer to the rate; above 56000 baud only at a
// divisor at which gpsim receives a byte as sent (see clocks.cpp), else the
// 8-bit generator stands, workable or not. The rate is workable when the
// rate made is off by at most 2 %, exactly: 50 * |crystal - period| <= period,
// period being clocks per bit * divisor * rate.
struct UsartSetting {
    bool highSpeed = false;   // BRGH
    bool sixteenBit = false;  // BRG16 (16F88x only)
    std::uint32_t divisor = 0;
    std::uint32_t madeRate = 0;  // Hz, rounded down; 0 when no divisor fits
    double errorPercent = 0;     // (made - wanted) / wanted, exact
    bool workable = false;
    // Whether the bootloader takes a frame's bytes as fast as they come: it
    // spends the family's receiveCyclesPerByte instruction cycles (4 crystal
    // clocks each) on a byte that is waiting, and the USART holds two, so a
    // byte's 10 bits must last at least that long:
    // 10 * crystal >= 4 * cycles * rate.
    bool receivable = false;
    // The rate is one the family's bootloader is built for (its fastestRate).
    bool rateAllowed = false;

    // A bootloader is built for the pair.
    bool Buildable() const { return workable && receivable && rateAllowed; }
};
inline constexpr std::uint32_t LargestErrorPercent = 2;
inline constexpr std::uint32_t ReceiveCyclesPerByte = chips::ClassicReceiveCyclesPerByte;

UsartSetting UsartFor(std::uint32_t crystalHz, std::uint32_t rate, ChipFamily family);

// The workable rates of a crystal, closest to rate first: the fewest times
// faster or slower (ties: the faster first).
std::vector<std::uint32_t> NearestWorkableRates(std::uint32_t crystalHz, std::uint32_t rate, ChipFamily family);

// "20000000", "20MHz", "11.0592MHz", "4mhz": the frequency in Hz, or nothing
// when the text is no such frequency or not a whole number of Hz.
std::optional<std::uint32_t> ParseFrequency(std::string_view text);

// "20MHz", "11.0592MHz", "3.6864MHz".
std::string CrystalName(std::uint32_t crystalHz);

// "3.6864MHz, 4MHz, ... or 20MHz".
std::string CrystalChoices();

bool IsCatalogueCrystal(std::uint32_t crystalHz);

// "+1.73 %", "-0.16 %", "0.00 %".
std::string PercentText(double percent);

}  // namespace korvane::catalogue
