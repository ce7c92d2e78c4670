// korvane-cli's output to a Windows console, over a fake console: the
// console calls a classic console (no VT processing) or one that refuses
// the text answers with, which wine's console can't show. The real calls
// run under wine in cli_against_target.sh.
#include "cli/console_output_win32.h"

#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "tests/support/file_bytes.h"

using namespace korvane;
using namespace korvane::cli;

namespace {

// One console, shown through the stream console_; any other stream is a pipe.
class FakeConsole final : public ConsoleCalls {
public:
    std::FILE* console = nullptr;
    DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    bool takesVt = true;  // a console of Windows 10 and later
    bool keepsVt = true;  // false: takes the flag without a word, as older ones do
    bool takesText = true;
    std::size_t columns = 0;
    std::wstring shown;      // what reached the console
    long bytesAtWrite = -1;  // what the stream had passed on to the system when the console got text

    HANDLE ConsoleOf(std::FILE* stream) override { return stream == console ? Handle() : nullptr; }
    bool GetMode(HANDLE, DWORD& out) override {
        out = mode;
        return true;
    }
    bool SetMode(HANDLE, DWORD wanted) override {
        if ((wanted & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 && !takesVt) return false;
        mode = keepsVt ? wanted : wanted & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING};
        return true;
    }
    bool Write(HANDLE, std::wstring_view text) override {
        if (!takesText) return false;
        bytesAtWrite = _filelength(_fileno(console));
        shown += text;
        return true;
    }
    std::size_t Columns(HANDLE) override { return columns; }

private:
    static HANDLE Handle() { return reinterpret_cast<HANDLE>(std::intptr_t{0x1234}); }
};

class ConsoleOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_.console = std::tmpfile();
        pipe_ = std::tmpfile();
        ASSERT_NE(fake_.console, nullptr);
        ASSERT_NE(pipe_, nullptr);
    }
    void TearDown() override {
        std::fclose(fake_.console);
        std::fclose(pipe_);
    }
    FakeConsole fake_;
    ConsoleOutput output_{fake_};
    std::FILE* pipe_ = nullptr;
};

const std::string Turkish = "yükleme tamam ! ışık İĞŞ";

TEST_F(ConsoleOutputTest, AConsoleGetsUtf16AfterWhatTheStreamHeld) {
    std::fputs("earlier ", fake_.console);  // still in the stream's buffer
    output_.Write(fake_.console, Turkish + "\n");
    EXPECT_EQ(fake_.shown, L"yükleme tamam ! ışık İĞŞ\n");
    EXPECT_EQ(fake_.bytesAtWrite, 8);
    EXPECT_EQ(test::StreamBytes(fake_.console), "earlier ") << "the text went through the code page as well";
}

TEST_F(ConsoleOutputTest, APipeOrAFileGetsTheUtf8Bytes) {
    output_.Write(pipe_, Turkish + "\n");
    EXPECT_EQ(test::StreamBytes(pipe_), Turkish + "\n");
    EXPECT_TRUE(fake_.shown.empty());
}

// The stream's own error flag then says whether the write failed.
TEST_F(ConsoleOutputTest, TextTheConsoleRefusesGoesThroughTheStream) {
    fake_.takesText = false;
    output_.Write(fake_.console, Turkish);
    EXPECT_EQ(test::StreamBytes(fake_.console), Turkish);
}

TEST_F(ConsoleOutputTest, CursorControlTurnsVtOnAndRestorePutsTheModeBack) {
    const DWORD before = fake_.mode;
    ASSERT_TRUE(output_.EnableCursorControl(fake_.console));
    EXPECT_EQ(fake_.mode, before | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    output_.Restore();
    EXPECT_EQ(fake_.mode, before);
}

struct ClassicCase {
    const char* name;
    bool takesVt;
    bool keepsVt;
};

class ClassicConsole : public ConsoleOutputTest, public ::testing::WithParamInterface<ClassicCase> {};

// No live table there: the board prints a line per port, as on a pipe.
TEST_P(ClassicConsole, HasNoCursorControlAndKeepsItsMode) {
    fake_.takesVt = GetParam().takesVt;
    fake_.keepsVt = GetParam().keepsVt;
    const DWORD before = fake_.mode;
    EXPECT_FALSE(output_.EnableCursorControl(fake_.console));
    EXPECT_EQ(fake_.mode, before);
    EXPECT_FALSE(output_.EnableCursorControl(pipe_));
}

INSTANTIATE_TEST_SUITE_P(Consoles, ClassicConsole,
                         ::testing::Values(ClassicCase{"refuses_the_flag", false, false},
                                           ClassicCase{"drops_the_flag", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleOutputTest, ColumnsAreTheConsoleWindowsWidth) {
    fake_.columns = 57;
    EXPECT_EQ(output_.Columns(fake_.console), 57u);
    fake_.columns = 0;
    EXPECT_EQ(output_.Columns(fake_.console), 80u);  // a console that does not say
    EXPECT_EQ(output_.Columns(pipe_), std::nullopt);
}

}  // namespace
