#include "hex_file.h"

#include <cerrno>

#include "file_error.h"

namespace korvane {

namespace {
constexpr std::size_t BufferSize = 64 * 1024;
constexpr int EndOfFileMark = 26;
}  // namespace

HexFile::HexFile(std::string path) : path_(std::move(path)) {}

HexFile::~HexFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void HexFile::Reset() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    errno = 0;
    file_ = std::fopen(path_.c_str(), "rb");
    if (file_ == nullptr) throw FileError(errno != 0 ? errno : EIO);
    buffer_.resize(BufferSize);
    pos_ = end_ = 0;
    atEnd_ = false;
}

void HexFile::Fill() {
    if (file_ == nullptr) throw FileError(EBADF);
    errno = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    if (end_ == 0) {
        if (std::ferror(file_)) throw FileError(errno != 0 ? errno : EIO);
        atEnd_ = true;
    }
}

int HexFile::Peek() {
    if (pos_ == end_ && !atEnd_) Fill();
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
        // Take the run of ordinary bytes in one go.
        std::size_t stop = pos_;
        while (stop < end_) {
            const char b = buffer_[stop];
            if (b == '\r' || b == '\n' || b == EndOfFileMark) break;
            ++stop;
        }
        line.append(buffer_.data() + pos_, stop - pos_);
        pos_ = stop;
    }
}

void HexFile::Close() {
    if (file_ == nullptr) return;
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) throw FileError(errno != 0 ? errno : EIO);
}

}  // namespace korvane
