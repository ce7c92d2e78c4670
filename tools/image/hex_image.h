// A PIC16 memory image read from an Intel HEX file, and the comparison of a
// programmed image with the file it came from.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvane::image {

struct PicImage {
    std::map<std::uint32_t, std::uint16_t> program;  // word address -> 14-bit word
    std::map<std::uint32_t, std::uint16_t> config;   // the ID and configuration words, by word address
    std::map<std::uint32_t, std::uint8_t> eeprom;    // EEPROM byte index -> byte
};

// Reads a PIC16 HEX file into words: byte address 2w is the low byte of word
// w. Throws std::runtime_error, naming the line, on a file that isn't well
// formed.
PicImage ReadHexImage(const std::string& path);

// What a target should hold after being programmed from `file`: its program
// words, its EEPROM bytes only with `eeprom`, and never a config word.
// Erased cells (chips::ErasedWord, chips::ErasedEepromByte) in the target
// count as not written.
// Returns the differences, one line each; empty when they agree.
std::vector<std::string> CompareProgrammed(const PicImage& file, const PicImage& target, bool eeprom);

}  // namespace korvane::image
