// A save writes only a file that its user may write, and never changes the
// file's owner, group or permission bits. Root may write anything, so these
// cases run once more as an unprivileged user; the ones that need a second
// user run the save in a child that drops to nobody.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "tests/settings/settings_test_support.h"

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr uid_t Nobody = 65534;
constexpr const char* Old =
    "[Setup]\r\nFile=old.hex\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=1\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n";
constexpr const char* New =
    "[Setup]\r\nFile=old.hex\r\nPort=COM4\r\nSpeed=9600\r\nEeprom=1\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n";

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

struct ModeCase {
    mode_t mode;
    bool readable;  // by a user without privileges
    bool writable;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << std::oct << c.mode; }

class FileModes : public SettingsTest, public ::testing::WithParamInterface<ModeCase> {};

// The owner's mode bits decide for the owner; root reads and writes them all.
TEST_P(FileModes, SaveOnlyWhatMayBeWritten) {
    const ModeCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    WriteBytes(iniPath_, Old);
    ASSERT_EQ(::chmod(iniPath_.c_str(), c.mode), 0);
    const struct stat before = StatOf(iniPath_);

    SettingsFile s;
    s.Load(dir_, {});
    const bool reads = root || c.readable;
    EXPECT_EQ(s.setup.port, reads ? "COM2" : "COM1");
    EXPECT_EQ(s.setup.file, reads ? "old.hex" : "");  // a file that can't be read gives empty values

    s.setup.file = "old.hex";
    s.setup.port = "COM4";
    s.setup.eeprom = 1;
    const bool saves = root || (c.readable && c.writable);
    if (saves) {
        s.Save();
    } else {
        try {
            s.Save();
            FAIL() << "save succeeded";
        } catch (const SettingsWriteError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + iniPath_);
        }
    }
    const struct stat after = StatOf(iniPath_);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (!saves) {
        EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
    }
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"korvane.ini"});
    ASSERT_EQ(::chmod(iniPath_.c_str(), 0600), 0);  // to read it back as its owner
    EXPECT_EQ(ReadBytes(iniPath_), saves ? New : Old);
}

INSTANTIATE_TEST_SUITE_P(Settings, FileModes,
                         ::testing::Values(ModeCase{0600, true, true}, ModeCase{0640, true, true},
                                           ModeCase{0444, true, false}, ModeCase{0400, true, false},
                                           ModeCase{0200, false, true}, ModeCase{0000, false, false}),
                         [](const auto& info) {
                             std::ostringstream name;
                             name << "Mode" << std::oct << info.param.mode;
                             return name.str();
                         });

}  // namespace

namespace {

// Runs body in a child process as the user nobody; its exit status, or -1.
int RunAsNobody(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 100;
        if (::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0) {
            try {
                code = body();
            } catch (...) {
                code = 101;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct OwnerCase {
    const char* name;
    gid_t group;  // of the root-owned file
    mode_t mode;
    bool saves;  // by nobody, who may rename in the folder either way
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class AnotherUsersFile : public SettingsTest, public ::testing::WithParamInterface<OwnerCase> {};

// The folder lets nobody rename over root's file; only the file's own mode
// may let nobody change it, and then it stays root's.
TEST_P(AnotherUsersFile, SavedByNobody) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    const OwnerCase& c = GetParam();
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    WriteBytes(iniPath_, Old);
    ASSERT_EQ(::chown(iniPath_.c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(iniPath_.c_str(), c.mode), 0);
    const struct stat before = StatOf(iniPath_);

    const std::string path = iniPath_, dir = dir_;
    const int status = RunAsNobody([&] {
        SettingsFile s;
        s.Load(dir, {});
        s.setup.port = "COM4";
        try {
            s.Save();
            return 0;
        } catch (const SettingsWriteError& e) {
            return std::string(e.what()) == "Unable to write to " + path ? 1 : 2;
        }
    });
    EXPECT_EQ(status, c.saves ? 0 : 1);

    const struct stat after = StatOf(iniPath_);
    EXPECT_EQ(after.st_ino, before.st_ino);  // rewritten in place, or not at all
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadBytes(iniPath_), c.saves ? New : Old);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"korvane.ini"});
}

INSTANTIATE_TEST_SUITE_P(Settings, AnotherUsersFile,
                         ::testing::Values(OwnerCase{"WritableByAll", 0, 0666, true},
                                           OwnerCase{"WritableByItsGroup", Nobody, 0660, true},
                                           OwnerCase{"ReadOnlyForOthers", 0, 0644, false},
                                           OwnerCase{"ReadOnlyForItsGroup", Nobody, 0640, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Root's save of another user's file leaves it theirs, with its mode.
TEST_F(SettingsTest, RootKeepsOwnerAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    WriteBytes(iniPath_, Old);
    ASSERT_EQ(::chown(iniPath_.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chmod(iniPath_.c_str(), 02640), 0);
    SettingsFile s;
    s.Load(dir_, {});
    s.setup.port = "COM4";
    s.Save();
    const struct stat after = StatOf(iniPath_);
    EXPECT_EQ(after.st_uid, Nobody);
    EXPECT_EQ(after.st_gid, Nobody);
    EXPECT_EQ(after.st_mode & 07777, 02640u);
    EXPECT_EQ(ReadBytes(iniPath_), New);
}

}  // namespace
