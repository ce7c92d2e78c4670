// The Windows serial port through the system's own calls, against a
// loopback terminal that sends back every byte it gets. Wine differs from
// Windows on a pseudo-terminal in three known ways, allowed here only when
// running under wine: EscapeCommFunction fails with error 50, a second open
// without sharing succeeds, and 56000 baud reads back as 38400.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "serial/comm_timeouts.h"
#include "serial/port_access.h"
#include "serial/serial_backend.h"
#include "tests/windows/com_port.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::test::UnderWine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t ErrorNotSupported = 50;

class SerialWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(com.name.empty()) << "run through with-com-port.sh, which maps a COM port";
        ASSERT_FALSE(com.pty.empty());
        // Only the terminal this run created, never a port that something
        // else may be on.
        ASSERT_EQ(test::WinePortTarget(com.name), com.pty) << com.name << " is not mapped to our terminal";
    }

    // The five steps of an open, each of which must succeed here.
    std::unique_ptr<SerialPort> OpenPort(std::uint32_t baud = 19200) {
        auto port = CreateSystemSerialPort();
        EXPECT_TRUE(port->Open(com.name)) << port->FailureDetail();
        EXPECT_TRUE(port->ReadLineSettings()) << port->FailureDetail();
        EXPECT_TRUE(port->Configure(baud)) << port->FailureDetail();
        EXPECT_TRUE(port->SetTimeouts(TransferTimeouts)) << port->FailureDetail();
        EXPECT_TRUE(port->DiscardBuffers()) << port->FailureDetail();
        return port;
    }

    // The port without our code around it, as any program would open it.
    HANDLE OpenRaw() const {
        return ::CreateFileA(com.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    test::MappedComPort com;
};

CommTimeouts SearchTimeouts() {
    return WithReadFields(TransferTimeouts, SearchReadInterval, SearchReadMultiplier, SearchReadConstant);
}

std::size_t ReadAll(SerialPort& port, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t got = port.Read(buffer + done, count - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

TEST_F(SerialWin32Test, EveryByteValuePassesBothWaysUnchanged) {
    auto port = OpenPort();
    std::vector<std::uint8_t> sent(256);
    std::iota(sent.begin(), sent.end(), std::uint8_t{0});  // 0x00, XON 0x11, XOFF 0x13 among them
    EXPECT_EQ(port->Write(sent.data(), sent.size()), sent.size());
    std::vector<std::uint8_t> back(sent.size());
    EXPECT_EQ(ReadAll(*port, back.data(), back.size()), sent.size());
    EXPECT_EQ(back, sent);
}

struct TimeoutCase {
    const char* name;
    bool search;           // the search set, else the transfer set
    std::size_t asked;     // bytes the read waits for
    std::size_t sent;      // bytes the loopback sends back first
    std::size_t expected;  // bytes the read returns
    int ruleMs;            // when the time-out rules end the read
    friend std::ostream& operator<<(std::ostream& out, const TimeoutCase& c) { return out << c.name; }
};

class TimeoutTest : public SerialWin32Test, public ::testing::WithParamInterface<TimeoutCase> {};

// The lower bound is the rule itself, less a timer tick; the upper one
// leaves room for a loaded machine but stays below the next longer rule.
TEST_P(TimeoutTest, ReadEndsWhenTheRuleSays) {
    const TimeoutCase& c = GetParam();
    auto port = OpenPort();
    if (c.search) {
        ASSERT_TRUE(port->SetTimeouts(SearchTimeouts()));
    }
    std::uint8_t buffer[2] = {};
    const std::uint8_t echo = 0x5A;
    if (c.sent != 0) {
        ASSERT_EQ(port->Write(&echo, 1), 1u);
        std::this_thread::sleep_for(100ms);  // the byte is back and waiting
    }
    const auto start = Clock::now();
    const std::size_t got = port->Read(buffer, c.asked);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(got, c.expected);
    if (c.sent != 0) {
        EXPECT_EQ(buffer[0], echo);
    }
    std::printf("%s: %lld ms\n", c.name, static_cast<long long>(took));
    EXPECT_GE(took, c.ruleMs - 16);
    EXPECT_LT(took, c.ruleMs + 350);
}

INSTANTIATE_TEST_SUITE_P(Rules, TimeoutTest,
                         ::testing::Values(TimeoutCase{"search_one_byte_silent", true, 1, 0, 0, 101},
                                           TimeoutCase{"transfer_one_byte_silent", false, 1, 0, 0, 1100},
                                           TimeoutCase{"transfer_two_bytes_silent", false, 2, 0, 0, 1200},
                                           TimeoutCase{"transfer_second_byte_missing", false, 2, 1, 1, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PurgeCase {
    const char* name;
    bool purge;
    std::size_t left;  // bytes a read still finds
    friend std::ostream& operator<<(std::ostream& out, const PurgeCase& c) { return out << c.name; }
};

class PurgeTest : public SerialWin32Test, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(PurgeTest, DiscardingLeavesNothingEarlierToRead) {
    auto port = OpenPort();
    ASSERT_TRUE(port->SetTimeouts(SearchTimeouts()));
    const std::uint8_t stale[4] = {0xE7, 0xEE, 0x11, 0x13};
    ASSERT_EQ(port->Write(stale, sizeof stale), sizeof stale);
    std::this_thread::sleep_for(200ms);  // back from the loopback, waiting to be read
    if (GetParam().purge) {
        ASSERT_TRUE(port->DiscardBuffers());
    }
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(ReadAll(*port, buffer, sizeof buffer), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Purge, PurgeTest, ::testing::Values(PurgeCase{"purged", true, 0}, PurgeCase{"kept", false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialWin32Test, AClosedPortReadsNothingAtOnce) {
    auto port = OpenPort();
    port->Close();
    port->Close();  // a second close does nothing
    EXPECT_FALSE(port->IsOpen());
    std::uint8_t byte = 0;
    const auto start = Clock::now();
    EXPECT_EQ(port->Read(&byte, 1), 0u);
    EXPECT_LT(Clock::now() - start, 50ms);
    EXPECT_FALSE(port->Gone());
    // And the port opens again.
    EXPECT_TRUE(OpenPort()->IsOpen());
}

// The probe of --list-ports judges a port as the run's open does, in the
// same words.
TEST_F(SerialWin32Test, APortThatIsNotThereFailsTheOpenAndSaysWhy) {
    auto port = CreateSystemSerialPort();
    EXPECT_FALSE(port->Open("COM199"));
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->Problem(), PortProblem::NoSuchDevice);
    // Above COM9 the name needs the device name space prefix.
    EXPECT_EQ(port->FailureDetail().rfind("\\\\.\\COM199: no such device; ", 0), 0u) << port->FailureDetail();
    EXPECT_NE(port->FailureDetail().find("(error 2)"), std::string::npos) << port->FailureDetail();
    EXPECT_EQ(port->FailureDetail(), "\\\\.\\COM199: " + AccessNote("COM199"));
}

TEST_F(SerialWin32Test, AFreePortIsJudgedOkAndLeftFree) {
    EXPECT_EQ(AccessNote(com.name), "ok");
    auto port = OpenPort();
    EXPECT_EQ(port->Problem(), PortProblem::None);
    EXPECT_TRUE(port->FailureDetail().empty()) << port->FailureDetail();
}

TEST_F(SerialWin32Test, ASecondOpenerIsRefusedWhileThePortIsOpen) {
    auto first = OpenPort();
    auto second = CreateSystemSerialPort();
    const bool opened = second->Open(com.name);
    if (UnderWine() && opened) {
        SUCCEED() << "wine lets a second opener in despite share mode 0";
        return;
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(second->Problem(), PortProblem::Busy);
    EXPECT_NE(second->FailureDetail().find("busy"), std::string::npos) << second->FailureDetail();
    EXPECT_EQ(second->FailureDetail(), com.name + ": " + AccessNote(com.name));
}

TEST_F(SerialWin32Test, ModemLinesAreDrivenOrRefusedOnlyAsWineRefusesThem) {
    auto port = OpenPort();
    const bool rts = port->SetRts(true);
    const bool dtr = port->SetDtr(true);
    EXPECT_EQ(rts, dtr);
    // A refused line change is no failure of the port.
    EXPECT_FALSE(port->Gone());
    EXPECT_TRUE(port->FailureDetail().empty()) << port->FailureDetail();
    port->Close();

    const HANDLE raw = OpenRaw();
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    for (const DWORD function : {SETRTS, CLRRTS, SETDTR, CLRDTR}) {
        const BOOL ok = ::EscapeCommFunction(raw, function);
        const DWORD error = ::GetLastError();
        if (UnderWine()) {
            EXPECT_TRUE(ok || error == ErrorNotSupported) << "function " << function << " error " << error;
            EXPECT_EQ(ok != 0, rts) << "function " << function;
        } else {
            EXPECT_TRUE(ok) << "function " << function << " error " << error;
            EXPECT_TRUE(rts);
        }
    }
    ::CloseHandle(raw);
}

class LineSettingsTest : public SerialWin32Test, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(LineSettingsTest, TheDeviceControlBlockHoldsWhatConfigureSet) {
    const std::uint32_t baud = GetParam();
    OpenPort(baud)->Close();

    const HANDLE raw = OpenRaw();
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(::GetCommState(raw, &dcb));
    // Wine reads the DTR and RTS control back from the modem lines, and
    // reports both enabled where it can't reach them (the error 50 of
    // EscapeCommFunction): the same missing lines, not another difference.
    const bool noModemLines =
        UnderWine() && !::EscapeCommFunction(raw, CLRDTR) && ::GetLastError() == ErrorNotSupported;
    ::CloseHandle(raw);
    if (UnderWine() && baud == 56000 && dcb.BaudRate == 38400) {
        // wine's nearest terminal speed; Windows keeps 56000.
    } else {
        EXPECT_EQ(dcb.BaudRate, baud);
    }
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fParity, 0u);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(noModemLines ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(noModemLines ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE));
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, LineSettingsTest,
                         ::testing::Values(2400u, 4800u, 9600u, 19200u, 38400u, 56000u, 57600u, 115200u, 230400u,
                                           460800u, 921600u));

}  // namespace
