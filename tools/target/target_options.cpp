#include "tools/target/target_options.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "chips/chips.h"
#include "chips/memory_map.h"

namespace korvane::target {

namespace {

constexpr unsigned long long MaxBaud = 4'000'000;
constexpr unsigned long long MaxMilliseconds = 600'000;
constexpr unsigned long long MaxCount = 1'000'000'000;
constexpr unsigned long long MaxAdapterLatency = 255;  // an FTDI chip's timer is one byte of milliseconds

// A word or byte address as the help gives it: "0x" and four hex digits.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::optional<unsigned long long> Number(std::string_view text, unsigned long long max) {
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value > max) return std::nullopt;
    return value;
}

struct Option {
    std::string_view name;
    bool takesValue;
    // Returns an error text, empty when the value is accepted.
    std::function<std::string(TargetOptions&, std::string_view)> apply;
};

template <typename Set>
std::function<std::string(TargetOptions&, std::string_view)> NumberOption(std::string_view name, unsigned long long min,
                                                                          unsigned long long max, Set set) {
    return [name, min, max, set](TargetOptions& options, std::string_view text) -> std::string {
        const std::optional<unsigned long long> value = Number(text, max);
        if (!value || *value < min) {
            return std::string(name) + " needs a whole number from " + std::to_string(min) + " to " +
                   std::to_string(max) + ", not \"" + std::string(text) + "\"";
        }
        set(options, *value);
        return {};
    };
}

std::function<std::string(TargetOptions&, std::string_view)> Flag(std::function<void(TargetOptions&)> set) {
    return [set](TargetOptions& options, std::string_view) -> std::string {
        set(options);
        return {};
    };
}

const std::vector<Option>& Options() {
    using std::chrono::milliseconds;
    static const std::vector<Option> Options{
        {"--link", true,
         [](TargetOptions& o, std::string_view v) -> std::string {
             if (v.empty()) return "--link needs a path";
             o.linkPath = v;
             return {};
         }},
        {"--dump", true,
         [](TargetOptions& o, std::string_view v) -> std::string {
             if (v.empty()) return "--dump needs a file name";
             o.dumpPath = v;
             return {};
         }},
        {"--baud", true,
         NumberOption("--baud", 1, MaxBaud,
                      [](TargetOptions& o, unsigned long long v) {
                          o.baud = static_cast<unsigned>(v);
                          o.boot.baud = o.baud;
                      })},
        {"--oscillator-khz", true,
         NumberOption("--oscillator-khz", 1, 0xFFFF,
                      [](TargetOptions& o, unsigned long long v) { o.boot.oscillatorKhz = static_cast<unsigned>(v); })},
        {"--adapter-latency", true,
         NumberOption("--adapter-latency", 0, MaxAdapterLatency,
                      [](TargetOptions& o, unsigned long long v) { o.adapterLatency = milliseconds(v); })},
        {"--write-ms", true,
         NumberOption("--write-ms", 0, MaxMilliseconds,
                      [](TargetOptions& o, unsigned long long v) { o.boot.writeLatency = milliseconds(v); })},
        {"--chip", true,
         [](TargetOptions& o, std::string_view v) -> std::string {
             o.boot.chip = chips::FindChip(v);
             if (!o.boot.chip)
                 return "--chip needs one of " + chips::ChipChoices() + ", not \"" + std::string(v) + "\"";
             return {};
         }},
        {"--exit-after-end", false, Flag([](TargetOptions& o) { o.exitAfterEnd = true; })},
        {"--log", false, Flag([](TargetOptions& o) { o.log = true; })},
        {"--silent", false, Flag([](TargetOptions& o) { o.boot.faults.silent = true; })},
        {"--answer-search-after", true,
         NumberOption("--answer-search-after", 0, MaxCount,
                      [](TargetOptions& o, unsigned long long v) { o.boot.faults.answerSearchAfter = v; })},
        {"--wrong-answer", false, Flag([](TargetOptions& o) { o.boot.faults.wrongAnswer = true; })},
        {"--damaged-identity", false, Flag([](TargetOptions& o) { o.boot.faults.damagedIdentity = true; })},
        {"--first-byte-only", false, Flag([](TargetOptions& o) { o.boot.faults.firstByteOnly = true; })},
        {"--late-second-byte", true,
         NumberOption("--late-second-byte", 1, MaxMilliseconds,
                      [](TargetOptions& o, unsigned long long v) { o.boot.faults.lateSecondByte = milliseconds(v); })},
        {"--surplus", true,
         NumberOption("--surplus", 0, 4096, [](TargetOptions& o, unsigned long long v) { o.boot.faults.surplus = v; })},
        {"--fail-at-record", true,
         NumberOption("--fail-at-record", 1, MaxCount,
                      [](TargetOptions& o, unsigned long long v) { o.boot.faults.failAtRecord = v; })},
        {"--vanish-at-record", true,
         NumberOption("--vanish-at-record", 1, MaxCount,
                      [](TargetOptions& o, unsigned long long v) { o.boot.faults.vanishAtRecord = v; })},
    };
    return Options;
}

}  // namespace

OptionsResult ParseTargetOptions(std::span<const std::string_view> args) {
    OptionsResult result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        std::optional<std::string_view> inlineValue;
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            inlineValue = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        const Option* option = nullptr;
        for (const Option& candidate : Options()) {
            if (candidate.name == arg) option = &candidate;
        }
        if (!option) {
            result.error = "unknown option \"" + std::string(args[i]) + "\"";
            return result;
        }
        std::string_view value;
        if (option->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                result.error = std::string(option->name) + " needs a value";
                return result;
            }
        } else if (inlineValue) {
            result.error = std::string(option->name) + " takes no value";
            return result;
        }
        result.error = option->apply(result.options, value);
        if (!result.error.empty()) return result;
    }
    return result;
}

std::string TargetHelpText() {
    const chips::MemoryMap& map = chips::ClassicMap;
    const std::string eepromBytes = std::to_string(map.eepromBytes);
    return R"(Usage: korvane-target [OPTIONS]

A virtual PIC16F87x-class serial bootloader on a pseudo-terminal, so that
Korvane can be run and tested without a board. The first line on standard
output is the path of the terminal to open as the serial port. The target
survives the host closing and reopening the port, and runs until SIGTERM or
SIGINT (or --exit-after-end).

It answers BOOT_SEARCH (EA) with BOOT_HERE (EB), BOOT_END (ED) with
BOOT_READY (E4), and a write frame (E3, word address high, low, count N,
checksum, N data bytes, words high byte first) whose checksum is right with
BOOT_WRITTEN BOOT_READY (E7 E4), after programming it word by word. A frame
with a wrong checksum gets no answer and is not programmed. A frame of more
than 32 data bytes, or with a word among the ID/configuration words or past
the )" + eepromBytes +
           " EEPROM bytes (word " + Hex(map.EepromEndWord()) + R"( and above), is refused as the bootloader
refuses it: answered BOOT_WRITTEN BOOT_REFUSED (E7 EE), nothing of it
written. Unlike the bootloader, it keeps no program words of its own. Other
bytes are ignored, and a frame with a gap of more than 100 ms between two of
its bytes is dropped. Memory: )" +
           std::to_string(map.programWords) + " program words (14 bits), ID/configuration words at\n" +
           Hex(map.configFirstWord) + "-" + Hex(map.ConfigLastWord()) + ", " + eepromBytes + " EEPROM bytes at word " +
           Hex(map.eepromFirstWord) + R"( (low byte of the word).

Options:
  --link PATH               also make PATH a symlink to the terminal (an
                            existing symlink is replaced); removed at exit
  --dump FILE               when BOOT_END arrives, write the programmed image
                            to FILE as Intel HEX before answering: program
                            word w at byte 2w, configuration words at )" +
           Hex(chips::HexAddressOf(map.configFirstWord)) + R"(,
                            EEPROM byte i at )" +
           Hex(chips::HexAddressOf(map.eepromFirstWord)) + R"( + 2i; only the cells that
                            were written; replaced at every BOOT_END
  --baud N                  take 10/N s on the wire for every byte received
                            and sent (default: no pacing)
  --write-ms X              programming time per write frame before its
                            answer (default 0)
  --chip CHIP               play that chip's bootloader (16F877A, 16F887,
                            16F1825, ...) in that chip's memory map (the
                            enhanced mid-range's: ID/configuration words from
                            0x8000, EEPROM byte i at word 0xF000 + i, dumped at
                            twice those addresses behind extended linear
                            address records, HEX 0x10000 and 0x1E000):
                            frames outside its program memory below the
                            bootloader's page and outside its EEPROM are
                            refused (E7 EE), and each answer comes after the
                            chip's typical erase/write times for the rows the
                            frame changes (a row that already holds the
                            frame's words is not written); --log gives each
                            frame's writes and the totals at BOOT_END; once
                            a search has been answered, BOOT_IDENTIFY (E1)
                            is answered with the chip's identity block
                            (E2, version 1, device ID, oscillator in kHz,
                            rate / 100, the bootloader's write row in
                            words, the data bytes a frame may hold: 32,
                            64 on the enhanced chips, check byte);
                            without --chip, E1 is ignored like any byte
  --oscillator-khz N        the oscillator the identity block names (default:
                            the chip's fastest crystal at 5 V, 20000); its
                            rate is --baud, else the one the host set
  --adapter-latency MS      play a USB adapter's latency timer (0-255 ms;
                            FTDI: 16 by default, 1 in low-latency mode): the
                            answer's bytes are held until MS ms after the
                            first of them came off the wire, then sent
                            together; a byte that comes later starts the
                            timer again (default 0: no adapter)
  --exit-after-end          exit after the first BOOT_END has been handled,
                            once the host has closed the port (at most 3 s)
  --log                     describe every command and answer on stderr
  --help                    this text

Faults, for testing the host:
  --silent                  never send a byte (commands are still carried out)
  --answer-search-after K   leave the first K BOOT_SEARCH bytes unanswered
  --wrong-answer            answer write frames with E4 E7 and BOOT_END with
                            E7 (BOOT_SEARCH is still answered right)
  --damaged-identity        answer BOOT_IDENTIFY with a wrong check byte
  --first-byte-only         answer write frames with E7 alone
  --late-second-byte MS     send the E4 of a write answer MS ms after its E7
  --surplus N               send N bytes 0x55 right behind every correct
                            answer (in the same burst, not paced)
  --fail-at-record K        answer the K-th write frame wrongly (E4 E7)
  --vanish-at-record K      when the K-th write frame has arrived, close the
                            terminal without answering and exit
Write frames are counted from 1 over the target's life, including frames
with a wrong checksum. Faults change answers only: frames are still
programmed, except at --vanish-at-record.

A pseudo-terminal has no modem lines: the target cannot see DTR or RTS, so
the host's reset and restart pulses are invisible to it. It is always in its
bootloader.

Exit status: 0 when stopped by a signal, after --exit-after-end or after
--vanish-at-record; 1 when the terminal, the link or the dump failed; 2 for
a wrong command line.
)";
}

}  // namespace korvane::target
