// Write frames of whole bootloader rows: with a bootloader that names its
// write row and its largest frame, consecutive data records that continue
// each other's words, of one area, inside one aligned row, go as one frame,
// so the row is erased and written once. A frame never crosses a row and
// never splits a record: a record that crosses a row, or is longer than the
// largest frame, goes alone as it always did. The run and --plan --chip
// both join here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chips/memory_map.h"
#include "loader/protocol.h"

namespace korvane {

struct JoinedFrame {
    WriteFrame frame;            // exactly the records' words, in their order
    std::int64_t firstLine = 0;  // the file's lines it holds: firstLine..lastLine
    std::int64_t lastLine = 0;
    std::size_t records = 0;
    std::uint32_t wordAddress = 0;
    chips::AddressClass area = chips::AddressClass::Program;
};

class RowFrames {
public:
    RowFrames(std::uint16_t rowWords, std::uint16_t frameBytes, const chips::MemoryMap& map = chips::ClassicMap)
        : rowWords_(rowWords), frameBytes_(frameBytes), map_(map) {}

    // A data record that is sent, read at line, whose first word is
    // firstWord (its own address, or where a linear address record moves
    // it): the frame to send before it when it does not join the frame being
    // gathered.
    std::optional<JoinedFrame> Add(std::int64_t line, std::string_view record, std::uint32_t firstWord);
    std::optional<JoinedFrame> Add(std::int64_t line, std::string_view record);
    // The frame being gathered, if any: at every line that is not sent and
    // when the pass ends.
    std::optional<JoinedFrame> Flush();

private:
    bool Joins(std::uint32_t word, unsigned count) const;

    const std::uint16_t rowWords_;
    const std::uint16_t frameBytes_;
    const chips::MemoryMap& map_;
    std::vector<std::string> records_;  // the frame being gathered
    std::int64_t firstLine_ = 0;
    std::uint32_t firstWord_ = 0;
    std::uint32_t endWord_ = 0;  // one past its last word
    unsigned bytes_ = 0;
};

}  // namespace korvane
