#include "tools/image/hex_image.h"

#include <cstdio>
#include <stdexcept>

#include "boot/hex_file.h"
#include "boot/protocol.h"

namespace korvane::image {

namespace {

constexpr std::uint32_t ConfigByte = 0x4000;
constexpr std::uint32_t EepromByte = 0x4200;
constexpr std::uint32_t EepromEndByte = EepromByte + 2 * 256;

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

PicImage ReadHexImage(const std::string& path) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    HexFile hex(path);
    hex.Reset();
    std::string line;
    std::uint32_t base = 0;
    long number = 0;
    while (!hex.Eof()) {
        hex.ReadLine(line);
        ++number;
        if (line.empty()) continue;
        if (line[0] != ':' || line.size() < 11)
            throw std::runtime_error(path + ": line " + std::to_string(number) + " is no record");
        const unsigned count = PairValue(line, 1);
        if (line.size() < 11 + 2 * count)
            throw std::runtime_error(path + ": line " + std::to_string(number) + " is too short");
        const std::uint32_t offset = PairValue(line, 3) * 256u + PairValue(line, 5);
        const unsigned type = PairValue(line, 7);
        if (type == 0x01) break;
        if (type == 0x04) base = (PairValue(line, 9) * 256u + PairValue(line, 11)) << 16;
        if (type == 0x02) base = (PairValue(line, 9) * 256u + PairValue(line, 11)) << 4;
        if (type != 0x00) continue;
        for (unsigned i = 0; i < count; ++i) bytes[base + offset + i] = PairValue(line, 9 + 2 * i);
    }

    PicImage image;
    for (const auto& [address, value] : bytes) {
        const std::uint32_t word = address / 2;
        const bool high = address % 2 == 1;
        if (address >= EepromByte && address < EepromEndByte) {
            if (!high) image.eeprom[word - EepromByte / 2] = value;
        } else {
            auto& map = address >= ConfigByte && address < EepromByte ? image.config : image.program;
            auto [it, inserted] = map.try_emplace(word, std::uint16_t{0x3FFF});
            if (inserted) it->second = 0;
            it->second = static_cast<std::uint16_t>(high ? (it->second & 0x00FF) | (value << 8)
                                                         : (it->second & 0xFF00) | value);
        }
    }
    for (auto* map : {&image.program, &image.config})
        for (auto& [word, value] : *map) value &= 0x3FFF;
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
