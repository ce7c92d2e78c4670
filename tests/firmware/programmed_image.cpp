#include "tests/firmware/programmed_image.h"

#include <cstdio>
#include <string>

namespace {

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

std::uint16_t word_at(const WordImage& image, std::uint32_t address, std::uint16_t blank) {
    const auto found = image.find(address);
    return found == image.end() ? blank : found->second;
}

::testing::AssertionResult bootloader_intact(const WordImage& dump, const WordImage& bootloader) {
    for (std::uint32_t a = 0; a < korvane::pic16::ProgramWords; ++a) {
        const bool own = a < 4 || (a >= BootloaderStart && (a < UserVector || a >= UserVector + 4));
        if (own && word_at(dump, a) != word_at(bootloader, a))
            return ::testing::AssertionFailure() << "bootloader word " << hex(a) << " is " << hex(word_at(dump, a))
                                                 << ", was " << hex(word_at(bootloader, a));
    }
    if (word_at(dump, korvane::pic16::ConfigWord) != word_at(bootloader, korvane::pic16::ConfigWord))
        return ::testing::AssertionFailure()
               << "configuration word changed to " << hex(word_at(dump, korvane::pic16::ConfigWord));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult holds_program(const WordImage& dump, const WordImage& program, bool eeprom_written) {
    for (const auto& [address, word] : program) {
        if (address < korvane::pic16::ProgramWords) {
            const std::uint32_t where = address < 4 ? UserVector + address : address;
            if (word_at(dump, where) != word)
                return ::testing::AssertionFailure()
                       << "program word " << hex(address) << " (at " << hex(where) << ") is "
                       << hex(word_at(dump, where)) << ", file has " << hex(word);
        }
    }
    for (std::uint32_t i = 0; i < korvane::pic16::EepromBytes; ++i) {
        const std::uint32_t address = korvane::pic16::EepromFirstWord + i;
        const bool in_file = program.count(address) != 0;
        const std::uint16_t expected = eeprom_written && in_file ? (program.at(address) & 0xFF) : 0xFF;
        if ((word_at(dump, address) & 0xFF) != expected)
            return ::testing::AssertionFailure() << "EEPROM byte " << i << " is " << hex(word_at(dump, address) & 0xFF)
                                                 << ", expected " << hex(expected);
    }
    return ::testing::AssertionSuccess();
}
