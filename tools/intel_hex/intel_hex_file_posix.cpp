// Reading a HEX file from disk. Only a regular file of a size a HEX file can
// have is read: a FIFO or a device named by mistake must neither block the
// tool nor fill its memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tools/intel_hex/intel_hex_reader.h"

namespace korvane::intel_hex {

namespace {

// Far above any PIC's HEX file, even in one-byte records.
constexpr off_t LargestHexFile = 16 * 1024 * 1024;

HexContents Refused(const std::string& path, const std::string& why) {
    HexContents contents;
    contents.error = path + ": " + why;
    return contents;
}

}  // namespace

HexContents ReadIntelHexFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Refused(path, "cannot be read");
    struct stat info {};
    std::string text;
    std::string problem;
    if (::fstat(fd, &info) != 0) {
        problem = "cannot be read";
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (info.st_size > LargestHexFile) {
        problem = "too large for a HEX file";
    } else {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t r = ::read(fd, text.data() + got, text.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        // A file that shrank while it was read is read as far as it went.
        text.resize(got);
    }
    ::close(fd);
    if (!problem.empty()) return Refused(path, problem);
    HexContents contents = ParseIntelHex(text);
    if (!contents.error.empty()) contents.error = path + ": " + contents.error;
    return contents;
}

}  // namespace korvane::intel_hex
