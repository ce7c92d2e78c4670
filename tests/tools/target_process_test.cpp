// Runs the real korvane-target and talks to it through its terminal, as
// the host will.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tools/intel_hex/intel_hex_reader.h"

namespace korvane::target {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Generous: the machine running the tests may be loaded.
constexpr auto Patience = 5s;

// korvane-target, killed when the test ends.
class TargetProcess {
public:
    explicit TargetProcess(const std::vector<std::string>& options) : process_(KORVANE_TARGET_BINARY, options) {}

    bool Started() const { return process_.Started(); }
    std::string FirstLine() { return process_.ReadLine(Patience); }

    // The exit status, or -1 when it did not end in time.
    int WaitForExit() { return process_.Wait(Patience).value_or(-1); }

    int Stop() {
        process_.Signal(SIGTERM);
        return WaitForExit();
    }

    const std::string& Stderr() const { return process_.Stderr(); }

private:
    test::ChildProcess process_;
};

// The host's end of the terminal.
class Port {
public:
    explicit Port(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios settings{};
        if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(fd_, TCSANOW, &settings);
        }
    }
    ~Port() { Close(); }
    bool Open() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    void Send(const Bytes& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Up to count bytes; fewer when nothing more came within the patience,
    // or when the other side went away.
    Bytes Receive(std::size_t count) {
        Bytes bytes;
        const Clock::time_point deadline = Clock::now() + Patience;
        while (bytes.size() < count && Clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            std::uint8_t byte = 0;
            if (read(fd_, &byte, 1) != 1) break;
            bytes.push_back(byte);
        }
        return bytes;
    }

    // Whether a byte can be read at once.
    bool Waiting() const {
        pollfd ready{fd_, POLLIN, 0};
        return poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
    }

private:
    int fd_;
};

class TargetProcessTest : public ::testing::Test {
protected:
    // One fresh folder directly in the temporary folder (a parameterized
    // test's name holds a slash, so it can't name the folder).
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvane-target-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        dir_ = pattern;
    }
    void TearDown() override {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        EXPECT_FALSE(ec) << ec.message();
        // Nothing the test made stays in the temporary folder.
        const auto temp = std::filesystem::temp_directory_path();
        const auto made = temp / *dir_.lexically_relative(temp).begin();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(made))) << made << " is left behind";
    }

    std::filesystem::path dir_;
};

// Two words at word 0x0010 and one EEPROM byte, as the host frames them.
const Bytes ProgramFrame{0xE3, 0x00, 0x10, 0x04, 0x36, 0x28, 0x05, 0x01, 0x08};
const Bytes EepromFrame{0xE3, 0x21, 0x03, 0x02, 0x5A, 0x00, 0x5A};

TEST_F(TargetProcessTest, ServesTwoHostSessionsAndDumpsAtTheEnd) {
    const std::string link = (dir_ / "port").string();
    const std::string dump = (dir_ / "image.hex").string();
    TargetProcess target({"--link", link, "--dump", dump, "--exit-after-end"});
    ASSERT_TRUE(target.Started());
    const std::string slave = target.FirstLine();
    ASSERT_TRUE(slave.starts_with("/dev/")) << slave;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), slave);

    {
        Port port(link);
        ASSERT_TRUE(port.Open());
        port.Send({0xEA});
        EXPECT_EQ(port.Receive(1), Bytes{0xEB});
    }
    // The host closed the port; a second run finds the target still there.
    Port port(link);
    ASSERT_TRUE(port.Open());
    port.Send({0xEA});
    EXPECT_EQ(port.Receive(1), Bytes{0xEB});
    port.Send(ProgramFrame);
    EXPECT_EQ(port.Receive(2), (Bytes{0xE7, 0xE4}));
    port.Send(EepromFrame);
    EXPECT_EQ(port.Receive(2), (Bytes{0xE7, 0xE4}));
    port.Send({0xED});
    EXPECT_EQ(port.Receive(1), Bytes{0xE4});
    port.Close();

    EXPECT_EQ(target.WaitForExit(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    std::ifstream file(dump, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const intel_hex::HexContents image = intel_hex::ParseIntelHex(text.str());
    ASSERT_EQ(image.error, "");
    const std::map<std::uint32_t, std::uint8_t> expected{{0x20, 0x05}, {0x21, 0x28},   {0x22, 0x08},
                                                         {0x23, 0x01}, {0x4206, 0x5A}, {0x4207, 0x00}};
    EXPECT_EQ(image.bytes, expected);
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What stands at the dump path before the run, and what must stand there after.
struct DumpPathCase {
    const char* name;
    void (*make)(const std::filesystem::path& dump, const std::filesystem::path& other);
    bool replaced;
    friend std::ostream& operator<<(std::ostream& out, const DumpPathCase& c) { return out << c.name; }
};

class DumpPath : public TargetProcessTest, public ::testing::WithParamInterface<DumpPathCase> {};

// The dump replaces a regular file, keeping its mode; anything else is
// refused with an error and left as it was, and a link is never followed.
TEST_P(DumpPath, OnlyARegularFileIsReplaced) {
    const std::filesystem::path dump = dir_ / "image.hex";
    const std::filesystem::path other = dir_ / "other.txt";
    std::ofstream(other) << "keep\n";
    GetParam().make(dump, other);
    const auto before = std::filesystem::symlink_status(dump);

    TargetProcess target({"--dump", dump.string(), "--exit-after-end"});
    ASSERT_TRUE(target.Started());
    Port port(target.FirstLine());
    ASSERT_TRUE(port.Open());
    port.Send({0xEA});
    EXPECT_EQ(port.Receive(1), Bytes{0xEB});
    port.Send(ProgramFrame);
    EXPECT_EQ(port.Receive(2), (Bytes{0xE7, 0xE4}));
    port.Send({0xED});
    EXPECT_EQ(port.Receive(1), Bytes{0xE4});
    port.Close();

    const auto after = std::filesystem::symlink_status(dump);
    EXPECT_EQ(after.type(), before.type());
    EXPECT_EQ(FileText(other), "keep\n");
    if (GetParam().replaced) {
        EXPECT_EQ(target.WaitForExit(), 0) << target.Stderr();
        EXPECT_EQ(after.permissions(), before.permissions());
        const intel_hex::HexContents image = intel_hex::ParseIntelHex(FileText(dump));
        EXPECT_EQ(image.error, "");
        EXPECT_EQ(image.bytes.count(0x20), 1u);
    } else {
        EXPECT_EQ(target.WaitForExit(), 1);
        EXPECT_NE(target.Stderr().find("cannot write " + dump.string()), std::string::npos) << target.Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DumpPath,
    ::testing::Values(DumpPathCase{"RegularFile",
                                   [](const std::filesystem::path& dump, const std::filesystem::path&) {
                                       std::ofstream(dump) << "old\n";
                                       std::filesystem::permissions(dump, std::filesystem::perms(0640));
                                   },
                                   true},
                      DumpPathCase{"LinkToAFile",
                                   [](const std::filesystem::path& dump, const std::filesystem::path& other) {
                                       std::filesystem::create_symlink(other, dump);
                                   },
                                   false},
                      DumpPathCase{"Fifo",
                                   [](const std::filesystem::path& dump, const std::filesystem::path&) {
                                       ASSERT_EQ(mkfifo(dump.c_str(), 0600), 0);
                                   },
                                   false},
                      DumpPathCase{"Directory",
                                   [](const std::filesystem::path& dump, const std::filesystem::path&) {
                                       std::filesystem::create_directory(dump);
                                   },
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimingCase {
    std::string name;
    std::vector<std::string> options;
    std::chrono::milliseconds firstByteNoSooner;  // after the frame was written
    std::chrono::milliseconds secondByteLater;    // than the first byte was due
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class AnswerTiming : public ::testing::TestWithParam<TimingCase> {};

// Only lower bounds measured from the frame's sending are asserted: a busy
// machine can make answers (and our noticing them) late, never early.
TEST_P(AnswerTiming, AnswerBytesComeNoSooner) {
    TargetProcess target(GetParam().options);
    ASSERT_TRUE(target.Started());
    Port port(target.FirstLine());
    ASSERT_TRUE(port.Open());
    Bytes frame{0xE3, 0x00, 0x00, 32, 0x00};
    frame.resize(37, 0x00);  // 16 words of zero, the most a frame holds; checksum 0
    const Clock::time_point sent = Clock::now();
    port.Send(frame);
    EXPECT_EQ(port.Receive(1), Bytes{0xE7});
    EXPECT_GE(Clock::now() - sent, GetParam().firstByteNoSooner);
    EXPECT_EQ(port.Receive(1), Bytes{0xE4});
    EXPECT_GE(Clock::now() - sent, GetParam().firstByteNoSooner + GetParam().secondByteLater);
    EXPECT_EQ(target.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Target, AnswerTiming,
                         ::testing::Values(
                             // 38 bytes at 2400 baud are 158 ms on the wire, one more byte 4.2 ms.
                             TimingCase{"Paced", {"--baud", "2400"}, 153ms, 4ms},
                             TimingCase{"WriteLatency", {"--write-ms", "150"}, 150ms, 0ms},
                             // 16 words of zero at word 0 on the 16F877: four rows of four
                             // one-word writes, 4 ms each.
                             TimingCase{"ModelledChip", {"--chip", "16F877"}, 64ms, 0ms},
                             TimingCase{"LateSecondByte", {"--late-second-byte", "120"}, 0ms, 120ms},
                             TimingCase{"AdapterLatency", {"--adapter-latency", "150"}, 150ms, 0ms},
                             TimingCase{
                                 "PacedBehindAdapter", {"--baud", "2400", "--adapter-latency", "100"}, 253ms, 0ms}),
                         [](const auto& info) { return info.param.name; });

// The adapter hands the whole answer over at once: its second byte is
// there as soon as the first is, although the wire had it a byte time later.
TEST(AdapterLatency, TheAnswerArrivesInOnePiece) {
    TargetProcess target({"--baud", "2400", "--adapter-latency", "50"});
    ASSERT_TRUE(target.Started());
    Port port(target.FirstLine());
    ASSERT_TRUE(port.Open());
    for (int answer = 0; answer < 3; ++answer) {
        port.Send({0xE3, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00});
        EXPECT_EQ(port.Receive(1), Bytes{0xE7});
        EXPECT_TRUE(port.Waiting()) << "answer " << answer;
        EXPECT_EQ(port.Receive(1), Bytes{0xE4});
    }
    EXPECT_EQ(target.Stop(), 0);
}

TEST_F(TargetProcessTest, VanishClosesTheTerminalAndExits) {
    const std::string link = (dir_ / "port").string();
    TargetProcess target({"--link", link, "--vanish-at-record", "2"});
    ASSERT_TRUE(target.Started());
    Port port(target.FirstLine());
    ASSERT_TRUE(port.Open());
    port.Send(ProgramFrame);
    EXPECT_EQ(port.Receive(2), (Bytes{0xE7, 0xE4}));
    port.Send(ProgramFrame);
    EXPECT_EQ(port.Receive(2), Bytes{});
    EXPECT_EQ(target.WaitForExit(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace korvane::target
