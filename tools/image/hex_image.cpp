#include "tools/image/hex_image.h"

#include <cstdio>
#include <stdexcept>

#include "chips/memory_map.h"
#include "tools/intel_hex/intel_hex_reader.h"
#include "tools/intel_hex/pic16_words.h"

namespace korvane::image {

namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

PicImage ReadHexImage(const std::string& path) {
    const intel_hex::HexContents contents = intel_hex::ReadIntelHexFile(path);
    if (!contents.error.empty()) throw std::runtime_error(contents.error);

    PicImage image;
    const chips::MemoryMap& map = chips::ClassicMap;
    const std::uint32_t eepromHex = chips::HexAddressOf(map.eepromFirstWord);
    const std::uint32_t eepromEnd = chips::HexAddressOf(map.EepromEndWord());
    for (const auto& [address, value] : contents.bytes)
        if (address >= eepromHex && address < eepromEnd && address % 2 == 0)
            image.eeprom[(address - eepromHex) / 2] = value;
    for (const auto& [word, value] : intel_hex::WordsOf(contents.bytes)) {
        if (word >= map.eepromFirstWord && word < map.EepromEndWord()) continue;
        auto& area = map.ClassOf(word) == chips::AddressClass::Config ? image.config : image.program;
        area[word] = value & chips::WordMask;
    }
    return image;
}

std::vector<std::string> CompareProgrammed(const PicImage& file, const PicImage& target, bool eeprom) {
    std::vector<std::string> differences;
    for (const auto& [word, value] : file.program) {
        const auto it = target.program.find(word);
        const std::uint16_t got = it == target.program.end() ? chips::ErasedWord : it->second;
        if (got != value)
            differences.push_back("program word " + Hex(word) + ": file " + Hex(value) + ", target " + Hex(got));
    }
    for (const auto& [word, value] : target.program)
        if (value != chips::ErasedWord && !file.program.count(word))
            differences.push_back("program word " + Hex(word) + " written but not in the file");
    for (const auto& [word, value] : target.config)
        if (value != chips::ErasedWord) differences.push_back("config word " + Hex(word) + " was written");
    for (const auto& [address, value] : file.eeprom) {
        const auto it = target.eeprom.find(address);
        const std::uint8_t got = it == target.eeprom.end() ? chips::ErasedEepromByte : it->second;
        const std::uint8_t want = eeprom ? value : chips::ErasedEepromByte;
        if (got != want)
            differences.push_back("EEPROM byte " + Hex(address) + ": expected " + Hex(want) + ", target " + Hex(got));
    }
    for (const auto& [address, value] : target.eeprom)
        if (value != chips::ErasedEepromByte && (!eeprom || !file.eeprom.count(address)))
            differences.push_back("EEPROM byte " + Hex(address) + " written unexpectedly");
    return differences;
}

}  // namespace korvane::image
