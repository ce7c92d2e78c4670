// A pseudo-terminal pair for tests: the test keeps the master end and plays
// the device; the code under test opens the slave end by its path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pty/open_pty.h"

namespace korvane::test {

class PtyPair {
public:
    PtyPair() {
        const pty::OpenedPty opened = pty::OpenPty();
        master_ = opened.master;
        slavePath_ = opened.slavePath;
    }
    ~PtyPair() { CloseMaster(); }

    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    // Mode ioctls on the master (tcgetattr, TCGETS2) act on the slave.
    int MasterFd() const { return master_; }

    // The device vanishes: the slave end is hung up.
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void Write(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t r = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) throw std::runtime_error("write to pty master failed");
            done += static_cast<std::size_t>(r);
        }
    }

    // Whatever of `count` bytes arrives from the slave within `timeout`.
    std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds timeout) {
        std::vector<std::uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd pfd{master_, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(pfd.revents & POLLIN)) break;
            std::uint8_t chunk[512];
            const std::size_t want = std::min(sizeof chunk, count - got.size());
            const ssize_t r = ::read(master_, chunk, want);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got.insert(got.end(), chunk, chunk + r);
        }
        return got;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace korvane::test
