#include "catalogue/chips.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvane::catalogue {

namespace {

// From each chip's datasheet: program memory in words, data EEPROM in bytes.
constexpr std::array<Chip, 13> ChipTable{{
    {"16F873A", 4096, 128, ChipFamily::F87xA},
    {"16F874A", 4096, 128, ChipFamily::F87xA},
    {"16F876A", 8192, 256, ChipFamily::F87xA},
    {"16F877A", 8192, 256, ChipFamily::F87xA},
    {"16F873", 4096, 128, ChipFamily::F87x},
    {"16F874", 4096, 128, ChipFamily::F87x},
    {"16F876", 8192, 256, ChipFamily::F87x},
    {"16F877", 8192, 256, ChipFamily::F87x},
    {"16F882", 2048, 128, ChipFamily::F88x},
    {"16F883", 4096, 256, ChipFamily::F88x},
    {"16F884", 4096, 256, ChipFamily::F88x},
    {"16F886", 8192, 256, ChipFamily::F88x},
    {"16F887", 8192, 256, ChipFamily::F88x},
}};

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

}  // namespace

std::string Chip::ProcessorName() const {
    std::string processor(1, 'p');
    processor += name;
    std::transform(processor.begin(), processor.end(), processor.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return processor;
}

std::span<const Chip> Chips() { return ChipTable; }

std::string_view FamilyName(ChipFamily family) {
    switch (family) {
        case ChipFamily::F87xA: return "16F87xA";
        case ChipFamily::F87x: return "16F87x";
        case ChipFamily::F88x: return "16F88x";
    }
    return "";
}

const Chip* FindChip(std::string_view text) {
    std::string name = UpperCase(text);
    if (name.starts_with("PIC")) name.erase(0, 3);
    const auto found =
        std::find_if(ChipTable.begin(), ChipTable.end(), [&](const Chip& chip) { return chip.name == name; });
    return found == ChipTable.end() ? nullptr : &*found;
}

std::string ChipChoices() {
    std::string text;
    for (std::size_t i = 0; i < ChipTable.size(); ++i) {
        if (i > 0) text += i + 1 == ChipTable.size() ? " and " : ", ";
        text += ChipTable[i].name;
    }
    return text;
}

}  // namespace korvane::catalogue
