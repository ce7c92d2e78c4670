// The number in a numbered name: a device's ("ttyUSB12") or a COM port's
// ("COM12"). The serial link and the settings file read COM names alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvane {

// The number in a name made of `prefix` and up to nine decimal digits:
// "ttyUSB12" after "ttyUSB" gives 12; "ttyUSB", "ttyUSB1x" nothing.
inline std::optional<unsigned long> NumberAfter(std::string_view name, std::string_view prefix) {
    constexpr std::size_t MaxDigits = 9;  // keeps the value below 10^9, within 32 bits
    if (name.size() <= prefix.size() || name.size() > prefix.size() + MaxDigits ||
        name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    unsigned long n = 0;
    for (const char digit : name.substr(prefix.size())) {
        if (digit < '0' || digit > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned long>(digit - '0');
    }
    return n;
}

// "COMn" with n a plain decimal number from 1 on, at most six digits and no
// leading zero, gives n; anything else 0.
inline unsigned ComNumber(std::string_view name) {
    constexpr std::string_view Prefix = "COM";
    constexpr std::size_t MaxDigits = 6;
    const std::optional<unsigned long> n = NumberAfter(name, Prefix);
    if (!n || name.size() > Prefix.size() + MaxDigits || name[Prefix.size()] == '0') return 0;
    return static_cast<unsigned>(*n);
}

}  // namespace korvane
