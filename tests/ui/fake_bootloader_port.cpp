/*
 * Plays the device in memory: WriteFile goes by the first byte sent, records the command and sets
 * the pending answer, which ReadFile hands out and removes. A new answer replaces an unread one
 * instead of queueing behind it.
 */
#include "fake_bootloader_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "boot/protocol.h"

namespace korvane::test {

// Failed attempts are recorded too.
bool FakeBootloaderPort::Create(const std::string& portName) {
    Opened.push_back(portName);
    open_ = !FailCreate;
    return open_;
}

bool FakeBootloaderPort::SetCommState(std::uint32_t baudRate) {
    Bauds.push_back(baudRate);
    return open_;
}

bool FakeBootloaderPort::SetCommTimeouts(const CommTimeouts& timeouts) {
    if (open_) timeouts_ = timeouts;
    return open_;
}

bool FakeBootloaderPort::PurgeComm(unsigned) {
    answer_.clear();
    return open_;
}

void FakeBootloaderPort::CloseHandle() {
    // Keeps Closes at one per successful opening, however often this is called.
    if (!open_) return;
    open_ = false;
    ++Closes;
    answer_.clear();
}

std::size_t FakeBootloaderPort::WriteFile(const std::uint8_t* data, std::size_t count) {
    if (!open_ || count == 0) return 0;
    if (data[0] == BOOT_SEARCH) {
        ++Searches;
        // With AnswerSearchAfter at 3, searches 1 to 3 stay unanswered and the fourth is answered.
        // NeverAnswer is -1, which any count would exceed, hence the separate test.
        if (AnswerSearchAfter != NeverAnswer && Searches > AnswerSearchAfter)
            answer_ = {BOOT_HERE};
        if (OnSearch) OnSearch(Searches);
    } else if (data[0] == BOOT_WRITE) {
        Frames.emplace_back(data, data + count);
        answer_ = {BOOT_WRITTEN, BOOT_READY};
        // Called after the answer is set, so a callback that closes the port also discards it.
        if (OnFrame) OnFrame(static_cast<int>(Frames.size()));
    } else if (data[0] == BOOT_END) {
        ++Ends;
        answer_ = {BOOT_READY};
    }
    return count;
}

std::size_t FakeBootloaderPort::ReadFile(std::uint8_t* buffer, std::size_t count) {
    if (!open_ || answer_.empty()) {
        // What a read that times out costs, shortened: a search that is
        // never answered must not spin the processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 0;
    }
    // A short read leaves the rest: reading one byte at a time gives BOOT_WRITTEN, then
    // BOOT_READY.
    const std::size_t n = std::min(count, answer_.size());
    std::copy_n(answer_.begin(), n, buffer);
    answer_.erase(answer_.begin(), answer_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

}  // namespace korvane::test
