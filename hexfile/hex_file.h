// The HEX file read as text lines, streamed from disk so that a file of any
// size costs only a small buffer.
//
// A line ends at CR, at LF, or at a CR LF or LF CR pair; two line ends in a
// row enclose an empty line. The byte 26 ends the file. A last line without
// a line end is a line; a file ending right after a line end has no further
// empty line. A line may be of any length, but only its first characters,
// as many as the longest record has, are kept: the rest is read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hexfile/hex_record.h"

namespace korvane {

// Enough to tell whether the file at hand is still the one read before.
struct FileIdentity {
    std::uint64_t device = 0;  // device, or volume serial number
    std::uint64_t file = 0;    // inode, or file index
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own ticks
    std::int64_t changed = 0;   // the status change time, which no program can set back
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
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

    bool IsOpen() const { return file_ != NoFile; }

    // Called after every block read from the file, so that reading a huge
    // file, or a huge line, can keep a front end alive. When it returns
    // false, the reading stops there as if the file ended: the line at hand
    // is cut, Eof() holds and Interrupted() says why, until the next Reset.
    void WhileReading(std::function<bool()> keepReading) { keepReading_ = std::move(keepReading); }
    bool Interrupted() const { return interrupted_; }

private:
    // A descriptor on POSIX hosts, a HANDLE on Windows.
    using NativeFile = std::intptr_t;
    static constexpr NativeFile NoFile = -1;

    static constexpr std::size_t BufferSize = 64 * 1024;

    int Peek();  // next byte, or -1 at the end of the data
    void Fill();
    // Reading starts over at the first byte of the file just opened.
    void StartReading();
    // Throws the FileError for the system's error code (errno or GetLastError).
    [[noreturn]] void Fail(int systemError) const;

    std::string path_;
    std::size_t keptLength_;
    NativeFile file_ = NoFile;
    std::unique_ptr<char[]> buffer_;  // left unfilled: only what read() gave is used
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    std::function<bool()> keepReading_;
    bool interrupted_ = false;
};

}  // namespace korvane
