// The POSIX serial port against a real pseudo-terminal: the test holds the
// master end and plays the target; the port opens the slave as "COM1".
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "serial/pseudo_terminal_linux.h"
#include "serial/serial_baud_linux.h"
#include "serial/serial_posix.h"
#include "tests/support/pty_pair.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PtyPair;

// Lower bounds are the time-outs themselves; upper bounds leave room for a
// loaded machine.
constexpr long long SlackMs = 400;

long long MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

const CommTimeouts SearchTimeouts =
    WithReadFields(TransferTimeouts, SearchReadInterval, SearchReadMultiplier, SearchReadConstant);

class SerialPtyTest : public ::testing::Test {
protected:
    // The steps of OpenCom.
    void Open(std::uint32_t baud = 19200) {
        ASSERT_TRUE(port_.Open("COM1"));
        ASSERT_TRUE(port_.ReadLineSettings());
        ASSERT_TRUE(port_.Configure(baud));
        ASSERT_TRUE(port_.SetTimeouts(TransferTimeouts));
        ASSERT_TRUE(port_.DiscardBuffers());
    }

    PtyPair pty_;
    PosixSerialPort port_{PortMap{{"COM1", pty_.SlavePath()}}};
};

// A write on a pty returns without asking the driver how much it holds:
// only the slave side is taken for one, never a serial device.
TEST(PseudoTerminal, OnlyAPtySlaveIsOne) {
    PtyPair pty;
    const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    EXPECT_TRUE(IsPseudoTerminal(slave));
    ::close(slave);
    EXPECT_FALSE(IsPseudoTerminal(pty.MasterFd()));
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    EXPECT_FALSE(IsPseudoTerminal(null));
    ::close(null);
    EXPECT_FALSE(IsPseudoTerminal(-1));
}

struct SilentRead {
    const char* name;
    CommTimeouts timeouts;
    std::size_t count;
    long long giveUpMs;
};
void PrintTo(const SilentRead& r, std::ostream* os) { *os << r.name; }

class SilentTargetTest : public SerialPtyTest, public ::testing::WithParamInterface<SilentRead> {};

TEST_P(SilentTargetTest, ReadReturnsNothingWhenItsTimeOutHasPassed) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(port_.SetTimeouts(GetParam().timeouts));
    std::uint8_t answer[2] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port_.Read(answer, GetParam().count), 0u);
    const long long took = MsBetween(start, Clock::now());
    EXPECT_GE(took, GetParam().giveUpMs);
    EXPECT_LE(took, GetParam().giveUpMs + SlackMs);
}

INSTANTIATE_TEST_SUITE_P(, SilentTargetTest,
                         ::testing::Values(SilentRead{"SearchOneByte", SearchTimeouts, 1, 101},
                                           SilentRead{"TransferOneByte", TransferTimeouts, 1, 1100},
                                           SilentRead{"TransferTwoBytes", TransferTimeouts, 2, 1200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialPtyTest, ReadEndsOneIntervalAfterALoneFirstByte) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Clock::time_point sent;
    std::thread target([&] {
        std::this_thread::sleep_for(200ms);
        sent = Clock::now();
        pty_.Write({0xE7});
    });
    std::uint8_t answer[2] = {};
    const std::size_t got = port_.Read(answer, 2);
    const auto ended = Clock::now();
    target.join();

    EXPECT_EQ(got, 1u);
    EXPECT_EQ(answer[0], 0xE7);
    EXPECT_GE(MsBetween(sent, ended), 50);
    EXPECT_LE(MsBetween(sent, ended), 50 + SlackMs);
}

TEST_F(SerialPtyTest, PurgeDiscardsBytesNotYetRead) {
    ASSERT_NO_FATAL_FAILURE(Open());
    pty_.Write({0xEB, 0xE7, 0xE4, 0x55});  // an answer followed by surplus bytes
    std::uint8_t byte = 0;
    ASSERT_EQ(port_.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 0xEB);

    EXPECT_TRUE(port_.DiscardBuffers());
    ASSERT_TRUE(port_.SetTimeouts(SearchTimeouts));
    EXPECT_EQ(port_.Read(&byte, 1), 0u);

    pty_.Write({0x42});  // what comes after the purge still arrives
    ASSERT_TRUE(port_.SetTimeouts(TransferTimeouts));
    ASSERT_EQ(port_.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 0x42);
}

// Includes XON/XOFF, NUL, CR/LF, DEL, the interrupt character and 0xFF.
TEST_F(SerialPtyTest, EveryByteValuePassesUnchangedBothWays) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), std::uint8_t{0});

    EXPECT_EQ(port_.Write(all.data(), all.size()), all.size());
    EXPECT_EQ(pty_.Read(all.size(), 2s), all);

    pty_.Write(all);
    std::vector<std::uint8_t> received(all.size());
    received.resize(port_.Read(received.data(), received.size()));
    EXPECT_EQ(received, all);
}

// A write waits for its bytes to leave the port only where the driver can
// tell; a pty can't (its bytes are with the other end at once), and a long
// frame at a slow rate must not then wait out its write time-out.
TEST_F(SerialPtyTest, WriteReturnsAtOnceWhereTheDriverHoldsNothing) {
    ASSERT_NO_FATAL_FAILURE(Open(2400));
    const std::vector<std::uint8_t> frame(259, 0xA5);  // 20 * 259 + 1000 ms allowed
    const auto start = Clock::now();
    EXPECT_EQ(port_.Write(frame.data(), frame.size()), frame.size());
    EXPECT_LT(MsBetween(start, Clock::now()), 1000) << "waited for a drain it cannot see";
    EXPECT_EQ(pty_.Read(frame.size(), 2s), frame);
}

// The modem lines drop when the port is closed, as they do on Windows, also
// when the program ends without closing it (killed, or its fast way out):
// the driver drops them at the last close only while HUPCL is set.
TEST_F(SerialPtyTest, LineIsRaw8N1WithoutFlowControlAndHangsUpOnClose) {
    termios line{};
    // Whatever an earlier program left on the line must go.
    ASSERT_EQ(tcgetattr(pty_.MasterFd(), &line), 0);
    line.c_cflag |= PARENB | CSTOPB | CRTSCTS;
    line.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    line.c_iflag |= IXON | IXOFF | IXANY;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 5;
    ASSERT_EQ(tcsetattr(pty_.MasterFd(), TCSANOW, &line), 0);

    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(tcgetattr(pty_.MasterFd(), &line), 0);  // the slave's settings
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD | HUPCL), static_cast<tcflag_t>(CLOCAL | CREAD | HUPCL));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
}

// Closing gives the tty back as it was found: a port name that stands for
// the user's own terminal must not leave the shell without echo, nor a device
// at a rate of ours. 56000 has no Bxxx constant, so it is set another way,
// both by the run and by whoever set the tty before it.
struct FoundAndRun {
    std::uint32_t found;
    std::uint32_t run;
};
void PrintTo(const FoundAndRun& c, std::ostream* os) { *os << c.found << " then " << c.run; }

class LineSettingsRestoredTest : public SerialPtyTest, public ::testing::WithParamInterface<FoundAndRun> {};

TEST_P(LineSettingsRestoredTest, CloseRestoresTheSettingsFoundAtOpen) {
    termios cooked{};
    ASSERT_EQ(tcgetattr(pty_.MasterFd(), &cooked), 0);
    cooked.c_iflag = ICRNL | IXON | BRKINT;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ECHO | ECHOE | ECHOK | ICANON | ISIG | IEXTEN;
    cooked.c_cflag = (cooked.c_cflag & ~static_cast<tcflag_t>(CSIZE | HUPCL)) | CS7 | PARENB | CREAD;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 0;
    ASSERT_EQ(cfsetspeed(&cooked, B9600), 0);
    ASSERT_EQ(tcsetattr(pty_.MasterFd(), TCSANOW, &cooked), 0);
    if (GetParam().found != 9600) {
        ASSERT_TRUE(SetCustomBaud(pty_.MasterFd(), GetParam().found));
    }
    termios before{};
    ASSERT_EQ(tcgetattr(pty_.MasterFd(), &before), 0);

    ASSERT_NO_FATAL_FAILURE(Open(GetParam().run));
    port_.Close();

    termios after{};
    ASSERT_EQ(tcgetattr(pty_.MasterFd(), &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    for (int i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";
    LineSpeeds speeds;
    ASSERT_TRUE(ReadBaud(pty_.MasterFd(), speeds));
    EXPECT_EQ(speeds.output, GetParam().found);
    EXPECT_EQ(speeds.input, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(, LineSettingsRestoredTest,
                         ::testing::Values(FoundAndRun{9600, 19200}, FoundAndRun{9600, 56000},
                                           FoundAndRun{56000, 19200}, FoundAndRun{56000, 38400}),
                         [](const auto& info) {
                             return std::to_string(info.param.found) + "_then_" + std::to_string(info.param.run);
                         });

struct Rate {
    std::uint32_t baud;
    speed_t standardCode;  // B0: the rate has no Bxxx constant
};
void PrintTo(const Rate& r, std::ostream* os) { *os << r.baud; }

class BaudRateTest : public SerialPtyTest, public ::testing::WithParamInterface<Rate> {};

TEST_P(BaudRateTest, LineRunsAtExactlyTheRateAsked) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().baud));
    LineSpeeds speeds;
    ASSERT_TRUE(ReadBaud(pty_.MasterFd(), speeds));
    EXPECT_EQ(speeds.output, GetParam().baud);
    EXPECT_EQ(speeds.input, GetParam().baud);
    if (GetParam().standardCode != B0) {
        termios line{};
        ASSERT_EQ(tcgetattr(pty_.MasterFd(), &line), 0);
        EXPECT_EQ(cfgetospeed(&line), GetParam().standardCode);
    }
}

INSTANTIATE_TEST_SUITE_P(, BaudRateTest,
                         ::testing::Values(Rate{2400, B2400}, Rate{4800, B4800}, Rate{9600, B9600}, Rate{19200, B19200},
                                           Rate{38400, B38400}, Rate{56000, B0}, Rate{57600, B57600},
                                           Rate{115200, B115200}, Rate{230400, B230400}, Rate{460800, B460800},
                                           Rate{921600, B921600}),
                         [](const auto& info) { return std::to_string(info.param.baud); });

TEST_F(SerialPtyTest, SecondOpenerIsRefusedUntilThePortIsClosed) {
    ASSERT_NO_FATAL_FAILURE(Open());
    PosixSerialPort other{PortMap{{"COM1", pty_.SlavePath()}}};
    EXPECT_FALSE(other.Open("COM1"));
    EXPECT_FALSE(other.IsOpen());
    port_.Close();
    EXPECT_TRUE(other.Open("COM1"));
}

// An exclusive flag on the tty would outlive the close while the other end
// stays open (a virtual target, a program that holds the port): after the
// close a plain open, without any lock, works and finds the tty unflagged.
TEST_F(SerialPtyTest, ClosingThePortLetsEveryoneInAgain) {
    ASSERT_NO_FATAL_FAILURE(Open());
    port_.Close();
    const int fd = open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << strerror(errno);
    int exclusive = -1;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(fd);
}

// A program that holds the tty exclusively without taking the lock keeps the
// port out, also when it runs as root (who is not refused by the kernel).
TEST_F(SerialPtyTest, OpenerIsRefusedWhileAnotherProgramHoldsTheTtyExclusively) {
    const int holder = open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0) << strerror(errno);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    EXPECT_FALSE(port_.Open("COM1"));
    EXPECT_FALSE(port_.IsOpen());
    int exclusive = 0;
    ASSERT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1) << "the holder's tty was changed";
    close(holder);
}

// The port's hold on the tty ends with the process, however it ends: killed
// with the port open and the other end of the tty still held (a virtual
// target, a device), it leaves nothing behind that would refuse the next run,
// even to an ordinary user, whom the kernel would refuse a tty still marked
// exclusive. So the next opener runs as nobody.
TEST_F(SerialPtyTest, KilledOwnerLeavesThePortFree) {
    ASSERT_EQ(chmod(pty_.SlavePath().c_str(), 0666), 0);
    const std::string tty = pty_.SlavePath();
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        PosixSerialPort port{PortMap{{"COM1", tty}}};
        if (!port.Open("COM1") || !port.ReadLineSettings() || !port.Configure(19200)) _exit(1);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the owner did not open the port";

    const pid_t next = fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        PosixSerialPort port{PortMap{{"COM1", tty}}};
        _exit(port.Open("COM1") ? 0 : static_cast<int>(port.Problem()));
    }
    ASSERT_EQ(waitpid(next, &status, 0), next);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "refused with PortProblem " << WEXITSTATUS(status) << " (Busy is "
                                      << static_cast<int>(PortProblem::Busy) << ")";
}

// Whichever operation first meets the vanished device finds it gone, at once:
// nothing to wait out, nothing to retry.
enum class FirstContact { Write, Read, Purge };
void PrintTo(FirstContact c, std::ostream* os) {
    *os << (c == FirstContact::Write ? "Write" : c == FirstContact::Read ? "Read" : "Purge");
}

class VanishedDeviceTest : public SerialPtyTest, public ::testing::WithParamInterface<FirstContact> {};

TEST_P(VanishedDeviceTest, DeviceIsGoneForGoodAndAnswersAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Open());
    pty_.CloseMaster();

    const auto start = Clock::now();
    const std::uint8_t search = 0xEA;
    std::uint8_t answer[2] = {};
    switch (GetParam()) {
        case FirstContact::Write: EXPECT_EQ(port_.Write(&search, 1), 0u); break;
        case FirstContact::Read: EXPECT_EQ(port_.Read(answer, 2), 0u); break;
        case FirstContact::Purge: EXPECT_FALSE(port_.DiscardBuffers()); break;
    }
    EXPECT_TRUE(port_.Gone());
    EXPECT_EQ(port_.Problem(), PortProblem::Gone);
    EXPECT_EQ(port_.FailureDetail(), pty_.SlavePath() + ": the device is gone (unplugged or hung up)");

    // Every later operation fails without waiting for its time-out.
    EXPECT_EQ(port_.Write(&search, 1), 0u);
    EXPECT_EQ(port_.Read(answer, 2), 0u);
    EXPECT_FALSE(port_.DiscardBuffers());
    EXPECT_FALSE(port_.SetTimeouts(TransferTimeouts));
    EXPECT_LT(MsBetween(start, Clock::now()), SlackMs) << "waited out a time-out";
    EXPECT_TRUE(port_.IsOpen()) << "still to be closed by its owner";

    port_.Close();
    EXPECT_FALSE(port_.Gone()) << "a closed port is closed, not gone";
}

INSTANTIATE_TEST_SUITE_P(, VanishedDeviceTest,
                         ::testing::Values(FirstContact::Write, FirstContact::Read, FirstContact::Purge),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(SerialPtyTest, DeviceVanishingMidReadKeepsTheByteReceived) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A long interval, so the port surely has the byte before the hang-up,
    // and a read that waited it out would be told from one that did not.
    ASSERT_TRUE(port_.SetTimeouts({2000, 0, 5000, 20, 1000}));
    Clock::time_point hungUp;
    std::thread target([&] {
        std::this_thread::sleep_for(100ms);
        pty_.Write({0xE7});
        std::this_thread::sleep_for(200ms);
        hungUp = Clock::now();
        pty_.CloseMaster();
    });
    std::uint8_t answer[2] = {};
    const std::size_t got = port_.Read(answer, 2);
    const auto ended = Clock::now();
    target.join();

    EXPECT_EQ(got, 1u);
    EXPECT_EQ(answer[0], 0xE7);
    EXPECT_TRUE(port_.Gone());
    EXPECT_GE(MsBetween(hungUp, ended), 0);
    EXPECT_LE(MsBetween(hungUp, ended), SlackMs) << "the read waited on after the hang-up";
}

TEST_F(SerialPtyTest, WriteGivesUpAtItsTimeOutWhenNothingDrains) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Fill the pty, which the test never reads, under a short write time-out.
    ASSERT_TRUE(port_.SetTimeouts({50, 100, 1000, 0, 300}));
    const std::vector<std::uint8_t> flood(1 << 20, 0x55);
    auto start = Clock::now();
    EXPECT_LT(port_.Write(flood.data(), flood.size()), flood.size());
    EXPECT_GE(MsBetween(start, Clock::now()), 300);
    EXPECT_LE(MsBetween(start, Clock::now()), 300 + SlackMs);

    // 20 ms a byte plus 1000: a 10-byte frame gives up after 1200 ms.
    ASSERT_TRUE(port_.SetTimeouts(TransferTimeouts));
    const std::uint8_t frame[10] = {};
    start = Clock::now();
    EXPECT_LT(port_.Write(frame, sizeof frame), sizeof frame);
    EXPECT_GE(MsBetween(start, Clock::now()), 1200);
    EXPECT_LE(MsBetween(start, Clock::now()), 1200 + SlackMs);
}

enum class Closed { NeverOpened, ClosedTwice };
void PrintTo(Closed c, std::ostream* os) { *os << (c == Closed::NeverOpened ? "NeverOpened" : "ClosedTwice"); }

class ClosedPortTest : public SerialPtyTest, public ::testing::WithParamInterface<Closed> {};

TEST_P(ClosedPortTest, EveryOperationIsANoOpAndAReadReturnsAtOnce) {
    if (GetParam() == Closed::ClosedTwice) {
        ASSERT_NO_FATAL_FAILURE(Open());  // transfer time-outs: a live read could wait 1200 ms
        port_.Close();
    }
    port_.Close();

    EXPECT_FALSE(port_.IsOpen());
    EXPECT_FALSE(port_.Gone());
    EXPECT_FALSE(port_.ReadLineSettings());
    EXPECT_FALSE(port_.Configure(19200));
    EXPECT_FALSE(port_.SetTimeouts(TransferTimeouts));
    EXPECT_FALSE(port_.DiscardBuffers());
    EXPECT_FALSE(port_.SetDtr(true));
    const std::uint8_t search = 0xEA;
    EXPECT_EQ(port_.Write(&search, 1), 0u);
    std::uint8_t answer[2] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port_.Read(answer, 2), 0u);
    EXPECT_LT(MsBetween(start, Clock::now()), 50);

    EXPECT_TRUE(port_.Open("COM1")) << "the port opens again afterwards";
}

INSTANTIATE_TEST_SUITE_P(, ClosedPortTest, ::testing::Values(Closed::NeverOpened, Closed::ClosedTwice),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

}  // namespace
}  // namespace korvane
