// --log: one CSV line per port and run, appended so that several
// korvane-cli processes can share one file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::production {

// The fields of one line, in the order of the header.
struct RunLogEntry {
    std::string time;  // ISO 8601 with the offset from UTC
    std::string port;
    std::string device;
    std::string adapter;
    std::string file;
    std::string sha256;
    bool eeprom = false;
    std::string baud;
    std::optional<std::uint64_t> serialNumber;
    std::string outcome;
    int exitStatus = 0;
    double seconds = 0;
    std::uint64_t records = 0;
    // The chip the bootloader named itself for, with a chip named for the
    // run; empty otherwise. The last column, so a reader of the columns
    // before it reads them where they always were.
    std::string chip;
};

inline constexpr std::string_view RunLogHeader =
    "time,port,device,adapter,file,sha256,eeprom,baud,serial_number,outcome,exit_status,seconds,records,chip\r\n";
// The header of the logs written before the chip column: a log that begins
// with it gets its lines without the column, so its lines stay of one shape.
inline constexpr std::string_view RunLogHeaderWithoutChip =
    "time,port,device,adapter,file,sha256,eeprom,baud,serial_number,outcome,exit_status,seconds,records\r\n";

// A field as CSV has it: quoted, with its quotes doubled, when it holds a
// comma, a quote or a line end; any other control character escaped
// (ShownEscaped).
std::string CsvField(std::string_view text);
// The entry as one CSV line, CR LF at its end; without the chip column for
// a log begun without it.
std::string CsvLine(const RunLogEntry& entry, bool chipColumn = true);

// "2027-01-01T02:03:04+01:00": the local time and its offset.
std::string LocalTimeIso8601(std::chrono::system_clock::time_point when);

// How long a line waits for a log that another program holds locked
// before it is given up as not written.
inline constexpr std::chrono::milliseconds LogLockWait{10000};

struct LogLockWaiting {
    std::chrono::milliseconds limit = LogLockWait;
    // Called once when the line has to wait, with the text that says so.
    std::function<void(const std::string& text)> notice;
};

class RunLog {
public:
    // Opens path for appending, creating it; only a regular file, never
    // following into a FIFO or a device (nor blocking on one). Null, with
    // error saying why, when it can't.
    static std::unique_ptr<RunLog> Open(const std::string& path, std::string& error);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Appends the line in one write, the header before it when the file is
    // empty (both in that one write). False when the write failed, or when
    // another program held the file locked for all of waiting.limit; why
    // then says which.
    bool Append(const std::string& line, const LogLockWaiting& waiting, std::string& why);
    bool Append(const std::string& line) {
        std::string why;
        return Append(line, {}, why);
    }
    // Whether its lines carry the chip column: false for a log that an
    // earlier version began (RunLogHeaderWithoutChip), found so at the open.
    bool ChipColumn() const { return chipColumn_; }

private:
    struct Native;
    explicit RunLog(std::string path, std::unique_ptr<Native> native);
    // Takes the file's lock within waiting.limit, retrying; false when
    // another holder kept it. One per platform.
    bool TryLock();
    void Unlock();
    bool LockWithin(const LogLockWaiting& waiting);
    // The line (with the header when the file is empty), in one write.
    bool WriteLine(const std::string& line);

    const std::string path_;
    std::unique_ptr<Native> native_;
    bool chipColumn_ = true;
    // The file lock is the process's, not a thread's: the ports of one call
    // take turns here first.
    std::mutex mutex_;
};

}  // namespace korvane::production
