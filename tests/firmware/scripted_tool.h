// Speaks the bootloader protocol from the host side, byte by byte, so that
// the firmware can be driven without korvane-cli and with frames the tool
// would never send.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chips/memory_map.h"
#include "tests/firmware/serial_line.h"
#include "tools/intel_hex/pic16_words.h"

using korvane::intel_hex::ReadWordImage;
using korvane::intel_hex::WordImage;

using Words = std::vector<std::uint16_t>;

constexpr std::uint8_t Search = 0xEA, Here = 0xEB, Write = 0xE3, Written = 0xE7, Ready = 0xE4, End = 0xED,
                       Refused = 0xEE;

// E3, address, N, checksum, then the words high byte first; with an odd N
// the last byte is a filler that the checksum leaves out.
Bytes WriteFrame(std::uint16_t wordAddress, const Words& words, bool oddCount = false);

// The frames the tool makes of a HEX file: runs of up to 8 words, program
// memory always, data EEPROM on request, configuration words never.
std::vector<std::pair<std::uint16_t, Words>> FramesOf(const WordImage& image, bool withEeprom);

class ScriptedTool {
public:
    ScriptedTool(const std::string& port, unsigned baud) : line(port, baud) {}

    // BOOT_SEARCH about every 100 ms (every `wait`) until BOOT_HERE comes back.
    bool FindBootloader(std::chrono::milliseconds limit,
                        std::chrono::milliseconds wait = std::chrono::milliseconds(101));
    // Sends the frame and returns what came back within the tool's 1.2 s.
    Bytes Exchange(const Bytes& frame, size_t answerLength);
    Bytes WriteWords(std::uint16_t wordAddress, const Words& words) {
        return Exchange(WriteFrame(wordAddress, words), 2);
    }
    bool WriteAll(const WordImage& image, bool withEeprom);
    Bytes SendEnd() { return Exchange({End}, 1); }
    // BOOT_IDENTIFY, and what came back within the tool's time.
    Bytes Identify();

    SerialLine line;

private:
    // Searches sent after the one first answered: each may still be
    // answered, late (on a loaded machine, after the next exchange began).
    int lateAnswers_ = 0;
};
