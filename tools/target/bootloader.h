// The target side of the protocol: turns received bytes into commands,
// programs the memory and decides the answer, faults included. Knows
// nothing of ports or clocks beyond the arrival times it is handed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chips/chips.h"
#include "tools/target/fault_plan.h"
#include "tools/target/frame_parser.h"
#include "tools/target/target_memory.h"

namespace korvane::target {

// The bootloader's second answer byte, in place of BOOT_READY, for a frame
// that it refuses and writes nothing of.
inline constexpr std::uint8_t BOOT_REFUSED = 0xEE;

// The most data bytes a frame may carry: the bootloader's frame buffer
// (with a chip named, its family's).
inline constexpr std::size_t MaxFrameDataBytes = 32;

// Surplus bytes must not look like any answer, so a host that forgets to
// purge them fails visibly.
inline constexpr std::uint8_t SurplusByte = 0x55;

struct Reply {
    std::vector<std::uint8_t> bytes;  // the answer, then any surplus bytes
    std::size_t answerLength = 0;
    std::chrono::microseconds latency{0};          // before the first byte (programming time)
    std::chrono::milliseconds secondByteDelay{0};  // between the first and the second byte
};

// Self-writes of the played chip: committed program memory writes (blocks,
// or words on the 16F87x, each with its erase), EEPROM byte writes, and the
// time they take.
struct FlashWork {
    std::size_t programWrites = 0;
    std::size_t eepromWrites = 0;
    std::chrono::microseconds time{0};
    // The bootloader's rows (program memory or EEPROM) written: each is
    // read, changed and written back whole for a frame that changes it.
    std::size_t rowWrites = 0;

    FlashWork& operator+=(const FlashWork& other) {
        programWrites += other.programWrites;
        eepromWrites += other.eepromWrites;
        rowWrites += other.rowWrites;
        time += other.time;
        return *this;
    }
};

struct Exchange {
    Command command = Command::Search;
    ReceivedFrame frame;     // write frames only
    std::size_t record = 0;  // 1-based number of the write frame
    Reply reply;             // no bytes: no answer
    bool vanish = false;     // the port goes away now, unanswered
    std::string_view note;   // why the answer is not the protocol's own, if it isn't
    FlashWork flash;         // the chip's writes for this frame; at BOOT_END, all of them
};

struct BootloaderSettings {
    FaultPlan faults;
    std::chrono::milliseconds writeLatency{0};
    // The chip whose bootloader is played: its memory map, its write unit
    // and its write times. nullptr: the classic map, no flash time.
    const chips::Chip* chip = nullptr;
    // What the played chip's bootloader says of itself when asked (only with
    // a chip): the oscillator in kHz, 0 for the chip's fastest crystal at 5 V,
    // and the rate, 0 for the one the host set on the line (SetLineBaud).
    std::uint32_t oscillatorKhz = 0;
    std::uint32_t baud = 0;
    std::chrono::milliseconds gapLimit = FrameParser::DefaultGapLimit;
};

class Bootloader {
public:
    explicit Bootloader(const BootloaderSettings& settings)
        : settings_(settings),
          parser_(settings.gapLimit),
          memory_(settings.chip != nullptr ? settings.chip->Map() : chips::ClassicMap),
          largestFrame_(settings.chip != nullptr ? settings.chip->Facts().largestFrameBytes : MaxFrameDataBytes),
          tooLong_("refused: more than " + std::to_string(largestFrame_) + " data bytes") {}

    std::optional<Exchange> Feed(std::uint8_t byte, Clock::time_point arrival);

    // The host closed the port: a frame it left unfinished is dropped.
    void LinkDropped() { parser_.Abandon(); }

    const TargetMemory& Memory() const { return memory_; }

    // The rate the host has set on the line, for an identity block that
    // names no rate of its own.
    void SetLineBaud(std::uint32_t baud) { lineBaud_ = baud; }

    // The played chip's self-writes since the start.
    const FlashWork& Work() const { return work_; }
    std::size_t AbandonedFrames() const { return parser_.AbandonedFrames(); }

private:
    Exchange Search();
    Exchange End();
    // The identity block of the played chip's bootloader, once a search has
    // been answered; without a chip, BOOT_IDENTIFY is a byte like any other.
    std::optional<Exchange> Identify();
    Exchange Write(const ReceivedFrame& frame);
    // Why the bootloader refuses a frame whose checksum holds; nullptr when it doesn't.
    const char* Refusal(const ReceivedFrame& frame) const;
    const char* ChipRefusal(const ReceivedFrame& frame) const;
    // The played chip's writes for a frame that is about to be stored: every
    // row of the bootloader's that the frame changes is written whole.
    FlashWork FrameWork(const ReceivedFrame& frame) const;
    void Answer(Exchange& exchange, std::initializer_list<std::uint8_t> correct) const;

    BootloaderSettings settings_;
    FrameParser parser_;
    TargetMemory memory_;
    std::size_t searches_ = 0;
    bool listening_ = false;  // a search has been answered
    std::uint32_t lineBaud_ = 0;
    std::size_t largestFrame_;  // the played bootloader's frame buffer
    std::string tooLong_;       // its refusal of a longer frame
    std::size_t records_ = 0;
    FlashWork work_;
};

}  // namespace korvane::target
