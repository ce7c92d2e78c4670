// gpsim's USART at the rates after 56000 with the 16F88x's 16-bit rate
// generator: a probe program (programs/usart_echo.asm) set up as the
// bootloader sets the USART up sends a known run of bytes when a first byte
// came, and then sends back what it receives, 0xEE before a byte that came
// with a framing error.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "catalogue/clocks.h"
#include "tests/firmware/simulated_pic.h"

using namespace std::chrono_literals;

namespace {

const Bytes KnownRun{0x55, 0x00, 0xFF, 0x0F, 0xF0, 0xA5};
// Back to back, bit 7 clear and set, as a write frame brings them.
const Bytes Sent{0x55, 0x00, 0x7F, 0x80, 0x01, 0x3C, 0xFF, 0x42, 0x10, 0x20, 0x30, 0x40, 0x0A, 0x5A, 0xA5, 0xC3};

std::string EchoHex(unsigned long xtal, unsigned baud, const std::string& variant = {}) {
    return std::string(KORVANE_FIRMWARE_TEST_DIR) + "/usart-echo-p16f887-" + std::to_string(xtal) + "-" +
           std::to_string(baud) + variant + ".hex";
}

struct ProbeRun {
    bool sentRun = false;  // the known run came, after the first byte
    Bytes echo;            // what came back for Sent
    std::string events;    // the link's log, for a failure's message
};

// Times are generous: the simulation keeps to real time only as far as a
// loaded machine lets it.
ProbeRun RunProbe(const std::string& hex, unsigned long xtal, unsigned baud) {
    SimulatedPic pic({hex, false, "p16f887", xtal});
    SerialLine line(pic.Port(), baud);
    line.Send({0x01});  // the probe waits for a byte before its run
    ProbeRun result;
    Bytes seen;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!result.sentRun && std::chrono::steady_clock::now() < deadline) {
        for (const auto byte : line.Receive(1, 50ms)) seen.push_back(byte);
        result.sentRun = std::search(seen.begin(), seen.end(), KnownRun.begin(), KnownRun.end()) != seen.end();
    }
    line.Send(Sent);
    result.echo = line.Receive(Sent.size(), 5s);
    for (const auto byte : line.Receive(Sent.size(), 300ms)) result.echo.push_back(byte);  // markers besides
    result.events = pic.Events();
    return result;
}

// The datasheet's rate with BRG16 and BRGH is Fosc / (4 (n + 1)): n + 1
// instruction cycles a bit. gpsim transmits so (the known run arrives) but
// receives 20 MHz at 115200, divisor 43, wrong: its receiver's bit is 41
// cycles, the stop bit is read from bit 7, and a byte with bit 7 clear is
// stored shifted by one with a framing error. The catalogue therefore takes
// the 8-bit generator there.
TEST(SimulatedUsart, ReceivesWrongAtTheSixteenBitDivisorTheCatalogueLeavesOut) {
    const korvane::catalogue::UsartSetting setting =
        korvane::catalogue::UsartFor(20000000, 115200, korvane::catalogue::ChipFamily::F88x);
    EXPECT_FALSE(setting.sixteenBit);
    EXPECT_EQ(setting.divisor, 11u);
    const ProbeRun probe = RunProbe(EchoHex(20000000, 115200, "-wide43"), 20000000, 115200);
    EXPECT_TRUE(probe.sentRun);
    ASSERT_GE(probe.echo.size(), 2u);
    EXPECT_EQ(probe.echo[0], 0xEE);  // 0x55: a framing error,
    EXPECT_EQ(probe.echo[1], 0xAA);  // shifted by one
    EXPECT_NE(probe.echo, Sent);
}

// Every pair of the catalogue after 56000 baud on the 16F88x that uses the
// 16-bit generator: gpsim sends and receives it byte for byte.
TEST(SimulatedUsart, ReceivesEveryCatalogueSixteenBitDivisorAfter56000) {
    int pairs = 0;
    for (const std::uint32_t xtal : korvane::catalogue::Crystals()) {
        for (const std::uint32_t baud : korvane::catalogue::Rates()) {
            if (baud <= 56000) continue;
            const korvane::catalogue::UsartSetting setting =
                korvane::catalogue::UsartFor(xtal, baud, korvane::catalogue::ChipFamily::F88x);
            if (!setting.Buildable() || !setting.sixteenBit) continue;
            SCOPED_TRACE(std::to_string(xtal) + " Hz, " + std::to_string(baud) + " baud, divisor " +
                         std::to_string(setting.divisor));
            const std::string hex = EchoHex(xtal, baud);
            ASSERT_TRUE(std::filesystem::exists(hex)) << hex << ": add the pair to tests/firmware/CMakeLists.txt";
            const ProbeRun probe = RunProbe(hex, xtal, baud);
            EXPECT_TRUE(probe.sentRun) << probe.events;
            EXPECT_EQ(probe.echo, Sent) << probe.events;
            ++pairs;
        }
    }
    EXPECT_GT(pairs, 0);
}

}  // namespace
