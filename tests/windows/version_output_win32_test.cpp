// Where korvane.exe's --version goes, over fake calls: a redirection first,
// then the console of the program that started it, else a box. The real
// calls run under wine in korvane_version.sh.
#include "app/version_output_win32.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvane;

namespace {

struct FakeCalls final : VersionCalls {
    bool redirected = false;
    bool parentConsole = false;
    bool consoleTakesText = true;
    std::string redirection;
    std::wstring console;
    std::wstring box;

    bool WriteToRedirection(std::string_view text) override {
        if (redirected) redirection += text;
        return redirected;
    }
    bool AttachParentConsole() override { return parentConsole; }
    bool WriteToConsole(std::wstring_view text) override {
        if (consoleTakesText) console += text;
        return consoleTakesText;
    }
    void ShowBox(std::wstring_view text) override { box += text; }
};

struct VersionCase {
    const char* name;
    bool redirected;
    bool parentConsole;
    bool consoleTakesText;
    VersionShown shown;
};

class VersionOutput : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionOutput, GoesToTheFirstPlaceThatTakesIt) {
    const VersionCase& c = GetParam();
    FakeCalls calls;
    calls.redirected = c.redirected;
    calls.parentConsole = c.parentConsole;
    calls.consoleTakesText = c.consoleTakesText;
    EXPECT_EQ(ShowVersion(calls, "korvane 1.18"), c.shown);
    EXPECT_EQ(calls.redirection, c.shown == VersionShown::Redirection ? "korvane 1.18\n" : "");
    EXPECT_EQ(calls.console, c.shown == VersionShown::ParentConsole ? L"korvane 1.18\r\n" : L"");
    EXPECT_EQ(calls.box, c.shown == VersionShown::Box ? L"korvane 1.18" : L"");
}

INSTANTIATE_TEST_SUITE_P(
    Places, VersionOutput,
    ::testing::Values(VersionCase{"to_a_file_or_pipe", true, true, true, VersionShown::Redirection},
                      VersionCase{"in_the_console_it_was_started_from", false, true, true, VersionShown::ParentConsole},
                      VersionCase{"started_from_the_desktop", false, false, true, VersionShown::Box},
                      VersionCase{"a_console_that_refuses_the_text", false, true, false, VersionShown::Box}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
