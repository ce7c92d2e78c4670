#include "hexfile/chip_fit.h"

#include "hexfile/hex_fields.h"

namespace korvane {

namespace {

// The ID words, which every chip of these families has, from the area's first word.
constexpr std::uint32_t IdWords = 4;

bool IsConfigWordOf(const chips::Chip& chip, std::uint32_t word) {
    for (const chips::ConfigWord& config : chip.Facts().configWords)
        if (config.wordAddress == word) return true;
    return false;
}

}  // namespace

std::optional<ChipMisfit> MisfitOf(const chips::Chip& chip, std::uint32_t firstWord, std::uint32_t words) {
    if (words == 0) return std::nullopt;
    const chips::MemoryMap& map = chip.Map();
    const std::uint32_t last = firstWord + words - 1;
    switch (map.ClassOf(firstWord)) {
        case chips::AddressClass::Program:
            if (last >= chip.programWords) return ChipMisfit::BeyondProgram;
            if (last >= chip.BootloaderFirstWord()) return ChipMisfit::OnBootloader;
            return std::nullopt;
        case chips::AddressClass::Config:
            for (std::uint32_t word = firstWord; word <= last; ++word)
                if (word >= map.configFirstWord + IdWords && !IsConfigWordOf(chip, word)) return ChipMisfit::NoSuchWord;
            return std::nullopt;
        case chips::AddressClass::Eeprom:
            if (chip.eepromBytes == 0) return ChipMisfit::NoEeprom;
            if (last - map.eepromFirstWord >= chip.eepromBytes) return ChipMisfit::BeyondEeprom;
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ChipMisfit> MisfitOf(const chips::Chip& chip, std::string_view record) {
    return MisfitOf(chip, record, WordAddressOf(record));
}

std::optional<ChipMisfit> MisfitOf(const chips::Chip& chip, std::string_view record, std::uint32_t firstWord) {
    return MisfitOf(chip, firstWord, PairValue(record, 1) / 2u);
}

void CollectConfigWords(const chips::Chip& chip, std::string_view record, std::int64_t line, FileConfigWords& words) {
    CollectConfigWords(chip, record, WordAddressOf(record), line, words);
}

void CollectConfigWords(const chips::Chip& chip, std::string_view record, std::uint32_t first, std::int64_t line,
                        FileConfigWords& words) {
    const unsigned count = PairValue(record, 1) / 2u;
    for (unsigned j = 0; j < count; ++j) {
        const std::uint32_t word = first + j;
        if (!IsConfigWordOf(chip, word)) continue;
        const auto value =
            static_cast<std::uint16_t>(PairValue(record, 9 + 4 * j) | PairValue(record, 11 + 4 * j) << 8);
        words[word] = {value, line};
    }
}

}  // namespace korvane
