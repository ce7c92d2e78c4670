#include "hexfile/hex_file.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {
constexpr int EndOfFileMark = 26;

// The bytes that end a run of ordinary ones: one lookup a byte rather than
// three comparisons, for files of millions of lines.
constexpr std::array<bool, 256> EndsRun = [] {
    std::array<bool, 256> ends{};
    ends['\r'] = ends['\n'] = ends[EndOfFileMark] = true;
    return ends;
}();
}  // namespace

HexFile::HexFile(std::string path, std::size_t keptLength) : path_(std::move(path)), keptLength_(keptLength) {}

HexFile::~HexFile() { Release(); }

void HexFile::StartReading() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(BufferSize);
    pos_ = end_ = 0;
    atEnd_ = false;
    interrupted_ = false;
}

int HexFile::Peek() {
    if (pos_ == end_ && !atEnd_) {
        Fill();
        if (keepReading_ && !keepReading_()) {
            pos_ = end_ = 0;
            atEnd_ = interrupted_ = true;
        }
    }
    if (pos_ == end_) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

bool HexFile::Eof() {
    const int next = Peek();
    return next < 0 || next == EndOfFileMark;
}

void HexFile::ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        const int c = Peek();
        if (c < 0 || c == EndOfFileMark) return;
        if (c == '\r' || c == '\n') {
            ++pos_;
            // The other half of a CR LF or LF CR pair belongs to this line end.
            const int partner = c == '\r' ? '\n' : '\r';
            if (Peek() == partner) ++pos_;
            return;
        }
        // Take the run of ordinary bytes in one go, keeping what fits.
        std::size_t stop = pos_;
        while (stop < end_ && !EndsRun[static_cast<unsigned char>(buffer_[stop])]) ++stop;
        const std::size_t room = keptLength_ - std::min(keptLength_, line.size());
        line.append(buffer_.get() + pos_, std::min(room, stop - pos_));
        pos_ = stop;
    }
}

}  // namespace korvane
