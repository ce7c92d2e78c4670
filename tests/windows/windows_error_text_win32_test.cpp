// Windows' own error texts, as the port's messages show them: the system's
// words in UTF-8, whatever the ANSI code page (run in a Turkish locale too,
// where wine's words hold ı and ş).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/windows_paths.h"
#include "serial/windows_error_text.h"

using namespace korvane;

namespace {

std::wstring SystemWords(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = length != 0 ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) words.pop_back();
    return words;
}

class WindowsErrorTextTest : public ::testing::TestWithParam<DWORD> {};

TEST_P(WindowsErrorTextTest, IsTheSystemsWordsInUtf8ThenTheCode) {
    const DWORD code = GetParam();
    const std::wstring words = SystemWords(code);
    ASSERT_FALSE(words.empty());
    const std::string text = WindowsErrorText(code);
    EXPECT_EQ(text, Utf8FromWide(words) + " (error " + std::to_string(code) + ")");
    EXPECT_NE(
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0), 0)
        << "not UTF-8: " << text;
}

INSTANTIATE_TEST_SUITE_P(Codes, WindowsErrorTextTest, ::testing::Values(2, 5, 32, 1167));

TEST(WindowsErrorText, ACodeWithoutWordsIsTheCodeAlone) { EXPECT_EQ(WindowsErrorText(0x2FFFFFFF), "error 805306367"); }

}  // namespace
