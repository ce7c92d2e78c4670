// A HEX file against the chip it is for, when one is named: whether each data
// record's words are memory that chip has and its bootloader leaves to the
// program, and the configuration words the file sets. The run's counting pass
// and --plan --chip judge with it alike.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "chips/chips.h"

namespace korvane {

// Why a data record does not fit the named chip.
enum class ChipMisfit {
    BeyondProgram,  // program words at or above the chip's program memory
    OnBootloader,   // program words in the bootloader's page at the top of it
    BeyondEeprom,   // EEPROM bytes beyond the chip's EEPROM
    NoEeprom,       // EEPROM bytes for a chip that has no data EEPROM
    NoSuchWord,     // words of the ID/configuration area the chip does not have
};

// The misfit of words [firstWord, firstWord + words) of a data record that
// lies whole in one area of the chip's map, if any; nothing for no words.
std::optional<ChipMisfit> MisfitOf(const chips::Chip& chip, std::uint32_t firstWord, std::uint32_t words);
// The same for a data record line (LineKind::Data) at its own address, or at
// firstWord where a linear address record moves it (LineJudge::FirstWordOf).
std::optional<ChipMisfit> MisfitOf(const chips::Chip& chip, std::string_view record);
std::optional<ChipMisfit> MisfitOf(const chips::Chip& chip, std::string_view record, std::uint32_t firstWord);

// A configuration word as the file sets it, and the line that set it last.
struct FileConfigWord {
    std::uint16_t value = 0;
    std::int64_t line = 0;
};
using FileConfigWords = std::map<std::uint32_t, FileConfigWord>;  // by word address

// Adds the configuration words of the chip that a data record line
// (LineKind::Data) at firstWord sets to words.
void CollectConfigWords(const chips::Chip& chip, std::string_view record, std::uint32_t firstWord, std::int64_t line,
                        FileConfigWords& words);
void CollectConfigWords(const chips::Chip& chip, std::string_view record, std::int64_t line, FileConfigWords& words);

}  // namespace korvane
