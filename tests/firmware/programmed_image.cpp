#include "tests/firmware/programmed_image.h"

#include <cstdio>
#include <string>

namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

std::uint16_t WordAt(const WordImage& image, std::uint32_t address, std::uint16_t blank) {
    const auto found = image.find(address);
    return found == image.end() ? blank : found->second;
}

::testing::AssertionResult BootloaderIntact(const WordImage& dump, const WordImage& bootloader, const Chip& chip) {
    const std::uint32_t vector = chip.UserVector();
    for (std::uint32_t a = 0; a < chip.programWords; ++a) {
        const bool own = a < 4 || (a >= chip.BootloaderStart() && (a < vector || a >= vector + 4));
        if (own && WordAt(dump, a) != WordAt(bootloader, a))
            return ::testing::AssertionFailure() << "bootloader word " << Hex(a) << " is " << Hex(WordAt(dump, a))
                                                 << ", was " << Hex(WordAt(bootloader, a));
    }
    // The dump holds the first configuration word only (gpsim keeps no second).
    if (WordAt(dump, korvane::chips::ClassicMap.configWord) !=
        WordAt(bootloader, korvane::chips::ClassicMap.configWord))
        return ::testing::AssertionFailure()
               << "configuration word changed to " << Hex(WordAt(dump, korvane::chips::ClassicMap.configWord));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HoldsProgram(const WordImage& dump, const WordImage& program, bool eepromWritten,
                                        const Chip& chip) {
    for (const auto& [address, word] : program) {
        if (address < chip.programWords) {
            const std::uint32_t where = address < 4 ? chip.UserVector() + address : address;
            if (WordAt(dump, where) != word)
                return ::testing::AssertionFailure()
                       << "program word " << Hex(address) << " (at " << Hex(where) << ") is "
                       << Hex(WordAt(dump, where)) << ", file has " << Hex(word);
        }
    }
    for (std::uint32_t i = 0; i < chip.eepromBytes; ++i) {
        const std::uint32_t address = korvane::chips::ClassicMap.eepromFirstWord + i;
        const bool inFile = program.count(address) != 0;
        const std::uint16_t expected = eepromWritten && inFile ? (program.at(address) & 0xFF) : 0xFF;
        if ((WordAt(dump, address) & 0xFF) != expected)
            return ::testing::AssertionFailure() << "EEPROM byte " << i << " is " << Hex(WordAt(dump, address) & 0xFF)
                                                 << ", expected " << Hex(expected);
    }
    return ::testing::AssertionSuccess();
}
