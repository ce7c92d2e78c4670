#include "serial/port_names.h"

#include <cstddef>

namespace korvane {

unsigned ComNumber(const std::string& name) {
    constexpr std::size_t Prefix = 3;
    constexpr std::size_t MaxDigits = 6;  // keeps the value far from overflow
    if (name.size() <= Prefix || name.size() > Prefix + MaxDigits || name.compare(0, Prefix, "COM") != 0 ||
        name[Prefix] == '0') {
        return 0;
    }
    unsigned n = 0;
    for (std::size_t i = Prefix; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return n;
}

std::string ComName(unsigned n) { return "COM" + std::to_string(n); }

}  // namespace korvane
