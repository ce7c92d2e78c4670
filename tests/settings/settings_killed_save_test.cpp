// A save killed at any point leaves no temporary file for good: the new file
// has no name until it is complete, and a temporary name left by a killed
// writer is removed by the next save in that folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "settings/file_replacement.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "tests/settings/settings_test_support.h"

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr const char* Old = "[Setup]\r\nFile=old.hex\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=1\r\n";
constexpr const char* Saved = "[Setup]\r\nFile=new.hex\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=1\r\n";

enum class Stop { AfterWrite, BeforeReplace };

bool UnnamedFilesIn(const std::string& dir) {
#ifdef O_TMPFILE
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#else
    (void)dir;
    return false;
#endif
}

// Reports the temporary file's name on a pipe at one step of the save, then
// waits there to be killed.
class StoppingIniFile : public IniFile {
public:
    StoppingIniFile(std::string path, Stop stop, bool unnamed, int reportFd)
        : IniFile(std::move(path)), stop_(stop), unnamed_(unnamed), reportFd_(reportFd) {}

protected:
    bool AfterWrite(const std::string& tempPath) override { return Reached(Stop::AfterWrite, tempPath); }
    bool BeforeReplace(const std::string& tempPath) override { return Reached(Stop::BeforeReplace, tempPath); }
    bool UseUnnamedTemporaries() const override { return unnamed_ && IniFile::UseUnnamedTemporaries(); }

private:
    bool Reached(Stop step, const std::string& tempPath) {
        if (step != stop_) return true;
        const std::string line = tempPath + '\n';
        if (::write(reportFd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
        for (;;) ::pause();
    }

    Stop stop_;
    bool unnamed_;
    int reportFd_;
};

struct KillCase {
    const char* name;
    bool oldFile;  // korvane.ini there before the save
    bool unnamed;  // unnamed temporary files allowed
    Stop stop;
    bool namedAtStop;  // the new file has a temporary name where it is killed
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledSave : public SettingsTest, public ::testing::WithParamInterface<KillCase> {
protected:
    // Starts a save in a child that stops at the case's step; the line it
    // reported there (the temporary file's name), or "<none>".
    std::string SaveUntilStop(const KillCase& c) {
        int fds[2];
        if (::pipe(fds) != 0) return "<none>";
        child_ = ::fork();
        if (child_ == 0) {
            ::close(fds[0]);
            SettingsFile s;
            s.Load(dir_, {});
            s.ini = std::make_unique<StoppingIniFile>(s.settingsPath, c.stop, c.unnamed, fds[1]);
            s.setup.file = "new.hex";
            try {
                s.Save();
            } catch (...) {}
            ::_exit(4);  // the stop wasn't reached
        }
        ::close(fds[1]);
        std::string line;
        pollfd p{fds[0], POLLIN, 0};
        char ch = 0;
        while (::poll(&p, 1, 30000) == 1 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') line += ch;
        ::close(fds[0]);
        return ch == '\n' ? line : "<none>";
    }

    void Kill() {
        ASSERT_GT(child_, 0);
        ASSERT_EQ(::kill(child_, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child_, &status, 0), child_);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        child_ = -1;
    }

    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        SettingsTest::TearDown();
    }

    pid_t child_ = -1;
};

TEST_P(KilledSave, NothingLeftAfterNextSave) {
    const KillCase& c = GetParam();
    if (c.unnamed && !UnnamedFilesIn(dir_)) GTEST_SKIP() << "the file system under TMPDIR has no unnamed files";
    if (c.oldFile) WriteBytes(iniPath_, Old);
    const std::vector<std::string> none = {};
    const std::vector<std::string> iniOnly = {"korvane.ini"};

    const std::string tempPath = SaveUntilStop(c);
    ASSERT_NE(tempPath, "<none>") << "the save didn't reach its stop";
    EXPECT_EQ(tempPath.empty(), !c.namedAtStop);
    std::vector<std::string> atStop = c.oldFile ? iniOnly : none;
    if (c.namedAtStop) {
        const auto slash = tempPath.rfind('/');
        EXPECT_EQ(tempPath.substr(0, slash), dir_);
        atStop.push_back(tempPath.substr(slash + 1));
        std::sort(atStop.begin(), atStop.end());
    }
    EXPECT_EQ(Entries(dir_), atStop);
    Kill();
    EXPECT_EQ(Entries(dir_), atStop);  // a named temporary outlives its writer...
    if (c.oldFile) {
        EXPECT_EQ(ReadBytes(iniPath_), Old);
    }

    SettingsFile s;  // ...until the next save
    s.Load(dir_, {});
    s.setup.file = "new.hex";
    if (!c.oldFile) {
        s.setup.port = "COM2";
        s.setup.speed = "9600";
        s.setup.eeprom = 1;
    }
    s.Save();
    EXPECT_EQ(Entries(dir_), iniOnly);
    EXPECT_EQ(ReadBytes(iniPath_), Saved);
}

INSTANTIATE_TEST_SUITE_P(Settings, KilledSave,
                         ::testing::Values(KillCase{"UnnamedNewFile", false, true, Stop::AfterWrite, false},
                                           KillCase{"UnnamedReplacementBeforeItsName", true, true, Stop::AfterWrite,
                                                    false},
                                           KillCase{"UnnamedReplacementNamed", true, true, Stop::BeforeReplace, true},
                                           KillCase{"NamedNewFile", false, false, Stop::AfterWrite, true},
                                           KillCase{"NamedReplacement", true, false, Stop::BeforeReplace, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the user's own temporaries of this file whose writer is gone go.
TEST_F(SettingsTest, StaleTemporariesOnlyOfDeadWriters) {
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    ASSERT_EQ(::kill(dead, 0), -1);
    ASSERT_EQ(errno, ESRCH);

    const std::string d = std::to_string(dead);
    const std::vector<std::string> kept = {
        TemporaryName("korvane.ini", 1, 0),           // init lives
        TemporaryName("korvane.ini", ::getpid(), 7),  // this process
        "korvane.ini.tmp" + d + "-",
        "korvane.ini.tmp" + d + "-3x",
        "korvane.ini.tmp-" + d + "-3",
        "korvane.ini.tmp" + d + "-3.bak",
        "korvane.ini.bak",
        TemporaryName("other.ini", dead, 0),
    };
    const std::vector<std::string> gone = {TemporaryName("korvane.ini", dead, 0),
                                           TemporaryName("korvane.ini", dead, 4294967295u)};
    for (const auto& name : kept) WriteBytes(dir_ + "/" + name, "x");
    for (const auto& name : gone) WriteBytes(dir_ + "/" + name, "x");
    const std::string deadDirectory = TemporaryName("korvane.ini", dead, 1);
    ASSERT_EQ(::mkdir((dir_ + "/" + deadDirectory).c_str(), 0700), 0);

    SettingsFile s;
    s.Load(dir_, {});
    s.Save();

    std::vector<std::string> expected = kept;
    expected.push_back(deadDirectory);
    expected.push_back("korvane.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir_), expected);
}

TEST_F(SettingsTest, StaleTemporaryOfAnotherUserIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string theirs = dir_ + "/" + TemporaryName("korvane.ini", dead, 0);
    WriteBytes(theirs, "x");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    SettingsFile s;
    s.Load(dir_, {});
    s.Save();
    EXPECT_EQ(ReadBytes(theirs), "x");
}

}  // namespace
