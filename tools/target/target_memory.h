// The memory of a PIC16F87x-class part as the virtual bootloader sees it:
// the whole classic map (its program words, ID and configuration words and
// EEPROM bytes). Every cell remembers whether it was written, so a dump can
// hold exactly what the host sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "chips/memory_map.h"

namespace korvane::target {

enum class MemoryArea { Program, Config, Eeprom, Outside };

class TargetMemory {
public:
    static constexpr const chips::MemoryMap& Map = chips::ClassicMap;
    static constexpr std::size_t ProgramWords = Map.programWords;
    static constexpr std::size_t ConfigWords = Map.ConfigWords();
    static constexpr std::size_t EepromBytes = Map.eepromBytes;
    static constexpr std::uint16_t ConfigFirstWord = Map.configFirstWord;
    static constexpr std::uint16_t EepromFirstWord = Map.eepromFirstWord;
    static constexpr std::uint16_t WordMask = chips::WordMask;
    static constexpr std::uint16_t ErasedWord = chips::ErasedWord;
    static constexpr std::uint8_t ErasedEepromByte = chips::ErasedEepromByte;

    static MemoryArea AreaOf(std::uint16_t wordAddress);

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
    template <typename T, std::size_t N>
    static std::array<Cell<T>, N> Erased(T value) {
        std::array<Cell<T>, N> cells;
        cells.fill(Cell<T>{value, false});
        return cells;
    }

    std::array<Cell<std::uint16_t>, ProgramWords> program_ = Erased<std::uint16_t, ProgramWords>(ErasedWord);
    std::array<Cell<std::uint16_t>, ConfigWords> config_ = Erased<std::uint16_t, ConfigWords>(ErasedWord);
    std::array<Cell<std::uint8_t>, EepromBytes> eeprom_ = Erased<std::uint8_t, EepromBytes>(ErasedEepromByte);
    std::size_t configWrites_ = 0;
    std::size_t outsideWrites_ = 0;
};

}  // namespace korvane::target
