// korvane-cli's POSIX side: the signals that cancel a run, and the port
// list over a device tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "cli/list_ports.h"
#include "cli/terminal_host.h"
#include "loader/programmer.h"
#include "loader/protocol_bytes.h"
#include "tests/loader/recording_host.h"
#include "tests/support/fake_bootloader_port.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/file_bytes.h"
#include "tests/support/open_watch.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// Raises a signal in this process at a chosen moment of the run.
class SignallingPort : public test::FakeBootloaderPort {
public:
    std::function<void()> onResetPulse;
    std::function<void()> onRestartPulse;
    std::function<void()> onEndCommand;  // as the end command is answered
    bool SetRts(bool on) override {
        if (on) {
            const std::function<void()>& pulse = ++pulses_ == 1 ? onResetPulse : onRestartPulse;
            if (pulse) pulse();
        }
        return FakeBootloaderPort::SetRts(on);
    }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
        const std::size_t written = FakeBootloaderPort::Write(data, count);
        if (count > 0 && data[0] == BOOT_END && onEndCommand) onEndCommand();
        return written;
    }

private:
    int pulses_ = 0;
};

struct FirstSignalCase {
    const char* name;
    int signal;
    // "pulse", "search" (3rd byte), "writing" (2nd frame), "end" (the end
    // command answered) or "restart" (the restart pulse)
    const char* moment;
    RunOutcome outcome;
    int searches;
    std::size_t frames;
    int ends;
    friend std::ostream& operator<<(std::ostream& out, const FirstSignalCase& c) { return out << c.name; }
};

class FirstSignal : public ::testing::TestWithParam<FirstSignalCase> {
protected:
    ~FirstSignal() override {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
    }
};

// The first Ctrl-C, SIGTERM or hang-up cancels the run wherever it comes; one that
// comes during the reset pulse is not forgotten when the search begins. Once
// the end command is answered the target is programmed: the run ends as a
// success, without the cancel's text.
TEST_P(FirstSignal, CancelsTheRun) {
    const FirstSignalCase& c = GetParam();
    const std::string moment = c.moment;
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 6; ++i) text += intel_hex::HexRecord(static_cast<std::uint16_t>(16 * i), 0, {1, 2, 3, 4});
    const std::string hex = dir.Write("p.hex", text + ":00000001FF\r\n");
    SignallingPort port;
    const bool searchAnswered = moment != "pulse" && moment != "search";
    port.answerSearchAfter = searchAnswered ? 0 : test::FakeBootloaderPort::NeverAnswer;
    const auto raiseSignal = [&] { raise(c.signal); };
    if (moment == "pulse") port.onResetPulse = raiseSignal;
    if (moment == "search")
        port.onSearch = [&](int attempt) {
            if (attempt == 3) raiseSignal();
        };
    if (moment == "writing")
        port.onFrame = [&](int frame) {
            if (frame == 2) raiseSignal();
        };
    if (moment == "end") port.onEndCommand = raiseSignal;
    if (moment == "restart") port.onRestartPulse = raiseSignal;
    PortChoice setup;
    std::FILE* sink = std::tmpfile();
    cli::TerminalHost host(sink, sink, false);
    Programmer programmer(host, port);
    host.Attach(programmer);
    cli::TerminalHost::InstallInterruptHandler();

    programmer.Run(hex, setup);
    std::string output(4096, '\0');
    std::rewind(sink);
    output.resize(std::fread(output.data(), 1, output.size(), sink));
    std::fclose(sink);

    EXPECT_EQ(programmer.LastOutcome(), c.outcome);
    EXPECT_EQ(port.searches, c.searches);
    EXPECT_EQ(port.frames.size(), c.frames);
    EXPECT_EQ(port.ends, c.ends);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(output.find("Cancel of writing !") != std::string::npos, c.outcome == RunOutcome::WritingCancelled)
        << output;
    EXPECT_EQ(output.find("yükleme tamam !") != std::string::npos, c.outcome == RunOutcome::Success) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, FirstSignal,
    ::testing::Values(
        FirstSignalCase{"interrupt_in_reset_pulse", SIGINT, "pulse", RunOutcome::SearchCancelled, 0, 0, 0},
        FirstSignalCase{"terminate_in_reset_pulse", SIGTERM, "pulse", RunOutcome::SearchCancelled, 0, 0, 0},
        // The attempt under way ends, then the search.
        FirstSignalCase{"interrupt_in_search", SIGINT, "search", RunOutcome::SearchCancelled, 4, 0, 0},
        FirstSignalCase{"hangup_in_search", SIGHUP, "search", RunOutcome::SearchCancelled, 4, 0, 0},
        // Taken before the 3rd frame; the line after it is still handled.
        FirstSignalCase{"terminate_in_writing", SIGTERM, "writing", RunOutcome::WritingCancelled, 1, 4, 0},
        FirstSignalCase{"interrupt_at_end_answer", SIGINT, "end", RunOutcome::Success, 1, 6, 1},
        FirstSignalCase{"terminate_at_end_answer", SIGTERM, "end", RunOutcome::Success, 1, 6, 1},
        FirstSignalCase{"interrupt_in_restart_pulse", SIGINT, "restart", RunOutcome::Success, 1, 6, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Output whose reader has gone (`| head`; with SIGPIPE ignored a write
// fails with EPIPE): the first failed write ends the printing on that stream,
// and the other stream still gets its texts.
TEST(TerminalHostOutput, StopsAtTheFirstFailedWrite) {
    struct Counted {
        int writes = 0;
        std::string text;
    } out, err;
    cookie_io_functions_t failing{};
    failing.write = [](void* cookie, const char*, std::size_t) -> ssize_t {
        ++static_cast<Counted*>(cookie)->writes;
        errno = EPIPE;
        return -1;
    };
    cookie_io_functions_t keeping{};
    keeping.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
        static_cast<Counted*>(cookie)->text.append(bytes, size);
        return static_cast<ssize_t>(size);
    };
    std::FILE* closedPipe = fopencookie(&out, "w", failing);
    std::FILE* errors = fopencookie(&err, "w", keeping);
    ASSERT_NE(closedPipe, nullptr);
    ASSERT_NE(errors, nullptr);
    {
        cli::TerminalHost host(closedPipe, errors, false);
        host.SetStatus("Reset");
        for (int position = 0; position <= 100; ++position) host.SetProgress(position);
        host.SetStatus("Writing, please wait !");
        host.ShowMessage("Wrong writing !");
    }
    EXPECT_EQ(out.writes, 1);
    EXPECT_EQ(err.text, "Wrong writing !\n");
    std::fclose(errors);
    std::fclose(closedPipe);
}

// --list-ports shows the map the run opens its port by: [Ports] entries
// marked, the other names taking the devices present in order.
TEST(ListPorts, ShowsWhatEachNameStandsFor) {
    test::FakeDeviceTree fake;
    fake.Add("ttyUSB0");
    fake.Add("ttyACM0");
    fake.AddUart("ttyS0");
    fake.Add("ttyS1");  // no UART: not listed
    const std::string adapter = fake.AddById("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
    const PortLookup lookup{{{"COM2", fake.Node("ttyS0")}, {"COM3", "/nonexistent/ttyUSB5"}}, fake.Tree()};

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    cli::ListPorts(lookup, out);
    const std::string text = test::StreamBytes(out);
    std::fclose(out);

    const auto ports = text.find("Ports:\n");
    ASSERT_NE(ports, std::string::npos) << text;
    EXPECT_EQ(text.substr(ports),
              "Ports:\n"
              "  COM1 -> " +
                  adapter +
                  "\n"
                  "  COM2 -> " +
                  fake.Node("ttyS0") +
                  " [Ports]\n"
                  "  COM3 -> /nonexistent/ttyUSB5 [Ports] (missing)\n"
                  "  COM4 -> " +
                  fake.Node("ttyACM0") +
                  "\n"
                  "  COM5 -> (none)\n"
                  "  COM6 -> (none)\n");
    // Every device present, best first, and only those.
    const std::string devices = text.substr(0, ports);
    const auto a = devices.find(adapter), b = devices.find(fake.Node("ttyACM0")), c = devices.find(fake.Node("ttyS0"));
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c)
        << devices;
    EXPECT_EQ(devices.find(fake.Node("ttyS1")), std::string::npos) << devices;
    EXPECT_EQ(devices.find(fake.Node("ttyUSB0") + " "), std::string::npos) << "listed twice: " << devices;
}

// The whole listing leaves the devices it lists untouched too.
TEST(ListPorts, OpensNoDevice) {
    test::PtyPair pty;
    test::FakeDeviceTree fake;
    const std::string adapter = fake.AddByIdTo("usb-FTDI_FT232R_USB_UART_A1-if00-port0", pty.SlavePath());
    test::OpenWatch watch(pty.SlavePath());
    ASSERT_TRUE(watch.Watching());

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    cli::ListPorts(PortLookup{{}, fake.Tree()}, out);
    const std::string text = test::StreamBytes(out);
    std::fclose(out);

    EXPECT_FALSE(watch.SawOpen()) << "the listing opened the device";
    EXPECT_NE(text.find(adapter + " ok\n"), std::string::npos) << text;
}

}  // namespace
