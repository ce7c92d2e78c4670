#include "tools/image/hex_image.h"

#include <cstdio>
#include <stdexcept>

#include "hexfile/pic16_memory.h"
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
    const std::uint32_t eepromEnd = pic16::EepromHexAddress + 2 * pic16::EepromBytes;
    for (const auto& [address, value] : contents.bytes)
        if (address >= pic16::EepromHexAddress && address < eepromEnd && address % 2 == 0)
            image.eeprom[(address - pic16::EepromHexAddress) / 2] = value;
    for (const auto& [word, value] : intel_hex::WordsOf(contents.bytes)) {
        if (word >= pic16::EepromFirstWord && word < pic16::EepromFirstWord + pic16::EepromBytes) continue;
        auto& area = word >= pic16::ConfigFirstWord && word < pic16::EepromFirstWord ? image.config : image.program;
        area[word] = value & pic16::WordMask;
    }
    return image;
}

std::vector<std::string> CompareProgrammed(const PicImage& file, const PicImage& target, bool eeprom) {
    std::vector<std::string> differences;
    for (const auto& [word, value] : file.program) {
        const auto it = target.program.find(word);
        const std::uint16_t got = it == target.program.end() ? 0x3FFF : it->second;
        if (got != value)
            differences.push_back("program word " + Hex(word) + ": file " + Hex(value) + ", target " + Hex(got));
    }
    for (const auto& [word, value] : target.program)
        if (value != 0x3FFF && !file.program.count(word))
            differences.push_back("program word " + Hex(word) + " written but not in the file");
    for (const auto& [word, value] : target.config)
        if (value != 0x3FFF) differences.push_back("config word " + Hex(word) + " was written");
    for (const auto& [address, value] : file.eeprom) {
        const auto it = target.eeprom.find(address);
        const std::uint8_t got = it == target.eeprom.end() ? 0xFF : it->second;
        const std::uint8_t want = eeprom ? value : 0xFF;
        if (got != want)
            differences.push_back("EEPROM byte " + Hex(address) + ": expected " + Hex(want) + ", target " + Hex(got));
    }
    for (const auto& [address, value] : target.eeprom)
        if (value != 0xFF && (!eeprom || !file.eeprom.count(address)))
            differences.push_back("EEPROM byte " + Hex(address) + " written unexpectedly");
    return differences;
}

}  // namespace korvane::image
