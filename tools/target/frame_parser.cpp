#include "tools/target/frame_parser.h"

#include "loader/protocol_bytes.h"

namespace korvane::target {

std::optional<ParsedCommand> FrameParser::Feed(std::uint8_t byte, Clock::time_point arrival) {
    if (stage_ != Stage::Idle && arrival - lastArrival_ > gapLimit_) Abandon();
    lastArrival_ = arrival;
    switch (stage_) {
        case Stage::Idle: return StartCommand(byte);
        case Stage::Header: return TakeHeaderByte(byte);
        case Stage::Data: return TakeDataByte(byte);
    }
    return std::nullopt;
}

void FrameParser::Abandon() {
    if (stage_ == Stage::Idle) return;
    stage_ = Stage::Idle;
    ++abandoned_;
}

std::optional<ParsedCommand> FrameParser::StartCommand(std::uint8_t byte) {
    if (byte == BOOT_SEARCH) return ParsedCommand{Command::Search, {}};
    if (byte == BOOT_END) return ParsedCommand{Command::End, {}};
    if (byte == BOOT_IDENTIFY) return ParsedCommand{Command::Identify, {}};
    if (byte == BOOT_WRITE) {
        stage_ = Stage::Header;
        headerFill_ = 0;
    }
    return std::nullopt;
}

std::optional<ParsedCommand> FrameParser::TakeHeaderByte(std::uint8_t byte) {
    header_[headerFill_++] = byte;
    if (headerFill_ < header_.size()) return std::nullopt;

    frame_ = ReceivedFrame{};
    frame_.wordAddress = static_cast<std::uint16_t>(header_[0] << 8 | header_[1]);
    frame_.count = header_[2];
    frame_.checksum = header_[3];
    dataFill_ = 0;
    stage_ = Stage::Data;
    return frame_.count == 0 ? Complete() : std::nullopt;
}

std::optional<ParsedCommand> FrameParser::TakeDataByte(std::uint8_t byte) {
    const std::size_t index = dataFill_++;
    const std::size_t wordBytes = static_cast<std::size_t>(frame_.count / 2) * 2;
    // The byte after the last whole word of an odd count is filler.
    if (index < wordBytes) {
        frame_.computedChecksum = static_cast<std::uint8_t>(frame_.computedChecksum + byte);
        if (index % 2 == 0) {
            pendingHigh_ = byte;
        } else {
            frame_.words[frame_.wordCount++] = static_cast<std::uint16_t>(pendingHigh_ << 8 | byte);
        }
    }
    return dataFill_ == frame_.count ? Complete() : std::nullopt;
}

std::optional<ParsedCommand> FrameParser::Complete() {
    stage_ = Stage::Idle;
    return ParsedCommand{Command::Write, frame_};
}

}  // namespace korvane::target
