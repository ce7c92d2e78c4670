#include "cli/chip_plan.h"

#include <cstdint>
#include <optional>
#include <string>

#include "cli/console.h"
#include "common/line_ends.h"
#include "hexfile/chip_fit.h"
#include "hexfile/hex_fields.h"
#include "hexfile/hex_file.h"
#include "hexfile/hex_survey.h"
#include "loader/hex_error_text.h"
#include "loader/line_action.h"
#include "loader/row_frames.h"

namespace korvane::cli {

namespace {

// The frames a run with the chip named sends: those that join several
// records get a line, all are counted.
struct FramePrinter {
    std::FILE* out;
    long frames = 0;
    long records = 0;

    void operator()(const std::optional<JoinedFrame>& joined) {
        if (!joined) return;
        ++frames;
        records += static_cast<long>(joined->records);
        if (joined->records > 1)
            Print(out, "lines %lld-%lld: one write frame of the bootloader's row (%s, word 0x%04X, %u bytes)\n",
                  static_cast<long long>(joined->firstLine), static_cast<long long>(joined->lastLine),
                  joined->area == chips::AddressClass::Program ? "program" : "EEPROM",
                  static_cast<unsigned>(joined->wordAddress), static_cast<unsigned>(joined->frame.bytes[3]));
    }
};

}  // namespace

bool PrintChipPlan(const std::string& file, bool eeprom, const chips::Chip& chip, std::FILE* out, std::FILE* err) {
    const unsigned bootFirst = chip.BootloaderFirstWord();
    const unsigned programEnd = chip.programWords;
    const chips::MemoryMap& map = chip.Map();
    const unsigned resetWords = chip.Facts().relocatedWords;
    const std::string name(chip.name);
    const std::string eepromText =
        chip.eepromBytes == 0 ? "no data EEPROM" : "EEPROM 0-" + std::to_string(chip.eepromBytes - 1u);
    Print(out, "On the %s: bootloader at 0x%04X-0x%04X, the program's words 0x0000-0x%04X, %s\n", name.c_str(),
          bootFirst, programEnd - 1, bootFirst - 1, eepromText.c_str());
    HexFile hex(file);
    hex.Reset();
    std::string line;
    long number = 0;
    long firstRefused = 0;           // the first record the bootloader refuses
    std::optional<HexFault> misfit;  // the first record the run's count refuses with the chip named
    FileConfigWords config;
    LineJudge judge(map);
    // As the run with the chip named sends them: a frame per row of the
    // bootloader's, of up to the bytes its frame buffer holds (a frame with
    // more is refused whole).
    const unsigned frameDataBytes = chip.Facts().largestFrameBytes;
    RowFrames rows(chip.Facts().bootloaderRowWords, frameDataBytes, map);
    FramePrinter frames{out};
    while (!hex.Eof()) {
        hex.ReadLine(line);
        ++number;
        const LineKind kind = judge.Classify(line);
        const unsigned first = judge.FirstWordOf(line);
        const LineAction action = ActionFor(kind, first, eeprom, map);
        frames(action == LineAction::Send ? rows.Add(number, line, first) : rows.Flush());
        if (action == LineAction::Stop) break;
        if (action == LineAction::HexError) {
            hex.Close();
            return false;  // the plan above has said where the run stops
        }
        if (action != LineAction::Send && action != LineAction::KeepConfig && action != LineAction::KeepEeprom)
            continue;
        const unsigned dataBytes = PairValue(line, 1);
        const unsigned words = dataBytes / 2u;
        char where[112];
        // Judged first, as the bootloader does, wherever the record lies.
        if (action == LineAction::Send && dataBytes > frameDataBytes) {
            std::snprintf(where, sizeof where, "%u data bytes, more than the %u a frame of the bootloader holds",
                          dataBytes, frameDataBytes);
            Print(out, "line %ld: refused: %s\n", number, where);
            if (firstRefused == 0) firstRefused = number;
            continue;
        }
        if (words == 0) continue;
        const unsigned last = first + words - 1;
        // The run's own judgement of the record against the chip: every
        // record, sent or not.
        const std::optional<ChipMisfit> found = MisfitOf(chip, first, words);
        if (!found) {
            CollectConfigWords(chip, line, first, number, config);
            if (action == LineAction::Send && map.ClassOf(first) == chips::AddressClass::Program && first < resetWords)
                Print(out,
                      "line %ld: words 0x%04X-0x%04X are the program's start: the bootloader keeps them in its own "
                      "memory and runs them after its 300 ms window; word 0 keeps the jump to the bootloader\n",
                      number, first, last < resetWords ? last : resetWords - 1u);
            continue;
        }
        switch (*found) {
            case ChipMisfit::BeyondEeprom: {
                const unsigned firstByte = first - map.eepromFirstWord;
                std::snprintf(where, sizeof where, "EEPROM bytes %u-%u lie beyond the %u bytes of EEPROM", firstByte,
                              firstByte + words - 1, static_cast<unsigned>(chip.eepromBytes));
                break;
            }
            case ChipMisfit::NoEeprom:
                std::snprintf(where, sizeof where, "EEPROM bytes %u-%u: the %s has no data EEPROM",
                              first - map.eepromFirstWord, first - map.eepromFirstWord + words - 1, name.c_str());
                break;
            case ChipMisfit::BeyondProgram:
                std::snprintf(where, sizeof where, "words 0x%04X-0x%04X lie beyond program memory (0x0000-0x%04X)",
                              first, last, programEnd - 1);
                break;
            case ChipMisfit::OnBootloader:
                std::snprintf(where, sizeof where, "words 0x%04X-0x%04X fall on the bootloader (0x%04X-0x%04X)", first,
                              last, bootFirst, programEnd - 1);
                break;
            case ChipMisfit::NoSuchWord:
                std::snprintf(where, sizeof where,
                              "words 0x%04X-0x%04X hold words the %s has no ID or configuration "
                              "word at",
                              first, last, name.c_str());
                break;
        }
        Print(out, "line %ld: refused: %s\n", number, where);
        if (!misfit) misfit = ChipFault(*found, number);
        if (firstRefused == 0 && action == LineAction::Send) firstRefused = number;
    }
    hex.Close();
    frames(rows.Flush());
    Print(out, "with the %s named: %ld write frames for %ld records (rows of %u words, frames of up to %u bytes)\n",
          name.c_str(), frames.frames, frames.records, static_cast<unsigned>(chip.Facts().bootloaderRowWords),
          frameDataBytes);
    for (const auto& [word, found] : config)
        Print(out,
              "line %lld: configuration word 0x%04X = 0x%04X: never sent; the %s keeps the configuration "
              "burnt with the bootloader (oscillator, watchdog and the rest)\n",
              static_cast<long long>(found.line), static_cast<unsigned>(word), static_cast<unsigned>(found.value),
              name.c_str());
    if (!misfit) {
        if (const std::string warning = ConfigWarningText(chip, config); !warning.empty())
            Print(out, "%s\n", warning.c_str());
    }
    if (misfit) {
        Print(out,
              "with the %s named (--chip, or Chip= in [Target]) the run refuses line %lld before it sends anything\n",
              name.c_str(), static_cast<long long>(misfit->line));
        Print(err, "%s\n", ForTerminal(HexErrorText(*misfit)).c_str());
    }
    if (firstRefused != 0)
        Print(out, "%sthe bootloader refuses line %ld: the run would end there with \"Wrong writing !\"\n",
              misfit ? "without it " : "", firstRefused);
    else if (!misfit)
        Print(out, "the %s's bootloader takes every record the run sends\n", name.c_str());
    return firstRefused != 0 || misfit.has_value();
}

}  // namespace korvane::cli
