#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "hexfile/file_error.h"
#include "hexfile/file_error_posix.h"
#include "hexfile/hex_file.h"

namespace korvane {

namespace {

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

int Descriptor(std::intptr_t file) { return static_cast<int>(file); }

// Whether another program has the file open for writing, as far as the
// system can tell: Linux grants a read lease only on a file nobody has open
// for writing. The lease is given back at once, so no writer is ever made to
// wait for it. Where no lease can be had (another user's file without
// CAP_LEASE, a file system without leases) the answer is no.
bool OpenForWritingElsewhere(int fd) {
#ifdef __linux__
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
#else
    (void)fd;
    return false;
#endif
}

// Windows' sharing violation: another program holds the file.
constexpr int SharingViolationCode = 32;
}  // namespace

void HexFile::Fail(int errnoValue) const { throw FileError(FileErrorCode(errnoValue != 0 ? errnoValue : EIO, path_)); }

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
    file_ = fd;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        Release();
        Fail(error);
    }
    if (!S_ISREG(info.st_mode)) {
        Release();
        throw FileError(AccessDeniedCode);
    }
    // A file still being written (a compiler at its output) is not read
    // half-way; Windows refuses it by its share mode.
    if (OpenForWritingElsewhere(fd)) {
        Release();
        throw FileError(SharingViolationCode);
    }
    StartReading();
}

FileIdentity HexFile::Identity() {
    if (!IsOpen()) Fail(EBADF);
    struct stat info {};
    if (::fstat(Descriptor(file_), &info) != 0) Fail(errno);
    return IdentityOf(info);
}

void HexFile::Fill() {
    if (!IsOpen()) Fail(EBADF);
    ssize_t got;
    do {
        got = ::read(Descriptor(file_), buffer_.get(), BufferSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) Fail(errno);
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (end_ == 0) atEnd_ = true;
}

void HexFile::Close() {
    if (!IsOpen()) return;
    const int fd = Descriptor(file_);
    file_ = NoFile;
    // The descriptor is gone after an interrupted close too.
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

void HexFile::Release() noexcept {
    if (!IsOpen()) return;
    ::close(Descriptor(file_));
    file_ = NoFile;
}

}  // namespace korvane
