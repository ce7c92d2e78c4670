// --serial-counter: the file that holds the next serial number as decimal
// text. Numbers are handed out under a lock on it, so that neither the
// ports of one run nor other korvane-cli processes ever get the same one,
// and the file is replaced in one step after each number.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace korvane::production {

class SerialCounter {
public:
    // largest: the largest number that fits the board's bytes; start: the
    // first number when the file does not exist yet or is empty.
    SerialCounter(std::string path, std::uint64_t largest, std::optional<std::uint64_t> start);

    // What would keep a number from being handed out now (a file that
    // holds no number, can't be written, a counter past its largest); empty
    // when one can be. Changes nothing.
    std::string Problem();
    // Hands out the next number and stores the one after it; the error's
    // text when it can't, and the file is then as it was.
    std::variant<std::uint64_t, std::string> Take();

private:
    std::variant<std::uint64_t, std::string> Next(bool advance);

    const std::string path_;
    const std::uint64_t largest_;
    const std::optional<std::uint64_t> start_;
    std::mutex mutex_;  // the ports of this process, one after the other
};

// The decimal number a counter file holds (one line end after it allowed);
// empty for anything else.
std::optional<std::uint64_t> CounterValueOf(const std::string& content);

// Held while numbers are handed out: other processes wait for it, whatever
// name of the file they were given (a link to it, a link to its folder).
// One per platform (serial_counter_lock_posix.cpp, _win32.cpp).
class CounterFileLock {
public:
    explicit CounterFileLock(const std::string& counterPath);
    ~CounterFileLock();
    CounterFileLock(const CounterFileLock&) = delete;
    CounterFileLock& operator=(const CounterFileLock&) = delete;
    // Empty when held, else why not.
    const std::string& Error() const { return error_; }
    // While held: the counter's own path, behind its links; what is read
    // and replaced.
    const std::string& Path() const { return path_; }

    static constexpr const char* NotARegularFile = "not a regular file that can be read and written";
    // A second hard link would be cut off by the first replacement, and each
    // name would then count on its own.
    static constexpr const char* HasAnotherName =
        "it has another name (a hard link), which would count on its own once the file is replaced: give the "
        "counter one name, and a symbolic link where another is needed";

private:
    std::intptr_t handle_ = -1;
    std::string error_;
    std::string path_;
};

}  // namespace korvane::production
