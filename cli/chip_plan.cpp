#include "cli/chip_plan.h"

#include <cstdint>
#include <map>

#include "cli/console.h"
#include "hexfile/hex_fields.h"
#include "hexfile/hex_file.h"
#include "loader/line_action.h"
#include "loader/protocol.h"

namespace korvane::cli {

namespace {

// The bootloader's frame buffer: a frame with more data bytes is refused whole.
constexpr unsigned FrameDataBytes = 32;

struct ConfigValue {
    std::uint16_t value = 0;
    long line = 0;
};

}  // namespace

bool PrintChipPlan(const std::string& file, bool eeprom, const chips::Chip& chip, std::FILE* out) {
    const unsigned bootFirst = chip.BootloaderFirstWord();
    const unsigned programEnd = chip.programWords;
    const chips::MemoryMap& map = chip.Map();
    const unsigned resetWords = chip.Facts().relocatedWords;
    const std::string name(chip.name);
    Print(out, "On the %s: bootloader at 0x%04X-0x%04X, the program's words 0x0000-0x%04X, EEPROM 0-%u\n", name.c_str(),
          bootFirst, programEnd - 1, bootFirst - 1, chip.eepromBytes - 1u);
    HexFile hex(file);
    hex.Reset();
    std::string line;
    long number = 0;
    long firstRefused = 0;
    std::map<std::uint16_t, ConfigValue> config;
    LineJudge judge(map);
    while (!hex.Eof()) {
        hex.ReadLine(line);
        ++number;
        const LineAction action = ActionFor(judge.Classify(line), line, eeprom, map);
        if (action == LineAction::Stop) break;
        if (action == LineAction::HexError) {
            hex.Close();
            return false;  // the plan above has said where the run stops
        }
        if (action == LineAction::KeepConfig) {
            const std::uint16_t first = WordAddressOf(line);
            const unsigned count = PairValue(line, 1);
            for (unsigned j = 0; 2 * j + 1 < count; ++j) {
                const auto word = static_cast<std::uint16_t>(first + j);
                const auto value =
                    static_cast<std::uint16_t>(PairValue(line, 9 + 4 * j) | PairValue(line, 11 + 4 * j) << 8);
                // The configuration words a file may set; the bootloader keeps its own.
                if (word >= map.configWord && word <= map.lastConfigWord) config[word] = {value, number};
            }
            continue;
        }
        if (action != LineAction::Send) continue;
        const WriteFrame frame = BuildWriteFrame(line);
        const unsigned first = frame.bytes[1] << 8 | frame.bytes[2];
        const unsigned words = frame.bytes[3] / 2u;
        const char* refusal = nullptr;
        char where[96];
        // Judged first, as the bootloader does, wherever the record lies.
        if (frame.bytes[3] > FrameDataBytes) {
            std::snprintf(where, sizeof where, "%u data bytes, more than the %u a frame of the bootloader holds",
                          static_cast<unsigned>(frame.bytes[3]), FrameDataBytes);
            Print(out, "line %ld: refused: %s\n", number, where);
            if (firstRefused == 0) firstRefused = number;
            continue;
        }
        if (words == 0) continue;
        const unsigned last = first + words - 1;
        if (map.ClassOf(first) == chips::AddressClass::Eeprom) {
            const unsigned firstByte = first - map.eepromFirstWord;
            if (firstByte + words > chip.eepromBytes) {
                std::snprintf(where, sizeof where, "EEPROM bytes %u-%u lie beyond the %u bytes of EEPROM", firstByte,
                              firstByte + words - 1, static_cast<unsigned>(chip.eepromBytes));
                refusal = where;
            }
        } else if (last >= programEnd) {
            std::snprintf(where, sizeof where, "words 0x%04X-0x%04X lie beyond program memory (0x0000-0x%04X)", first,
                          last, programEnd - 1);
            refusal = where;
        } else if (last >= bootFirst) {
            std::snprintf(where, sizeof where, "words 0x%04X-0x%04X fall on the bootloader (0x%04X-0x%04X)", first,
                          last, bootFirst, programEnd - 1);
            refusal = where;
        } else if (first < resetWords) {
            Print(out,
                  "line %ld: words 0x%04X-0x%04X are the program's start: the bootloader keeps them in its own "
                  "memory and runs them after its 300 ms window; word 0 keeps the jump to the bootloader\n",
                  number, first, last < resetWords ? last : resetWords - 1u);
        }
        if (refusal != nullptr) {
            Print(out, "line %ld: refused: %s\n", number, refusal);
            if (firstRefused == 0) firstRefused = number;
        }
    }
    hex.Close();
    for (const auto& [word, found] : config)
        Print(out,
              "line %ld: configuration word 0x%04X = 0x%04X: never sent; the %s keeps the configuration "
              "burnt with the bootloader (oscillator, watchdog and the rest)\n",
              found.line, word, found.value, name.c_str());
    if (firstRefused != 0)
        Print(out, "the bootloader refuses line %ld: the run would end there with \"Wrong writing !\"\n", firstRefused);
    else
        Print(out, "the %s's bootloader takes every record the run sends\n", name.c_str());
    return firstRefused != 0;
}

}  // namespace korvane::cli
