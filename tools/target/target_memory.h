// The memory of a PIC16 as the virtual bootloader sees it: the whole of one
// memory map (its program words, ID and configuration words and EEPROM
// bytes), the classic map unless a chip of another is played. Every cell
// remembers whether it was written, so a dump can hold exactly what the
// host sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chips/memory_map.h"

namespace korvane::target {

enum class MemoryArea { Program, Config, Eeprom, Outside };

class TargetMemory {
public:
    static constexpr std::uint16_t WordMask = chips::WordMask;
    static constexpr std::uint16_t ErasedWord = chips::ErasedWord;
    static constexpr std::uint8_t ErasedEepromByte = chips::ErasedEepromByte;

    explicit TargetMemory(const chips::MemoryMap& map = chips::ClassicMap);

    const chips::MemoryMap& Map() const { return *map_; }
    std::size_t ProgramWords() const { return program_.size(); }
    std::size_t ConfigWords() const { return config_.size(); }
    std::size_t EepromBytes() const { return eeprom_.size(); }

    MemoryArea AreaOf(std::uint16_t wordAddress) const;

    // Program and config words keep 14 bits; an EEPROM cell keeps the
    // word's low byte. A word beyond the EEPROM is counted and dropped.
    MemoryArea Write(std::uint16_t wordAddress, std::uint16_t value);

    // Indexes are relative to the start of each area.
    std::uint16_t ProgramWord(std::size_t index) const { return program_[index].value; }
    bool ProgramWritten(std::size_t index) const { return program_[index].written; }
    std::uint16_t ConfigWord(std::size_t index) const { return config_[index].value; }
    bool ConfigWritten(std::size_t index) const { return config_[index].written; }
    std::uint8_t EepromByte(std::size_t index) const { return eeprom_[index].value; }
    bool EepromWritten(std::size_t index) const { return eeprom_[index].written; }

    bool AnyConfigWritten() const { return configWrites_ > 0; }
    std::size_t OutsideWrites() const { return outsideWrites_; }

private:
    template <typename T>
    struct Cell {
        T value;
        bool written = false;
    };

    const chips::MemoryMap* map_;
    std::vector<Cell<std::uint16_t>> program_;
    std::vector<Cell<std::uint16_t>> config_;
    std::vector<Cell<std::uint8_t>> eeprom_;
    std::size_t configWrites_ = 0;
    std::size_t outsideWrites_ = 0;
};

}  // namespace korvane::target
