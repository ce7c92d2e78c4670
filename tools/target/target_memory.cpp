#include "tools/target/target_memory.h"

namespace korvane::target {

TargetMemory::TargetMemory(const chips::MemoryMap& map)
    : map_(&map),
      program_(map.programWords, {ErasedWord, false}),
      config_(map.ConfigWords(), {ErasedWord, false}),
      eeprom_(map.eepromBytes, {ErasedEepromByte, false}) {}

MemoryArea TargetMemory::AreaOf(std::uint16_t wordAddress) const {
    if (wordAddress < map_->configFirstWord) return MemoryArea::Program;
    if (wordAddress < map_->eepromFirstWord) return MemoryArea::Config;
    if (wordAddress < map_->EepromEndWord()) return MemoryArea::Eeprom;
    return MemoryArea::Outside;
}

MemoryArea TargetMemory::Write(std::uint16_t wordAddress, std::uint16_t value) {
    const MemoryArea area = AreaOf(wordAddress);
    switch (area) {
        case MemoryArea::Program: program_[wordAddress] = {static_cast<std::uint16_t>(value & WordMask), true}; break;
        case MemoryArea::Config:
            config_[wordAddress - map_->configFirstWord] = {static_cast<std::uint16_t>(value & WordMask), true};
            ++configWrites_;
            break;
        case MemoryArea::Eeprom:
            eeprom_[wordAddress - map_->eepromFirstWord] = {static_cast<std::uint8_t>(value & 0xFF), true};
            break;
        case MemoryArea::Outside: ++outsideWrites_; break;
    }
    return area;
}

}  // namespace korvane::target
