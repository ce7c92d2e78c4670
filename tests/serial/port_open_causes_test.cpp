// A port that can't be opened says which device and why, over real paths:
// what is missing, what is no serial device, what another program holds,
// and what the user may not open.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "serial/serial_posix.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace korvane {
namespace {

using test::PtyPair;
using test::TempDir;

// What a case leaves open while the port tries its device.
struct Scene {
    TempDir dir;
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<PosixSerialPort> otherPort;
    int holder = -1;

    ~Scene() {
        if (holder >= 0) close(holder);
    }
    const std::string& Pty() {
        pty = std::make_unique<PtyPair>();
        return pty->SlavePath();
    }
};

struct Cause {
    const char* name;
    std::string (*prepare)(Scene&);  // returns the device path to try
    PortProblem problem;
    const char* words;
};
void PrintTo(const Cause& c, std::ostream* os) { *os << c.name; }

class OpenCauseTest : public ::testing::TestWithParam<Cause> {};

TEST_P(OpenCauseTest, CreateFailsAndNamesTheDeviceAndTheCause) {
    Scene scene;
    const std::string device = GetParam().prepare(scene);
    PosixSerialPort port{PortMap{{"COM1", device}}};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Open("COM1"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "blocked on the device";
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Gone());
    EXPECT_EQ(port.Problem(), GetParam().problem);
    EXPECT_EQ(port.FailureDetail(), device + ": " + GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    , OpenCauseTest,
    ::testing::Values(Cause{"Missing", [](Scene&) { return std::string("/nonexistent/korvane-tty"); },
                            PortProblem::NoSuchDevice, "no such device"},
                      Cause{"DevNull", [](Scene&) { return std::string("/dev/null"); }, PortProblem::NotASerialDevice,
                            "not a serial device"},
                      // A regular file is not even opened: it keeps its bytes and its times.
                      Cause{"RegularFile", [](Scene& s) { return s.dir.Write("ttyS0", "not a tty"); },
                            PortProblem::NotASerialDevice, "not a serial device"},
                      Cause{"Directory", [](Scene& s) { return s.dir.Path().string(); }, PortProblem::NotASerialDevice,
                            "not a serial device"},
                      // Opening a FIFO could block for ever; it is refused untouched.
                      Cause{"Fifo",
                            [](Scene& s) {
                                const std::string fifo = (s.dir.Path() / "fifo").string();
                                if (mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << strerror(errno);
                                return fifo;
                            },
                            PortProblem::NotASerialDevice, "not a serial device"},
                      Cause{"HeldByAnotherPort",
                            [](Scene& s) {
                                const std::string tty = s.Pty();
                                s.otherPort = std::make_unique<PosixSerialPort>(PortMap{{"COM1", tty}});
                                if (!s.otherPort->Open("COM1")) ADD_FAILURE() << "the first port did not open";
                                return tty;
                            },
                            PortProblem::Busy, "busy, held by another program"},
                      // Another program that keeps others out without taking the lock.
                      Cause{"HeldExclusivelyByAnotherProgram",
                            [](Scene& s) {
                                const std::string tty = s.Pty();
                                s.holder = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                                if (s.holder < 0 || ioctl(s.holder, TIOCEXCL) != 0) ADD_FAILURE() << strerror(errno);
                                return tty;
                            },
                            PortProblem::Busy, "busy, held by another program"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a character device is opened at all: a regular file or a FIFO that
// a port name points to is refused by its kind, untouched.
TEST(OpenCause, WhatIsNoDeviceIsNotEvenOpened) {
    TempDir dir;
    const std::string file = dir.Write("ttyUSB0", "keep me");
    const std::string fifo = (dir.Path() / "ttyACM0").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << strerror(errno);
    for (const std::string& path : {file, fifo}) {
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
        PosixSerialPort port{PortMap{{"COM1", path}}};
        EXPECT_FALSE(port.Open("COM1"));
        alignas(inotify_event) char events[4096];
        EXPECT_EQ(read(watch, events, sizeof events), -1) << path << " was opened";
        close(watch);
    }
}

// A COM name with neither a [Ports] entry nor a device present for it
// names itself and says what would give it one; nothing is opened.
TEST(OpenCause, NameWithNoDevicePresentSaysWhatWouldGiveItOne) {
    test::FakeDeviceTree fake;
    fake.Add("ttyUSB0");
    PosixSerialPort port{PortLookup{{}, fake.Tree()}};
    EXPECT_FALSE(port.Open("COM2"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Problem(), PortProblem::NoDevicePresent);
    EXPECT_EQ(port.FailureDetail(),
              "COM2: no serial device present for it; plug in the adapter or name a device under [Ports] in "
              "korvane.ini");
    // The device that COM1 stands for is tried, and refused for what it is.
    EXPECT_FALSE(port.Open("COM1"));
    EXPECT_EQ(port.FailureDetail(), fake.Node("ttyUSB0") + ": not a serial device");
}

// What Create says when an ordinary user tries the device: root passes
// every mode, so a test run by root has its child drop to nobody first.
struct Refusal {
    int problem = -1;
    std::string detail;
};

Refusal TryAsOrdinaryUser(const std::string& device) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        PosixSerialPort port{PortMap{{"COM1", device}}};
        const int problem = port.Open("COM1") ? -2 : static_cast<int>(port.Problem());
        const std::string message = std::to_string(problem) + "\n" + port.FailureDetail();
        const ssize_t written = write(pipeFds[1], message.data(), message.size());
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 3);
    }
    close(pipeFds[1]);
    std::string message;
    char chunk[256];
    for (ssize_t r; (r = read(pipeFds[0], chunk, sizeof chunk)) > 0;) message.append(chunk, static_cast<size_t>(r));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Refusal refusal;
    const auto newline = message.find('\n');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || newline == std::string::npos) return refusal;
    refusal.problem = std::stoi(message.substr(0, newline));
    refusal.detail = message.substr(newline + 1);
    return refusal;
}

std::string GroupOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    const group* g = getgrgid(st.st_gid);
    return g != nullptr ? g->gr_name : std::to_string(st.st_gid);
}

TEST(OpenCause, PermissionDeniedSaysWhatWouldHelp) {
    PtyPair pty;
    const std::string& tty = pty.SlavePath();
    struct Case {
        mode_t mode;
        std::string advice;
    };
    std::vector<Case> cases;
    if (geteuid() == 0) {
        // The device is root's; the child that tries it is nobody, in no group.
        const std::string group = GroupOf(tty);
        cases = {{0660, "; join the group " + group + ": sudo usermod -aG " + group + " $USER, then log in again"},
                 {0600, "; only its owner root may open it (mode 0600)"}};
    } else {
        // Run as nobody, the device is nobody's own: only a mode that shuts
        // out its owner refuses it.
        cases = {{0000, " (mode 0000)"}};
    }
    for (const Case& c : cases) {
        ASSERT_EQ(chmod(tty.c_str(), c.mode), 0) << strerror(errno);
        const Refusal refusal = TryAsOrdinaryUser(tty);
        EXPECT_EQ(refusal.problem, static_cast<int>(PortProblem::PermissionDenied)) << "mode " << c.mode;
        EXPECT_EQ(refusal.detail, tty + ": permission denied" + c.advice);
    }
}

}  // namespace
}  // namespace korvane
