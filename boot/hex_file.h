// The HEX file read as text lines, streamed from disk so that a file of any
// size costs only a small buffer.
//
// A line ends at CR, at LF, or at a CR LF or LF CR pair; two line ends in a
// row enclose an empty line. The byte 26 ends the file. A last line without
// a line end is a line; a file ending right after a line end has no further
// empty line. A line may be of any length, but only its first characters,
// as many as the longest record has, are kept: the rest is read past.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

#include "boot/hex_record.h"

namespace korvane {

// Enough to tell whether the file at hand is still the one read before.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};  // the status change time, which no program can set back
    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
               a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
    }
    friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

class HexFile {
public:
    // Binds the path; no file access yet. Lines are cut to keptLength characters.
    explicit HexFile(std::string path, std::size_t keptLength = LongestRecordText);
    ~HexFile();
    HexFile(const HexFile&) = delete;
    HexFile& operator=(const HexFile&) = delete;

    // Each of these throws FileError when the operating system refuses.
    // Reset (re)opens for reading at the start, and only a regular file: a
    // folder, a pipe or a device is refused without waiting on it.
    void Reset();
    bool Eof();
    void ReadLine(std::string& line);
    void Close();
    FileIdentity Identity();  // of the open file, as it is now

    // Closes without reporting a failure: for the way out after an error.
    void Release() noexcept;

    bool IsOpen() const { return fd_ >= 0; }

private:
    int Peek();  // next byte, or -1 at the end of the data
    void Fill();
    [[noreturn]] void Fail(int errnoValue) const;

    std::string path_;
    std::size_t keptLength_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;  // left unfilled: only what read() gave is used
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

}  // namespace korvane
