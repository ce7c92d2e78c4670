#include "loader/row_frames.h"

#include "hexfile/hex_fields.h"

namespace korvane {

bool RowFrames::Joins(std::uint32_t word, unsigned count) const {
    if (records_.empty() || bytes_ == 0 || count == 0 || count % 2 != 0 || bytes_ % 2 != 0) return false;
    if (word != endWord_ || map_.ClassOf(word) != map_.ClassOf(firstWord_)) return false;
    if (bytes_ + count > frameBytes_) return false;
    const std::uint32_t lastWord = word + count / 2 - 1;
    return firstWord_ / rowWords_ == lastWord / rowWords_;
}

std::optional<JoinedFrame> RowFrames::Add(std::int64_t line, std::string_view record) {
    return Add(line, record, WordAddressOf(record));
}

std::optional<JoinedFrame> RowFrames::Add(std::int64_t line, std::string_view record, std::uint32_t word) {
    const unsigned count = PairValue(record, 1);
    std::optional<JoinedFrame> before;
    if (!Joins(word, count)) {
        before = Flush();
        firstLine_ = line;
        firstWord_ = word;
        endWord_ = word;
        bytes_ = 0;
    }
    records_.emplace_back(record);
    endWord_ += count / 2;
    bytes_ += count;
    return before;
}

std::optional<JoinedFrame> RowFrames::Flush() {
    if (records_.empty()) return std::nullopt;
    JoinedFrame joined;
    joined.firstLine = firstLine_;
    joined.lastLine = firstLine_ + static_cast<std::int64_t>(records_.size()) - 1;
    joined.records = records_.size();
    joined.wordAddress = firstWord_;
    joined.area = map_.ClassOf(firstWord_);
    if (records_.size() == 1) {
        // A record alone: its frame as it always was.
        joined.frame = BuildWriteFrame(records_.front(), firstWord_);
    } else {
        WriteFrame& frame = joined.frame;
        frame.bytes[0] = BOOT_WRITE;
        frame.bytes[1] = static_cast<std::uint8_t>(firstWord_ >> 8);
        frame.bytes[2] = static_cast<std::uint8_t>(firstWord_ & 0xFF);
        frame.bytes[3] = static_cast<std::uint8_t>(bytes_);
        std::size_t at = 5;
        std::uint8_t checksum = 0;
        for (const std::string& record : records_) {
            // Only the data bytes are taken: the frame's address is the first record's.
            const WriteFrame single = BuildWriteFrame(record, firstWord_);
            const std::size_t data = single.length - 5;
            for (std::size_t i = 0; i < data; ++i) {
                frame.bytes[at++] = single.bytes[5 + i];
                checksum = static_cast<std::uint8_t>(checksum + single.bytes[5 + i]);
            }
        }
        frame.bytes[4] = checksum;
        frame.length = at;
    }
    records_.clear();
    bytes_ = 0;
    return joined;
}

}  // namespace korvane
