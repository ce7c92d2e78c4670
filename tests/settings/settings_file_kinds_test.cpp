// Only regular files are read and written: links, devices, FIFOs and
// oversized files at the settings path are refused at once and stay as they
// were. /dev/null and /dev/zero serve only as targets that must be refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "settings/regular_file.h"
#include "settings/settings_file.h"
#include "tests/settings/settings_test_support.h"

namespace fs = std::filesystem;
using namespace korvane;
using namespace korvane::test;

namespace {

constexpr uid_t Nobody = 65534;

// Type, device number, link text and content of what a path names, without
// following a link at the path itself and following one behind it.
std::string Describe(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    std::string text = "mode " + std::to_string(st.st_mode) + " uid " + std::to_string(st.st_uid);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) text += " rdev " + std::to_string(st.st_rdev);
    if (S_ISREG(st.st_mode)) text += " content " + ReadBytes(path);
    if (S_ISLNK(st.st_mode)) text += " -> " + fs::read_symlink(path).string();
    return text;
}

bool IsCharacterDevice(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

class FileKindsTest : public SettingsTest {
public:
    std::string Real() const { return root_ + "/real.ini"; }
    // A chain of links korvane.ini -> link1 -> ... -> real.ini, hops links in all.
    void LinkChain(int hops) {
        WriteBytes(Real(), "[Setup]\r\nPort=COM2\r\n");
        std::string next = Real();
        for (int i = hops - 1; i >= 1; --i) {
            const std::string link = root_ + "/link" + std::to_string(i);
            fs::create_symlink(next, link);
            next = link;
        }
        fs::create_symlink(next, iniPath_);
    }
};

struct RefusedCase {
    const char* name;
    bool needsRoot;  // to give a file to another user
    std::function<void(FileKindsTest&, const std::string& root, const std::string& ini)> make;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedKinds : public FileKindsTest, public ::testing::WithParamInterface<RefusedCase> {
public:
    static const std::vector<RefusedCase>& Cases();
};

const std::vector<RefusedCase>& RefusedKinds::Cases() {
    static const std::vector<RefusedCase> Cases = {
        {"LinkToDevNull", false, [](auto&, auto&, auto& ini) { fs::create_symlink("/dev/null", ini); }},
        {"LinkToDevZero", false, [](auto&, auto&, auto& ini) { fs::create_symlink("/dev/zero", ini); }},
        {"LinkToFifo", false,
         [](auto&, auto& root, auto& ini) {
             ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
             fs::create_symlink(root + "/fifo", ini);
         }},
        {"Fifo", false, [](auto&, auto&, auto& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }},
        {"DanglingLink", false, [](auto&, auto& root, auto& ini) { fs::create_symlink(root + "/absent.ini", ini); }},
        {"LinkToDirectory", false, [](auto&, auto& root, auto& ini) { fs::create_symlink(root, ini); }},
        {"LinkToItself", false, [](auto&, auto&, auto& ini) { fs::create_symlink("korvane.ini", ini); }},
        {"TooManyLinks", false, [](auto& t, auto&, auto&) { t.LinkChain(MaxLinkHops + 1); }},
        {"LinkOfAnotherUser", true,
         [](auto& t, auto&, auto& ini) {
             t.LinkChain(1);
             ASSERT_EQ(::lchown(ini.c_str(), Nobody, Nobody), 0);
         }},
        {"LinkToFileOfAnotherUser", true,
         [](auto& t, auto&, auto&) {
             t.LinkChain(1);
             ASSERT_EQ(::chown(t.Real().c_str(), Nobody, Nobody), 0);
         }},
    };
    return Cases;
}

// Read as no file (the defaults), and a save fails at once without touching
// the path, what it leads to, or the directory.
TEST_P(RefusedKinds, ReadAsMissingAndNotWritten) {
    const RefusedCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    c.make(*this, root_, iniPath_);
    if (HasFatalFailure()) return;
    const std::string before = Describe(iniPath_);
    std::error_code ec;
    const std::string target = fs::exists(iniPath_, ec) ? fs::canonical(iniPath_, ec).string() : std::string();
    const std::string targetBefore = target.empty() ? std::string() : Describe(target);
    const auto dirBefore = Entries(dir_);
    const auto rootBefore = Entries(root_);

    SettingsFile s;
    s.Load(dir_, {});
    EXPECT_EQ(s.setup.file, workDir_);
    EXPECT_EQ(s.setup.port, "COM1");
    EXPECT_EQ(s.setup.speed, "19200");
    EXPECT_EQ(s.setup.eeprom, 0);
    EXPECT_TRUE(LoadPortMap(iniPath_).empty());

    try {
        s.Save();
        FAIL() << "save succeeded";
    } catch (const SettingsWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + iniPath_);
    }
    EXPECT_NE(s.ini, nullptr);

    EXPECT_EQ(Describe(iniPath_), before);
    if (!target.empty()) {
        EXPECT_EQ(Describe(target), targetBefore);
    }
    EXPECT_EQ(Entries(dir_), dirBefore);
    EXPECT_EQ(Entries(root_), rootBefore);
    EXPECT_TRUE(IsCharacterDevice("/dev/null"));
    EXPECT_TRUE(IsCharacterDevice("/dev/zero"));
}

INSTANTIATE_TEST_SUITE_P(Settings, RefusedKinds, ::testing::ValuesIn(RefusedKinds::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's own links to the user's own file are followed, and stay links.
class FollowedLinks : public FileKindsTest, public ::testing::WithParamInterface<int> {};

TEST_P(FollowedLinks, ReadAndWrittenThroughLinks) {
    LinkChain(GetParam());
    SettingsFile s;
    s.Load(dir_, {});
    EXPECT_EQ(s.setup.port, "COM2");
    s.setup.port = "COM5";
    s.Save();
    EXPECT_TRUE(fs::is_symlink(iniPath_));
    EXPECT_EQ(ReadBytes(Real()), "[Setup]\r\nPort=COM5\r\nFile=\r\nSpeed=19200\r\nEeprom=0\r\n");
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"korvane.ini"});
}

INSTANTIATE_TEST_SUITE_P(Settings, FollowedLinks, ::testing::Values(1, 2, MaxLinkHops),
                         [](const auto& info) { return std::to_string(info.param) + "Hops"; });

TEST_F(FileKindsTest, RelativeLinkIsFollowedFromItsOwnFolder) {
    fs::create_directory(root_ + "/conf");
    WriteBytes(root_ + "/conf/real.ini", "[Setup]\r\nSpeed=4800\r\n");
    fs::create_symlink("../conf/real.ini", iniPath_);
    SettingsFile s;
    s.Load(dir_, {});
    EXPECT_EQ(s.setup.speed, "4800");
    s.Save();
    EXPECT_EQ(ReadBytes(root_ + "/conf/real.ini"), "[Setup]\r\nSpeed=4800\r\nFile=\r\nPort=COM1\r\nEeprom=0\r\n");
    EXPECT_EQ(Entries(root_ + "/conf"), std::vector<std::string>{"real.ini"});
}

// Every symbolic link a path passes through, in its folders as well as at
// korvane.ini itself, must belong to the saving user: someone else's link to
// a folder would otherwise send the save (and the read) wherever that user
// chose. The user's own folder links are followed.
struct PathLinkCase {
    const char* name;
    // Makes the layout under root and returns the working directory to load.
    std::function<std::string(const std::string& root)> make;
    bool needsRoot;    // to give a link to another user
    bool followed;     // read and written through the links
    const char* file;  // under root: where a save lands, or the file that must stay as it is
};

void PrintTo(const PathLinkCase& c, std::ostream* os) { *os << c.name; }

class LinksAlongThePath : public FileKindsTest, public ::testing::WithParamInterface<PathLinkCase> {};

// A folder link of another user (given away when run as root; when run as
// nobody, root's own links are another user's too).
void FolderLink(const std::string& target, const std::string& link, bool ownLink) {
    fs::create_symlink(target, link);
    if (!ownLink) {
        ASSERT_EQ(::lchown(link.c_str(), Nobody, Nobody), 0);
    }
}

const PathLinkCase PathLinkCases[] = {
    {"OwnFolderLinkInWorkDir",
     [](const std::string& root) {
         fs::create_directories(root + "/real/work");
         FolderLink(root + "/real", root + "/via", true);
         return root + "/via/work";
     },
     false, true, "/real/work/korvane.ini"},
    {"OtherUsersFolderLinkInWorkDir",
     [](const std::string& root) {
         fs::create_directories(root + "/real/work");
         FolderLink(root + "/real", root + "/via", false);
         return root + "/via/work";
     },
     true, false, "/real/work/korvane.ini"},
    {"OtherUsersFolderLinkTwoFoldersUp",
     [](const std::string& root) {
         fs::create_directories(root + "/real/a/work");
         FolderLink("real", root + "/via", false);
         return root + "/via/a/work";
     },
     true, false, "/real/a/work/korvane.ini"},
    {"OtherUsersFolderLinkBehindOwnFolderLink",
     [](const std::string& root) {
         fs::create_directories(root + "/real/work");
         FolderLink(root + "/real", root + "/theirs", false);
         FolderLink(root + "/theirs", root + "/mine", true);
         return root + "/mine/work";
     },
     true, false, "/real/work/korvane.ini"},
    {"OtherUsersFolderLinkInOwnLinksTarget",
     [](const std::string& root) {
         fs::create_directories(root + "/work");
         fs::create_directories(root + "/real");
         FolderLink(root + "/real", root + "/theirs", false);
         fs::create_symlink(root + "/theirs/target.ini", root + "/work/korvane.ini");
         return root + "/work";
     },
     true, false, "/real/target.ini"},
    {"OwnFolderLinkInOwnLinksTarget",
     [](const std::string& root) {
         fs::create_directories(root + "/work");
         fs::create_directories(root + "/real");
         FolderLink(root + "/real", root + "/mine", true);
         fs::create_symlink("../mine/target.ini", root + "/work/korvane.ini");
         return root + "/work";
     },
     false, true, "/real/target.ini"},
};

// With and without a file there already (a korvane.ini link to no file is
// refused anyway): a refused path reads as no file and a save there fails,
// leaving the file (or its absence) as it was.
TEST_P(LinksAlongThePath, FollowedOnlyWhenEveryLinkIsTheUsers) {
    const PathLinkCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    for (const bool existing : {false, true}) {
        if (!existing && BaseNameOf(c.file) != "korvane.ini") continue;
        SCOPED_TRACE(existing ? "with a file there" : "without a file there");
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_)) fs::remove_all(e.path(), ec);
        const std::string workDir = c.make(root_);
        if (HasFatalFailure()) return;
        const std::string target = root_ + c.file;
        const std::string before = "[Setup]\r\nPort=COM2\r\n";
        if (existing) WriteBytes(target, before);

        SettingsFile s;
        s.Load(workDir, {});
        EXPECT_EQ(s.setup.port, existing && c.followed ? "COM2" : "COM1");
        s.setup.port = "COM4";
        if (c.followed) {
            s.Save();
            EXPECT_EQ(ReadBytes(target),
                      existing ? "[Setup]\r\nPort=COM4\r\nFile=\r\nSpeed=19200\r\nEeprom=0\r\n"
                               : "[Setup]\r\nFile=" + s.workDir + "\r\nPort=COM4\r\nSpeed=19200\r\nEeprom=0\r\n");
        } else {
            EXPECT_THROW(s.Save(), SettingsWriteError);
            if (existing) {
                EXPECT_EQ(ReadBytes(target), before);
            } else {
                EXPECT_EQ(Describe(target), "missing");
            }
            EXPECT_EQ(Entries(DirectoryOf(target)).size(), existing ? 1U : 0U) << "a file was left in the folder";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, LinksAlongThePath, ::testing::ValuesIn(PathLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Root's own links are another user's for everyone else: /var/lock, a link
// of root's to the world-writable /run/lock, stands for a folder link of
// another user when the tests run as nobody, and is followed for root.
TEST(SettingsSystemLink, FollowedOnlyByItsOwner) {
    struct stat link {};
    struct stat folder {};
    if (::lstat("/var/lock", &link) != 0 || !S_ISLNK(link.st_mode) || ::stat("/var/lock", &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || ::access("/var/lock", W_OK) != 0) {
        GTEST_SKIP() << "/var/lock is no writable folder behind a link here";
    }
    std::string pattern = "/var/lock/korvane-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string real = fs::canonical(pattern).string();
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{real};

    const bool owner = link.st_uid == ::geteuid();
    SettingsFile s;
    s.Load(pattern, {});
    s.setup.port = "COM3";
    if (owner) {
        s.Save();
        EXPECT_EQ(ReadBytes(real + "/korvane.ini"),
                  "[Setup]\r\nFile=" + s.workDir + "\r\nPort=COM3\r\nSpeed=19200\r\nEeprom=0\r\n");
    } else {
        EXPECT_THROW(s.Save(), SettingsWriteError);
        EXPECT_TRUE(Entries(real).empty());
    }
}

// At most MaxSettingsFileSize bytes are read; a larger file reads as a file
// that can't be read (no values), and no save makes or rewrites one.
TEST_F(FileKindsTest, SizeLimit) {
    const std::string head = "[Setup]\r\nFile=a\r\nPort=COM2\r\nSpeed=9600\r\nEeprom=1\r\n;";
    struct Row {
        std::size_t size;
        const char* port;  // as loaded
        bool saves;        // with File changed to "b": the same size again
    };
    const Row rows[] = {
        {MaxSettingsFileSize - 1, "COM2", true},
        {MaxSettingsFileSize, "COM2", true},
        {MaxSettingsFileSize + 1, "COM1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const std::string bytes = head + std::string(row.size - head.size(), 'x');
        WriteBytes(iniPath_, bytes);
        SettingsFile s;
        s.Load(dir_, {});
        EXPECT_EQ(s.setup.port, row.port);
        EXPECT_EQ(s.setup.file, row.saves ? "a" : "");
        s.setup.file = "b";
        if (row.saves) {
            s.Save();
            EXPECT_EQ(ReadBytes(iniPath_).size(), row.size);
        } else {
            EXPECT_THROW(s.Save(), SettingsWriteError);
            EXPECT_EQ(ReadBytes(iniPath_), bytes);
        }
        // A save that would grow the file beyond the limit is refused.
        s.setup.file = "longer";
        if (row.size == MaxSettingsFileSize) {
            EXPECT_THROW(s.Save(), SettingsWriteError);
        }
    }
}

}  // namespace
