// korvane-cli's POSIX side: the signals that cancel a run, and the port
// list over a device tree.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/list_ports.h"
#include "cli/port_access.h"
#include "cli/terminal_host.h"
#include "loader/programmer.h"
#include "loader/protocol_bytes.h"
#include "tests/loader/recording_host.h"
#include "tests/support/fake_bootloader_port.h"
#include "tests/support/fake_device_tree.h"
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
    std::function<void()> OnResetPulse;
    std::function<void()> OnRestartPulse;
    std::function<void()> OnEndCommand;  // as the end command is answered
    bool SetRts(bool on) override {
        if (on) {
            const std::function<void()>& pulse = ++pulses_ == 1 ? OnResetPulse : OnRestartPulse;
            if (pulse) pulse();
        }
        return FakeBootloaderPort::SetRts(on);
    }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
        const std::size_t written = FakeBootloaderPort::Write(data, count);
        if (count > 0 && data[0] == BOOT_END && OnEndCommand) OnEndCommand();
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
    port.AnswerSearchAfter = searchAnswered ? 0 : test::FakeBootloaderPort::NeverAnswer;
    const auto raiseSignal = [&] { raise(c.signal); };
    if (moment == "pulse") port.OnResetPulse = raiseSignal;
    if (moment == "search")
        port.OnSearch = [&](int attempt) {
            if (attempt == 3) raiseSignal();
        };
    if (moment == "writing")
        port.OnFrame = [&](int frame) {
            if (frame == 2) raiseSignal();
        };
    if (moment == "end") port.OnEndCommand = raiseSignal;
    if (moment == "restart") port.OnRestartPulse = raiseSignal;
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
    EXPECT_EQ(port.Searches, c.searches);
    EXPECT_EQ(port.Frames.size(), c.frames);
    EXPECT_EQ(port.Ends, c.ends);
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
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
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

// Listing judges every device without opening it: an open raises DTR and RTS
// on a real port and resets a board wired to them. The verdict is the one a
// run would give the same path.
struct AccessCase {
    const char* name;
    std::string (*prepare)(test::TempDir& dir, test::PtyPair& pty);  // returns the path to judge
    const char* verdict;
};
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class AccessNoteTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(AccessNoteTest, JudgesWithoutOpening) {
    test::TempDir dir;
    test::PtyPair pty;
    const std::string path = GetParam().prepare(dir, pty);
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    test::OpenWatch watch(exists ? path : dir.Path().string());
    ASSERT_TRUE(watch.Watching()) << path;

    EXPECT_EQ(cli::AccessNote(path), GetParam().verdict);
    EXPECT_FALSE(watch.SawOpen()) << path << " was opened";
}

INSTANTIATE_TEST_SUITE_P(
    , AccessNoteTest,
    ::testing::Values(
        AccessCase{"PseudoTerminal", [](test::TempDir&, test::PtyPair& pty) { return pty.SlavePath(); }, "ok"},
        // A USB adapter as udev names it: the link leads to the tty.
        AccessCase{"LinkToATerminal",
                   [](test::TempDir& dir, test::PtyPair& pty) {
                       const std::string link = (dir.Path() / "usb-adapter").string();
                       std::filesystem::create_symlink(pty.SlavePath(), link);
                       return link;
                   },
                   "ok"},
        AccessCase{"Missing", [](test::TempDir& dir, test::PtyPair&) { return (dir.Path() / "ttyUSB9").string(); },
                   "no such device"},
        AccessCase{"CharacterDeviceThatIsNoTerminal",
                   [](test::TempDir&, test::PtyPair&) { return std::string("/dev/null"); }, "not a serial device"},
        AccessCase{"RegularFile", [](test::TempDir& dir, test::PtyPair&) { return dir.Write("ttyUSB0", "data"); },
                   "not a serial device"},
        AccessCase{"Directory", [](test::TempDir& dir, test::PtyPair&) { return dir.Path().string(); },
                   "not a serial device"},
        AccessCase{"Fifo",
                   [](test::TempDir& dir, test::PtyPair&) {
                       const std::string fifo = (dir.Path() / "ttyACM0").string();
                       if (mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << strerror(errno);
                       return fifo;
                   },
                   "not a serial device"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);

    EXPECT_FALSE(watch.SawOpen()) << "the listing opened the device";
    EXPECT_NE(text.find(adapter + " ok\n"), std::string::npos) << text;
}

// The verdict an ordinary user gets; root passes every mode, so a test run
// by root judges in a child that has become nobody, in no group.
std::string AccessNoteAsOrdinaryUser(const std::string& device) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const std::string note = cli::AccessNote(device);
        const ssize_t written = write(pipeFds[1], note.data(), note.size());
        _exit(written == static_cast<ssize_t>(note.size()) ? 0 : 3);
    }
    close(pipeFds[1]);
    std::string note;
    char chunk[256];
    for (ssize_t r; (r = read(pipeFds[0], chunk, sizeof chunk)) > 0;) note.append(chunk, static_cast<size_t>(r));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child failed)";
    return note;
}

std::string GroupOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    const group* g = getgrgid(st.st_gid);
    return g != nullptr ? g->gr_name : std::to_string(st.st_gid);
}

TEST(AccessNote, PermissionDeniedSaysWhatWouldHelpWithoutOpening) {
    test::PtyPair pty;
    const std::string& tty = pty.SlavePath();
    struct Case {
        mode_t mode;
        std::string verdict;
    };
    std::vector<Case> cases;
    if (geteuid() == 0) {
        // The device is root's; the child that judges it is nobody, in no group.
        const std::string group = GroupOf(tty);
        cases = {{0666, "ok"},
                 {0660, "permission denied; join the group " + group + ": sudo usermod -aG " + group +
                            " $USER, then log in again"},
                 {0600, "permission denied; only its owner root may open it (mode 0600)"}};
    } else {
        // Run as nobody, the device is nobody's own: only a mode that shuts
        // out its owner refuses it.
        cases = {{0600, "ok"}, {0000, "permission denied (mode 0000)"}};
    }
    for (const Case& c : cases) {
        test::OpenWatch watch(tty);  // watching needs read permission, so before the mode changes
        ASSERT_TRUE(watch.Watching());
        ASSERT_EQ(chmod(tty.c_str(), c.mode), 0) << strerror(errno);
        EXPECT_EQ(AccessNoteAsOrdinaryUser(tty), c.verdict) << "mode " << c.mode;
        EXPECT_FALSE(watch.SawOpen()) << "mode " << c.mode << ": the device was opened";
    }
}

}  // namespace
