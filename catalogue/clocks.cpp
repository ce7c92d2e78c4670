#include "catalogue/clocks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace korvane::catalogue {

namespace {

constexpr std::array<std::uint32_t, 12> CrystalTable{3686400,  4000000,  7372800,  8000000,  10000000, 11059200,
                                                     12000000, 14745600, 16000000, 18432000, 19660800, 20000000};
constexpr std::array<std::uint32_t, 11> RateTable{2400,  4800,   9600,   19200,  38400, 56000,
                                                  57600, 115200, 230400, 460800, 921600};

constexpr std::uint32_t LargestDivisor = 256;
// Above this rate the 16-bit generator is taken only at a divisor gpsim
// receives at (no build ships that no simulation has run).
constexpr std::uint32_t LargestRateWithAnyDivisor = 56000;

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

std::span<const std::uint32_t> Crystals() { return CrystalTable; }
std::span<const std::uint32_t> Rates() { return RateTable; }

namespace {

struct Generator {
    std::uint64_t clocksPerBit;
    std::uint64_t divisor;
    // |crystal - period| and period, period = clocks per bit * divisor * rate.
    std::uint64_t off;
    std::uint64_t period;
};

Generator GeneratorFor(std::uint64_t xtal, std::uint64_t rate, std::uint64_t clocksPerBit) {
    Generator g{clocksPerBit, (xtal + clocksPerBit * rate / 2) / (clocksPerBit * rate), 0, 0};
    g.period = g.clocksPerBit * g.divisor * rate;
    g.off = g.period > xtal ? g.period - xtal : xtal - g.period;
    return g;
}

// The error in units of 1/100000, rounded down, as the assembler compares them.
std::uint64_t ErrorUnits(const Generator& g) { return g.off * 1000 / (g.period / 100); }

// Whether gpsim receives at the 16-bit generator's divisor T (instruction
// cycles a bit). Its receiver takes a bit's three samples T/4 cycles apart
// and goes on to the next bit T/2 cycles later, each step rounded down, so a
// bit lasts P = 2 * (T/4) + T/2 cycles there, up to 2 fewer than T; the
// middle sample of the stop bit falls at 2 * (T/4) + 9 * P cycles after the
// start edge. The byte is taken as sent when that sample lies at least one
// cycle inside the stop bit, which begins 9 * crystal / (4 * rate) cycles
// after the start edge; otherwise gpsim reads the stop bit from bit 7 and,
// where that is 0, stores the byte shifted by one with a framing error.
bool SimulatorReceives(std::uint64_t xtal, std::uint64_t rate, std::uint64_t divisor) {
    const std::uint64_t sampleStep = divisor / 4;
    const std::uint64_t bitCycles = 2 * sampleStep + divisor / 2;
    return 4 * rate * (2 * sampleStep + 9 * bitCycles - 1) >= 9 * xtal;
}

}  // namespace

UsartSetting UsartFor(std::uint32_t crystalHz, std::uint32_t rate, ChipFamily family) {
    UsartSetting setting;
    if (rate == 0) return setting;
    const std::uint64_t xtal = crystalHz;
    const chips::Family& facts = chips::FamilyFacts(family);
    setting.receivable = 10 * xtal >= 4ULL * facts.receiveCyclesPerByte * rate;
    setting.rateAllowed = rate <= facts.fastestRate;
    Generator g = GeneratorFor(xtal, rate, 16);
    setting.highSpeed = g.divisor <= LargestDivisor;
    if (!setting.highSpeed) g = GeneratorFor(xtal, rate, 64);
    if (g.divisor < 1 || g.divisor > LargestDivisor) return setting;
    if (facts.sixteenBitBaud) {
        const Generator wide = GeneratorFor(xtal, rate, 4);
        if (wide.divisor >= 1 && wide.divisor <= LargestDivisor && ErrorUnits(wide) < ErrorUnits(g) &&
            (rate <= LargestRateWithAnyDivisor || SimulatorReceives(xtal, rate, wide.divisor))) {
            g = wide;
            setting.highSpeed = true;
            setting.sixteenBit = true;
        }
    }
    setting.divisor = static_cast<std::uint32_t>(g.divisor);
    setting.madeRate = static_cast<std::uint32_t>(xtal / (g.clocksPerBit * g.divisor));
    setting.errorPercent =
        (static_cast<double>(xtal) / static_cast<double>(g.clocksPerBit * g.divisor) - rate) * 100.0 / rate;
    setting.workable = g.off * 100 <= g.period * LargestErrorPercent;
    return setting;
}

std::vector<std::uint32_t> NearestWorkableRates(std::uint32_t crystalHz, std::uint32_t rate, ChipFamily family) {
    std::vector<std::uint32_t> rates;
    for (const std::uint32_t candidate : RateTable)
        if (UsartFor(crystalHz, candidate, family).Buildable()) rates.push_back(candidate);
    // How many times faster or slower than the rate asked for.
    const auto distance = [rate](std::uint32_t r) {
        return r > rate ? static_cast<double>(r) / rate : static_cast<double>(rate) / r;
    };
    std::stable_sort(rates.begin(), rates.end(), [&](std::uint32_t a, std::uint32_t b) {
        return distance(a) != distance(b) ? distance(a) < distance(b) : a > b;
    });
    return rates;
}

std::optional<std::uint32_t> ParseFrequency(std::string_view text) {
    std::uint64_t scale = 1;
    if (text.size() > 3 && EqualsIgnoringCase(text.substr(text.size() - 3), "mhz")) {
        scale = 1000000;
        text.remove_suffix(3);
    } else if (text.size() > 2 && EqualsIgnoringCase(text.substr(text.size() - 2), "hz")) {
        text.remove_suffix(2);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto digitsOnly = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || whole.size() > 10 || !digitsOnly(whole) || !digitsOnly(fraction)) return std::nullopt;
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    std::uint64_t hz = 0;
    for (const char c : whole) hz = hz * 10 + static_cast<std::uint64_t>(c - '0');
    hz *= scale;
    std::uint64_t place = scale;
    for (const char c : fraction) {
        if (place % 10 != 0) return std::nullopt;  // finer than 1 Hz
        place /= 10;
        hz += place * static_cast<std::uint64_t>(c - '0');
    }
    if (hz == 0 || hz > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(hz);
}

std::string CrystalName(std::uint32_t crystalHz) {
    std::string text = std::to_string(crystalHz / 1000000);
    std::string fraction = std::to_string(1000000 + crystalHz % 1000000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text + "MHz";
}

std::string CrystalChoices() {
    std::string text;
    for (std::size_t i = 0; i < CrystalTable.size(); ++i) {
        if (i > 0) text += i + 1 == CrystalTable.size() ? " or " : ", ";
        text += CrystalName(CrystalTable[i]);
    }
    return text;
}

bool IsCatalogueCrystal(std::uint32_t crystalHz) {
    return std::find(CrystalTable.begin(), CrystalTable.end(), crystalHz) != CrystalTable.end();
}

std::string PercentText(double percent) {
    char text[32];
    const double rounded = std::round(percent * 100) / 100;
    std::snprintf(text, sizeof text, "%s%.2f %%", rounded > 0 ? "+" : rounded < 0 ? "-" : "", std::fabs(rounded));
    return text;
}

}  // namespace korvane::catalogue
