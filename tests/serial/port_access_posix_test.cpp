// Whether a port may be opened now, judged on POSIX hosts without opening
// the device, in the words a run would use.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "serial/port_access.h"
#include "tests/support/open_watch.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

using namespace korvane;

namespace {

// A device is judged without opening it: an open raises DTR and RTS on a
// real port and resets a board wired to them. The verdict is the one a run
// would give the same path.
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

    EXPECT_EQ(AccessNote(path), GetParam().verdict);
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

// The verdict an ordinary user gets; root passes every mode, so a test run
// by root judges in a child that has become nobody, in no group.
std::string AccessNoteAsOrdinaryUser(const std::string& device) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const std::string note = AccessNote(device);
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
