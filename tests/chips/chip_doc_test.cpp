// docs/firmware.md's table of the chips held to the chip table: every chip
// in one row, with its program words, the bootloader's first and last word,
// the words left to the program and the EEPROM bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "chips/chips.h"

namespace korvane::chips {
namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

TEST(FirmwareDoc, ChipTableIsTheChipTable) {
    std::ifstream in(KORVANE_FIRMWARE_DOC);
    ASSERT_TRUE(in) << KORVANE_FIRMWARE_DOC;
    // | 16F873A, 16F874A | 4096 ..., and the enhanced chips' rows: | 12F1822, 16F1823 | 2048 (0x0000–0x0FFF) |
    // 0x0E00–0x0FFF | 3580 (...), 87.4 % | 128 | 4-word latches |
    const std::regex row(
        R"(^\| ((?:12|16)F[0-9A-Z, ]+) \| (\d+)[^|]* \| (0x[0-9A-F]{4})–(0x[0-9A-F]{4}) \| (\d+)[^|]* \| (\d+) \|)");
    std::map<std::string, std::string> rows;  // chip -> its row as the table should give it
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        std::stringstream names(m[1].str());
        for (std::string name; std::getline(names, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            rows[name] = m[2].str() + " " + m[3].str() + "-" + m[4].str() + " " + m[5].str() + " " + m[6].str();
        }
    }
    ASSERT_EQ(rows.size(), Chips().size()) << "chips in the document's table";
    for (const Chip& chip : Chips()) {
        const std::uint32_t first = chip.BootloaderFirstWord();
        const std::uint32_t left = first - chip.Facts().relocatedWords;
        const std::string expected = std::to_string(chip.programWords) + " " + Hex(first) + "-" +
                                     Hex(chip.programWords - 1) + " " + std::to_string(left) + " " +
                                     std::to_string(chip.eepromBytes);
        EXPECT_EQ(rows[std::string(chip.name)], expected) << chip.name;
    }
}

}  // namespace
}  // namespace korvane::chips
