#include "serial/port_names.h"

#include <cstddef>

namespace korvane {

std::optional<unsigned long> NumberAfter(std::string_view name, std::string_view prefix) {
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

unsigned ComNumber(const std::string& name) {
    constexpr std::string_view Prefix = "COM";
    constexpr std::size_t MaxDigits = 6;
    const std::optional<unsigned long> n = NumberAfter(name, Prefix);
    if (!n || name.size() > Prefix.size() + MaxDigits || name[Prefix.size()] == '0') return 0;
    return static_cast<unsigned>(*n);
}

std::string ComName(unsigned n) { return "COM" + std::to_string(n); }

}  // namespace korvane
