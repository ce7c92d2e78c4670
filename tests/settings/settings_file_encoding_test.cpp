// korvane.ini as Notepad saves it: "UTF-8 with BOM" (EF BB BF first) and
// "Unicode" (UTF-16 LE after FF FE). Both are read, and a save writes the
// file back in its own encoding, with its mark.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings_file.h"
#include "tests/settings/settings_test_support.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// The UTF-16 LE bytes of text, as Notepad writes them.
std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct EncodingCase {
    const char* name;
    std::string before;  // korvane.ini
    std::string after;   // after the load, Port := COM5 and the save
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// File names a folder under /tmp/ışık (the tests don't look for the file).
const std::vector<EncodingCase>& EncodingCases() {
    static const std::vector<EncodingCase> Cases = {
        {"Utf8WithMark",
         "\xEF\xBB\xBF[Setup]\r\nFile=/tmp/\xC4\xB1\xC5\x9F\xC4\xB1k/led.hex\r\nPort=COM3\r\nSpeed=9600\r\n"
         "Eeprom=1\r\n[Ports]\r\nCOM2=/dev/ttyUSB7\r\n",
         "\xEF\xBB\xBF[Setup]\r\nFile=/tmp/\xC4\xB1\xC5\x9F\xC4\xB1k/led.hex\r\nPort=COM5\r\nSpeed=9600\r\n"
         "Eeprom=1\r\n[Ports]\r\nCOM2=/dev/ttyUSB7\r\n"},
        {"Utf16Le",
         "\xFF\xFE" + Utf16LeBytes(u"[Setup]\r\nFile=/tmp/ışık/led.hex\r\nPort=COM3\r\nSpeed=9600\r\nEeprom=1\r\n"
                                   u"[Ports]\r\nCOM2=/dev/ttyUSB7\r\n"),
         "\xFF\xFE" + Utf16LeBytes(u"[Setup]\r\nFile=/tmp/ışık/led.hex\r\nPort=COM5\r\nSpeed=9600\r\nEeprom=1\r\n"
                                   u"[Ports]\r\nCOM2=/dev/ttyUSB7\r\n")},
    };
    return Cases;
}

class MarkedFile : public SettingsTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(MarkedFile, IsReadAndSavedInItsOwnEncoding) {
    const EncodingCase& c = GetParam();
    WriteBytes(iniPath_, c.before);
    SettingsFile s;
    s.Load(dir_, {});
    EXPECT_EQ(s.setup.file, "/tmp/\xC4\xB1\xC5\x9F\xC4\xB1k/led.hex");
    EXPECT_EQ(s.setup.port, "COM3");
    EXPECT_EQ(s.portIndex, 2);
    EXPECT_EQ(s.setup.speed, "9600");
    EXPECT_EQ(s.setup.eeprom, 1);
    EXPECT_EQ(LoadPortMap(iniPath_), (std::map<std::string, std::string>{{"COM2", "/dev/ttyUSB7"}}));

    s.setup.port = "COM5";
    s.Save();
    EXPECT_EQ(ReadBytes(iniPath_), c.after);  // one [Setup], the mark and the encoding kept
    s.Load(dir_, {});
    EXPECT_EQ(s.setup.port, "COM5");
}

INSTANTIATE_TEST_SUITE_P(Settings, MarkedFile, ::testing::ValuesIn(EncodingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that is only its mark (Notepad's empty file) keeps the mark.
TEST_F(SettingsTest, AFileOfOnlyTheMarkKeepsIt) {
    const std::string text = "[Setup]\r\nFile=a.hex\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n";
    const std::u16string wide = u"[Setup]\r\nFile=a.hex\r\nPort=COM1\r\nSpeed=19200\r\nEeprom=0\r\n";
    for (const auto& [mark, after] : std::vector<std::pair<std::string, std::string>>{
             {"\xEF\xBB\xBF", "\xEF\xBB\xBF" + text}, {"\xFF\xFE", "\xFF\xFE" + Utf16LeBytes(wide)}}) {
        WriteBytes(iniPath_, mark);
        SettingsFile s;
        s.Load(dir_, {});
        s.setup.file = "a.hex";
        s.Save();
        EXPECT_EQ(ReadBytes(iniPath_), after);
    }
}

// UTF-16 the converter must not mend: a lone surrogate (a Windows file name
// may hold one) and a pair, in lines the save doesn't touch.
TEST_F(SettingsTest, UnpairedSurrogatesInAUtf16FileStayAsTheyWere) {
    const std::u16string comment = u"; \xD800 lone, \xDC00 lone, \xD83D\xDE00 pair\r\n";
    WriteBytes(iniPath_, "\xFF\xFE" + Utf16LeBytes(comment + u"[Setup]\r\nPort=COM2\r\n"));
    SettingsFile s;
    s.Load(dir_, {});
    EXPECT_EQ(s.setup.port, "COM2");
    s.Save();
    EXPECT_EQ(ReadBytes(iniPath_),
              "\xFF\xFE" + Utf16LeBytes(comment + u"[Setup]\r\nPort=COM2\r\nFile=\r\nSpeed=19200\r\nEeprom=0\r\n"));
}

// What can't be UTF-16: a file of an odd number of bytes reads as an
// unreadable one and isn't rewritten; a File that isn't UTF-8 can't be
// written into a UTF-16 file. Either save fails and leaves the file as it was.
TEST_F(SettingsTest, WhatUtf16CantHoldFailsTheSave) {
    const std::string odd = "\xFF\xFE" + Utf16LeBytes(u"[Setup]\r\nPort=COM2\r\n") + "x";
    const std::string even = "\xFF\xFE" + Utf16LeBytes(u"[Setup]\r\nPort=COM2\r\n");
    for (const auto& [before, file] : std::vector<std::pair<std::string, std::string>>{
             {odd, "a.hex"}, {even, "/tmp/\xFD\xFE.hex"}, {even, "/tmp/\xC4"}}) {
        WriteBytes(iniPath_, before);
        SettingsFile s;
        s.Load(dir_, {});
        EXPECT_EQ(s.setup.port, before == odd ? "COM1" : "COM2");
        s.setup.file = file;
        try {
            s.Save();
            ADD_FAILURE() << "saved " << file;
        } catch (const SettingsWriteError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + iniPath_);
        }
        EXPECT_EQ(ReadBytes(iniPath_), before);
        EXPECT_EQ(Entries(dir_), std::vector<std::string>{"korvane.ini"});
    }
}

}  // namespace
