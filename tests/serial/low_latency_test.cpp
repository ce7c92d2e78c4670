// The port asks the driver for its low-latency mode when it opens and puts
// the driver's flags back when it closes; a driver that has no such mode or
// refuses it does not keep the port from working.
#include <gtest/gtest.h>
#include <linux/serial.h>

#include <optional>
#include <ostream>
#include <vector>

#include "serial/serial_posix.h"
#include "tests/support/pty_pair.h"

namespace korvane {
namespace {

// Plays the driver's TIOCGSERIAL/TIOCSSERIAL and notes every flags word set.
struct FakeDriver {
    serial_struct info{};
    bool getWorks = true;
    bool setWorks = true;
    std::vector<int> setFlags;
    std::vector<int> setFds;

    SerialInfoCalls Calls() {
        return {[this](int, serial_struct& out) {
                    if (getWorks) out = info;
                    return getWorks;
                },
                [this](int fd, const serial_struct& in) {
                    setFlags.push_back(in.flags);
                    setFds.push_back(fd);
                    // Everything else goes back as the driver gave it.
                    EXPECT_EQ(in.type, info.type);
                    EXPECT_EQ(in.xmit_fifo_size, info.xmit_fifo_size);
                    if (setWorks) info = in;
                    return setWorks;
                }};
    }
};

constexpr int Other = ASYNC_SKIP_TEST | ASYNC_SPD_HI;  // flags that must survive

struct LatencyCase {
    const char* name;
    int flags;  // what the driver has before the open
    bool getWorks, setWorks;
    std::vector<int> onOpen;   // flags words set while opening
    std::vector<int> onClose;  // flags words set while closing
    int flagsAfter;            // what the driver has after the close
};
void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.name; }

class LowLatencyTest : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(LowLatencyTest, RequestedOnOpenAndRestoredOnClose) {
    const LatencyCase& c = GetParam();
    test::PtyPair pty;
    FakeDriver driver;
    driver.info.type = PORT_16550A;
    driver.info.xmit_fifo_size = 64;
    driver.info.flags = c.flags;
    driver.getWorks = c.getWorks;
    driver.setWorks = c.setWorks;
    {
        PosixSerialPort port{PortLookup{{{"COM1", pty.SlavePath()}}}, driver.Calls()};
        ASSERT_TRUE(port.Open("COM1")) << port.FailureDetail();
        EXPECT_EQ(driver.setFlags, c.onOpen);
        // The port works whatever the driver said.
        EXPECT_TRUE(port.ReadLineSettings());
        EXPECT_TRUE(port.Configure(19200));
        const std::uint8_t byte = 0x55;
        EXPECT_EQ(port.Write(&byte, 1), 1u);
        driver.setFlags.clear();
        port.Close();
        EXPECT_EQ(driver.setFlags, c.onClose);
        driver.setFlags.clear();
    }
    EXPECT_TRUE(driver.setFlags.empty()) << "a closed port touched the driver again";
    EXPECT_EQ(driver.info.flags, c.flagsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    , LowLatencyTest,
    ::testing::Values(LatencyCase{"Off", Other, true, true, {Other | ASYNC_LOW_LATENCY}, {Other}, Other},
                      LatencyCase{
                          "AlreadyOn", Other | ASYNC_LOW_LATENCY, true, true, {}, {}, Other | ASYNC_LOW_LATENCY},
                      // A pty, or a driver without the settings: nothing is asked.
                      LatencyCase{"DriverWithoutSettings", Other, false, true, {}, {}, Other},
                      // Refused: nothing to put back.
                      LatencyCase{"Refused", Other, true, false, {Other | ASYNC_LOW_LATENCY}, {}, Other}),
    [](const auto& info) { return std::string(info.param.name); });

// The restore goes to the descriptor the request went to, and a second
// open asks again.
TEST(LowLatency, EachOpenAsksAgainOnItsOwnDescriptor) {
    test::PtyPair pty;
    FakeDriver driver;
    PosixSerialPort port{PortLookup{{{"COM1", pty.SlavePath()}}}, driver.Calls()};
    for (int round = 0; round < 2; ++round) {
        driver.setFds.clear();
        ASSERT_TRUE(port.Open("COM1"));
        port.Close();
        ASSERT_EQ(driver.setFds.size(), 2u);
        EXPECT_EQ(driver.setFds[0], driver.setFds[1]);
        EXPECT_GE(driver.setFds[0], 0);
    }
    EXPECT_EQ(driver.info.flags, 0);
}

// On a real pseudo-terminal the driver has no such settings; the port opens
// and works as ever.
TEST(LowLatency, RealPseudoTerminalOpensWithTheSystemCalls) {
    test::PtyPair pty;
    PosixSerialPort port{PortMap{{"COM1", pty.SlavePath()}}};
    ASSERT_TRUE(port.Open("COM1")) << port.FailureDetail();
    EXPECT_TRUE(port.ReadLineSettings());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace korvane
