// Setting keys in INI text, without a disk: what changes and what stays
// byte for byte.

#include "settings/ini_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace korvane;

namespace {

struct WithKeysCase {
    const char* name;
    std::string before;
    IniValues keys;  // set in [Setup]
    std::string after;
};

void PrintTo(const WithKeysCase& c, std::ostream* os) { *os << c.name; }

class WithKeysTable : public testing::TestWithParam<WithKeysCase> {};

TEST_P(WithKeysTable, SetsOnlyTheKeys) {
    const WithKeysCase& c = GetParam();
    EXPECT_EQ(WithKeys(c.before, "Setup", c.keys), c.after);
}

const std::vector<WithKeysCase> Cases = {
    {"EmptyTextGetsSectionAndKeysInOrder", "", {{"File", "x"}, {"Port", "COM2"}}, "[Setup]\r\nFile=x\r\nPort=COM2\r\n"},
    {"NewKeyAfterTheLastKeyLine",
     "[Setup]\r\nFile=a\r\n\r\n;note\r\n[Next]\r\nA=1\r\n",
     {{"Port", "COM2"}},
     "[Setup]\r\nFile=a\r\nPort=COM2\r\n\r\n;note\r\n[Next]\r\nA=1\r\n"},
    {"ChangedKeyReplacedInPlace",
     "[Setup]\r\nPort=COM1\r\nSpeed=9600\r\n",
     {{"Port", "COM3"}},
     "[Setup]\r\nPort=COM3\r\nSpeed=9600\r\n"},
    {"KeyOfAnotherSectionUntouched",
     "[Ports]\r\nPort=/dev/ttyS0\r\n[Setup]\r\nFile=a\r\n",
     {{"Port", "COM2"}},
     "[Ports]\r\nPort=/dev/ttyS0\r\n[Setup]\r\nFile=a\r\nPort=COM2\r\n"},
    {"MissingSectionAddedAtTheEnd",
     "[Ports]\r\nPort=/dev/ttyS0\r\n",
     {{"Port", "COM2"}},
     "[Ports]\r\nPort=/dev/ttyS0\r\n[Setup]\r\nPort=COM2\r\n"},
    {"NamesMatchWithoutLetterCase", "[setup]\r\n PORT = COM1 \r\n", {{"Port", "COM2"}}, "[setup]\r\nPort=COM2\r\n"},
    {"OnlyTheFirstSectionAndKeyCount",
     "[Setup]\r\nPort=1\r\nPort=2\r\n[Setup]\r\nPort=3\r\n",
     {{"Port", "4"}},
     "[Setup]\r\nPort=4\r\nPort=2\r\n[Setup]\r\nPort=3\r\n"},
    {"LfLineEndsKeptWhereNotWritten",
     "[Setup]\nFile=a\nSpeed=9600\n",
     {{"File", "b"}, {"Port", "COM2"}},
     "[Setup]\nFile=b\r\nSpeed=9600\nPort=COM2\r\n"},
    {"LoneCrIsNoLineEnd", "[Setup]\rFile=a\r\n", {{"File", "b"}}, "[Setup]\rFile=a\r\nFile=b\r\n"},
    {"MissingFinalLineEndAdded", "[Setup]\r\nFile=a", {{"Port", "COM2"}}, "[Setup]\r\nFile=a\r\nPort=COM2\r\n"},
    {"FinalLoneCrGetsOnlyItsLf", "[Setup]\r\nFile=a\r", {{"Port", "COM2"}}, "[Setup]\r\nFile=a\r\nPort=COM2\r\n"},
    {"FinalLineEndedBeforeNewSection",
     "[Ports]\r\nCOM1=/dev/ttyS0",
     {{"File", "x"}},
     "[Ports]\r\nCOM1=/dev/ttyS0\r\n[Setup]\r\nFile=x\r\n"},
    {"ValuesTheReaderWouldAlterAreQuoted",
     "",
     {{"File", " a "}, {"Port", "'b'"}, {"Speed", "c d"}},
     "[Setup]\r\nFile=\" a \"\r\nPort=\"'b'\"\r\nSpeed=c d\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Settings, WithKeysTable, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<WithKeysCase>& info) { return info.param.name; });

// What WithKeys writes reads back as it was set.
TEST(SectionValuesTest, ReadsBackWhatWasSet) {
    const IniValues keys = {{"File", " a b "}, {"Port", "\"q\""}, {"Speed", ""}};
    const std::string text = WithKeys("[Setup]\nfile=old\n", "Setup", keys);
    EXPECT_EQ(SectionValues(text, "SETUP"), (IniValues{{"File", " a b "}, {"Port", "\"q\""}}));
}

}  // namespace
