// Splits the byte stream from the host into commands: a search byte, an
// end byte, the identity query, or a whole write frame (command, address high, address low,
// count N, checksum, then N data bytes). Bytes that start no command are
// ignored. A frame that stalls longer than the gap limit is dropped, since
// the host purges and may give up on a frame half-way.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvane::target {

using Clock = std::chrono::steady_clock;

enum class Command { Search, End, Write, Identify };

struct ReceivedFrame {
    static constexpr std::size_t MaxWords = 127;  // N is at most 255

    std::uint16_t wordAddress = 0;
    std::uint8_t count = 0;     // N as sent
    std::uint8_t checksum = 0;  // as sent
    std::uint8_t computedChecksum = 0;
    std::array<std::uint16_t, MaxWords> words{};  // high byte first on the wire
    std::size_t wordCount = 0;                    // N / 2; an odd N ends in one filler byte

    bool ChecksumOk() const { return checksum == computedChecksum; }
};

struct ParsedCommand {
    Command command = Command::Search;
    ReceivedFrame frame;  // only for Command::Write
};

class FrameParser {
public:
    static constexpr std::chrono::milliseconds DefaultGapLimit{100};

    explicit FrameParser(std::chrono::milliseconds gapLimit = DefaultGapLimit) : gapLimit_(gapLimit) {}

    // arrival is when the byte was complete on the wire.
    std::optional<ParsedCommand> Feed(std::uint8_t byte, Clock::time_point arrival);

    // Drops a partial frame, e.g. when the host closed the port.
    void Abandon();

    bool InFrame() const { return stage_ != Stage::Idle; }
    std::size_t AbandonedFrames() const { return abandoned_; }

private:
    enum class Stage { Idle, Header, Data };

    std::optional<ParsedCommand> StartCommand(std::uint8_t byte);
    std::optional<ParsedCommand> TakeHeaderByte(std::uint8_t byte);
    std::optional<ParsedCommand> TakeDataByte(std::uint8_t byte);
    std::optional<ParsedCommand> Complete();

    std::chrono::milliseconds gapLimit_;
    Stage stage_ = Stage::Idle;
    Clock::time_point lastArrival_{};
    std::array<std::uint8_t, 4> header_{};
    std::size_t headerFill_ = 0;
    std::size_t dataFill_ = 0;
    std::uint8_t pendingHigh_ = 0;
    ReceivedFrame frame_;
    std::size_t abandoned_ = 0;
};

}  // namespace korvane::target
