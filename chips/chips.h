// The PIC16 chips Korvane programs, every fact about them in one table: the
// family, program memory and EEPROM, the memory map as HEX files and the
// bootloader address it, how the chip writes its own program memory, the
// bootloader's page, and the configuration words with their fields. A chip is
// added here; the catalogue, the plan, korvane-target, the tests and (held to
// this table by a test) the firmware's chip_settings.inc read it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chips/memory_map.h"

namespace korvane::chips {

enum class ChipFamily {
    F87xA,  // 16F873A..16F877A: four-word write blocks, erased by the write itself
    F87x,   // 16F873..16F877: one word at a time
    F88x,   // 16F882..16F887: write latches, 16-word row erase
    // The enhanced mid-range (the enhanced map): write latches as large as
    // the row, the row erased on its own; grouped by row size and by the
    // fields of their configuration words.
    F1822,  // 12F1822, 16F1823: 16-word rows
    F1825,  // 12F1840, 16F1825: 32-word rows
    F170x,  // 16F1705, 16F1709: 32-word rows, no data EEPROM, pin selection (PPS)
    F178x,  // 16F1788: 32-word rows
};

// One field of a configuration word: "BOREN", its bits, and the setting it
// belongs to as a user knows it ("brown-out"), empty for the fields no
// program's behaviour hangs on for the user (the power-up timer, DEBUG, ...).
struct ConfigField {
    std::string_view name;
    std::uint16_t mask;
    std::string_view setting;
};

struct ConfigWord {
    std::uint32_t wordAddress;  // 0x2007
    std::span<const ConfigField> fields;
    // The values the catalogue's builds of the bootloader write to this word,
    // at every supply and crystal: the chip runs with one of them, whatever
    // a program's HEX file says (the bootloader never writes this word).
    std::span<const std::uint16_t> bootloaderValues;

    // The field called name; its mask is 0 when the word has no such field.
    ConfigField Field(std::string_view name) const;
};

// The classic chips' bootloader, relative to the firmware folder.
inline constexpr std::string_view ClassicBootloaderSource = "bootloader.asm";
// The instruction cycles the classic bootloader spends on a frame byte that
// is waiting (RX_BYTE_CYCLES in its clock_settings.inc).
inline constexpr std::uint32_t ClassicReceiveCyclesPerByte = 26;

struct Family {
    ChipFamily id;
    std::string_view name;  // "16F87xA"
    const MemoryMap* map;
    // How the chip erases program memory: in rows of this many words, erased
    // by the write of the row's first block when eraseByWrite is false; with
    // eraseByWrite every committed write erases the words it programs.
    std::uint16_t eraseRowWords;
    bool eraseByWrite;
    // The words the bootloader reads, changes and writes back as one unit: a
    // whole number of the chip's write blocks and erase rows, aligned to them.
    std::uint16_t bootloaderRowWords;
    // The program's first words, which the bootloader keeps in its own page
    // (word 0 keeps the jump to the bootloader).
    std::uint16_t relocatedWords;
    std::span<const ConfigWord> configWords;
    // Typical self-write times in microseconds (docs/firmware.md quotes the
    // sources): one committed program memory write (a block, or one word on
    // the 16F87x, with its erase) and one data EEPROM byte.
    std::uint32_t programWriteMicros;
    std::uint32_t eepromWriteMicros;
    // The fastest crystal the datasheet allows, in Hz, on a 5 V and on a
    // 3.3 V supply (docs/firmware.md quotes the sources), and whether the
    // part that runs at 3.3 V is a low-voltage one of its own ("PIC16LF877A").
    std::uint32_t fastestCrystalAt5V;
    std::uint32_t fastestCrystalAt3V3;
    bool lowVoltageParts;
    // Whether the USART's baud rate generator may count 16 bits (BRG16).
    bool sixteenBitBaud = false;
    // The bootloader's source the catalogue assembles for the family's
    // chips, relative to the firmware folder.
    std::string_view bootloaderSource = ClassicBootloaderSource;
    // What that source's builds take: the fastest rate it is built for, and
    // the instruction cycles it spends on a frame byte that is waiting
    // (RX_BYTE_CYCLES in the source's clock_settings.inc).
    std::uint32_t fastestRate = 921600;
    std::uint32_t receiveCyclesPerByte = ClassicReceiveCyclesPerByte;
    // The internal oscillator's clocks the bootloader is also built for, in
    // Hz (no crystal needed); none on the classic chips.
    std::span<const std::uint32_t> internalClocks = {};
};

struct Chip {
    std::string_view name;  // "16F877A"
    std::uint32_t programWords;
    std::uint32_t eepromBytes;
    ChipFamily family;
    std::uint16_t writeBlockWords;  // the words the write latches hold and one write commits
    // The bootloader's pages: the top words of program memory it takes, a
    // whole number of its rows.
    std::uint16_t bootloaderWords;
    // The device ID the chip reads at its device ID word, with the revision
    // bits clear; the bootloader's identity block names the chip by it.
    std::uint16_t deviceId;
    // Why the catalogue ships no bootloader for the chip; empty when it does.
    std::string_view leftOutOfCatalogue = {};

    const Family& Facts() const;
    const MemoryMap& Map() const { return *Facts().map; }
    // The first word of the bootloader; the user's program has every word below it.
    std::uint32_t BootloaderFirstWord() const { return programWords - bootloaderWords; }
    // gpasm's name of the processor: "p16f877a".
    std::string ProcessorName() const;
};

std::span<const Chip> Chips();
std::span<const Family> Families();
const Family& FamilyFacts(ChipFamily family);

std::string_view FamilyName(ChipFamily family);

// "16F877A", "pic16f877a", "PIC16F877A": any case, with or without "PIC".
const Chip* FindChip(std::string_view text);

// The settings (ConfigField::setting, in field order, each once) in which
// value, a configuration word at wordAddress as a program's HEX file gives
// it, differs from every value the chip's bootloader writes there. Empty for
// a word the chip does not have.
std::vector<std::string_view> DifferingSettings(const Chip& chip, std::uint32_t wordAddress, std::uint16_t value);

// "16F873A, 16F874A, ... and 16F887".
std::string ChipChoices();

}  // namespace korvane::chips
