#include "tools/target/target_memory.h"

namespace korvane::target {

MemoryArea TargetMemory::AreaOf(std::uint16_t wordAddress) {
    if (wordAddress < ConfigFirstWord) return MemoryArea::Program;
    if (wordAddress < EepromFirstWord) return MemoryArea::Config;
    if (wordAddress < EepromFirstWord + EepromBytes) return MemoryArea::Eeprom;
    return MemoryArea::Outside;
}

MemoryArea TargetMemory::Write(std::uint16_t wordAddress, std::uint16_t value) {
    const MemoryArea area = AreaOf(wordAddress);
    switch (area) {
        case MemoryArea::Program: program_[wordAddress] = {static_cast<std::uint16_t>(value & WordMask), true}; break;
        case MemoryArea::Config:
            config_[wordAddress - ConfigFirstWord] = {static_cast<std::uint16_t>(value & WordMask), true};
            ++configWrites_;
            break;
        case MemoryArea::Eeprom:
            eeprom_[wordAddress - EepromFirstWord] = {static_cast<std::uint8_t>(value & 0xFF), true};
            break;
        case MemoryArea::Outside: ++outsideWrites_; break;
    }
    return area;
}

}  // namespace korvane::target
