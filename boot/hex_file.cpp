#include "boot/hex_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "boot/file_error.h"

namespace korvane {

namespace {
constexpr std::size_t BufferSize = 64 * 1024;
constexpr int EndOfFileMark = 26;

FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}
}  // namespace

HexFile::HexFile(std::string path, std::size_t keptLength) : path_(std::move(path)), keptLength_(keptLength) {}

HexFile::~HexFile() { Release(); }

void HexFile::Fail(int errnoValue) const {
    throw FileError(FileErrorCode(errnoValue != 0 ? errnoValue : EIO, path_));
}

void HexFile::Reset() {
    Release();
    // Looked at before opening: opening a device or a pipe can wait, or
    // act on the device (a serial port raises its modem lines).
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) Fail(errno);
    if (!S_ISREG(info.st_mode)) throw FileError(AccessDeniedCode);
    // Non-blocking and checked again, in case the name was swapped meanwhile.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail(errno);
    fd_ = fd;
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        Release();
        Fail(error);
    }
    if (!S_ISREG(info.st_mode)) {
        Release();
        throw FileError(AccessDeniedCode);
    }
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(BufferSize);
    pos_ = end_ = 0;
    atEnd_ = false;
}

FileIdentity HexFile::Identity() {
    if (fd_ < 0) Fail(EBADF);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail(errno);
    return IdentityOf(info);
}

void HexFile::Fill() {
    if (fd_ < 0) Fail(EBADF);
    ssize_t got;
    do {
        got = ::read(fd_, buffer_.get(), BufferSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) Fail(errno);
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (end_ == 0) atEnd_ = true;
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
        // Take the run of ordinary bytes in one go, keeping what fits.
        std::size_t stop = pos_;
        while (stop < end_) {
            const char b = buffer_[stop];
            if (b == '\r' || b == '\n' || b == EndOfFileMark) break;
            ++stop;
        }
        const std::size_t room = keptLength_ - std::min(keptLength_, line.size());
        line.append(buffer_.get() + pos_, std::min(room, stop - pos_));
        pos_ = stop;
    }
}

void HexFile::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone after an interrupted close too.
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

void HexFile::Release() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace korvane
