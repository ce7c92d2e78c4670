#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/image/hex_image.h"
#include "tools/intel_hex/intel_hex_reader.h"
#include "tools/intel_hex/intel_hex_writer.h"
#include "tools/intel_hex/pic16_words.h"

namespace korvane::intel_hex {
namespace {

// Records written out by hand, checksums included, so that the reader and
// the writer are checked against text rather than against each other.
constexpr const char* Data10 = ":040010003728FF3F4F";  // 37 28 FF 3F at 0x0010
const ByteMap Data10Bytes{{0x10, 0x37}, {0x11, 0x28}, {0x12, 0xFF}, {0x13, 0x3F}};

struct ReadCase {
    const char* name;
    std::string text;
    ByteMap bytes;
    std::string error;
    bool crlf;
    friend std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }
};

class ReadIntelHex : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadIntelHex, GivesTheBytesOrNamesTheFault) {
    const ReadCase& c = GetParam();
    const HexContents contents = ParseIntelHex(c.text);
    EXPECT_EQ(contents.error, c.error);
    EXPECT_EQ(contents.bytes, c.bytes);
    EXPECT_EQ(contents.everyLineEndsInCrLf, c.crlf);
}

const std::string End = ":00000001FF\r\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadIntelHex,
    ::testing::Values(
        ReadCase{"CrLf", std::string(Data10) + "\r\n" + End, Data10Bytes, "", true},
        ReadCase{"LfAlone", std::string(Data10) + "\n:00000001FF\n", Data10Bytes, "", false},
        ReadCase{"LastLineUnended", std::string(Data10) + "\r\n:00000001FF", Data10Bytes, "", false},
        ReadCase{"LowerCaseDigits", ":040010003728ff3f4f\r\n:00000001ff\r\n", Data10Bytes, "", true},
        ReadCase{"WrongChecksum", ":040010003728FF3F4E\r\n" + End, {}, "line 1: checksum wrong", true},
        ReadCase{"ExtendedLinearAddress",
                 ":020000040001F9\r\n:02FFFE00AABB9C\r\n" + End,
                 {{0x1FFFE, 0xAA}, {0x1FFFF, 0xBB}},
                 "",
                 true},
        ReadCase{"ExtendedSegmentAddress", ":020000021000EC\r\n:0100040001FA\r\n" + End, {{0x10004, 0x01}}, "", true},
        ReadCase{"OffsetWrapsInItsSegment", ":02FFFF001122CD\r\n" + End, {{0xFFFF, 0x11}, {0x0000, 0x22}}, "", true},
        ReadCase{"StartAddressSkipped", ":0400000500000000F7\r\n" + End, {}, "", true},
        ReadCase{"CountBeyondTheLine", ":050010003728FF3F4F\r\n" + End, {}, "line 1: malformed", true},
        ReadCase{"NotAHexDigit", ":04001000372GFF3F4F\r\n" + End, {}, "line 1: malformed", true},
        ReadCase{"EmptyLine", "\r\n" + End, {}, "line 1: malformed", true},
        ReadCase{"LineAfterTheEnd", End + ":020000000102FB\r\n", {}, "line 2: after the end record", true},
        ReadCase{"ByteGivenTwice",
                 ":020000000102FB\r\n:020000000102FB\r\n" + End,
                 {{0, 1}, {1, 2}},
                 "line 2: byte given twice",
                 true},
        ReadCase{"NoEndRecord", std::string(Data10) + "\r\n", Data10Bytes, "no end record", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RecordCase {
    std::uint16_t address;
    std::uint8_t type;
    std::vector<std::uint8_t> data;
    const char* line;
};

TEST(HexRecord, CountAddressTypeDataAndChecksum) {
    const RecordCase cases[] = {
        {0x0010, 0x00, {0x37, 0x28, 0xFF, 0x3F}, ":040010003728FF3F4F\r\n"},
        {0x400E, 0x00, {0x72, 0x3F}, ":02400E00723FFF\r\n"},
        {0x0000, 0x04, {0x00, 0x01}, ":020000040001F9\r\n"},
        {0x0000, 0x01, {}, ":00000001FF\r\n"},
    };
    for (const RecordCase& c : cases) EXPECT_EQ(HexRecord(c.address, c.type, c.data), c.line);
}

TEST(IntelHexWriter, ExtendedAddressRecordsAcrossSixtyFourK) {
    std::vector<std::uint8_t> block(40);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    IntelHexWriter writer;
    writer.Data(0x0000FFF0, std::span<const std::uint8_t>(block).first(8));
    writer.Data(0x0001FFEC, block);  // 20 bytes below 0x20000, 20 above
    const std::string text = writer.Finish();

    const HexContents contents = ParseIntelHex(text);
    ASSERT_EQ(contents.error, "");
    EXPECT_EQ(contents.extendedAddressRecords, 2u);  // to 0x0001, then to 0x0002
    EXPECT_NE(text.find(":020000040001F9\r\n"), std::string::npos);
    EXPECT_NE(text.find(":020000040002F8\r\n"), std::string::npos);
    EXPECT_EQ(contents.bytes.size(), 48u);
    EXPECT_EQ(contents.bytes.at(0xFFF7), 8);
    EXPECT_EQ(contents.bytes.at(0x1FFEC), 1);
    EXPECT_EQ(contents.bytes.at(0x1FFFF), 20);
    EXPECT_EQ(contents.bytes.at(0x20000), 21);
    EXPECT_EQ(contents.bytes.at(0x20013), 40);
    EXPECT_FALSE(contents.recordCrossesSixteen);
}

TEST(IntelHexWriter, AlignedRecordsStopAtEachMultipleOfTheirSize) {
    std::vector<std::uint8_t> block(40, 0x5A);
    IntelHexWriter writer;
    writer.Data(0x000A, block);  // 6 bytes to 0x10, then 16, 16 and 2
    const HexContents contents = ParseIntelHex(writer.Finish());
    ASSERT_EQ(contents.error, "");
    EXPECT_EQ(contents.dataRecords, 4u);
    EXPECT_EQ(contents.longestRecord, 16u);
    EXPECT_FALSE(contents.recordCrossesSixteen);
    EXPECT_EQ(contents.bytes.size(), 40u);
    EXPECT_EQ(contents.bytes.begin()->first, 0x000Au);
}

TEST(HexText, CutsEachBlockFromItsStartAndNeverAcrossAGap) {
    ByteMap bytes;
    for (std::uint32_t a = 0x0A; a < 0x14; ++a) bytes[a] = static_cast<std::uint8_t>(a);
    for (std::uint32_t a = 0x20; a < 0x23; ++a) bytes[a] = static_cast<std::uint8_t>(a);
    const std::string expected = HexRecord(0x0A, 0, {0x0A, 0x0B, 0x0C, 0x0D}) +
                                 HexRecord(0x0E, 0, {0x0E, 0x0F, 0x10, 0x11}) + HexRecord(0x12, 0, {0x12, 0x13}) +
                                 HexRecord(0x20, 0, {0x20, 0x21, 0x22}) + EndRecord;
    EXPECT_EQ(HexText(bytes, 4), expected);
}

TEST(WordsOf, LowByteFirstAndAMissingHalfIsZero) {
    const ByteMap bytes{{0x00, 0x37}, {0x01, 0x28}, {0x04, 0x55}, {0x07, 0x12}};
    const WordImage expected{{0, 0x2837}, {2, 0x0055}, {3, 0x1200}};
    EXPECT_EQ(WordsOf(bytes), expected);
}

TEST(ReadWordImage, NamesTheFileAndLineAtFault) {
    const test::TempDir dir;
    const std::string path = dir.Write("bad.hex", ":040010003728FF3F4E\r\n:00000001FF\r\n");
    try {
        ReadWordImage(path);
        FAIL() << "no error for a wrong checksum";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), path + ": line 1: checksum wrong");
    }
}

// Program words, an ID word and the configuration word, and EEPROM bytes
// each land in their own area, words kept to 14 bits.
TEST(ReadHexImage, SplitsTheFileIntoProgramConfigurationAndEeprom) {
    const test::TempDir dir;
    const std::string path =
        dir.Write("areas.hex", std::string(Data10) + "\r\n:02400E00723FFF\r\n:044200005A00A500BB\r\n" +
                                   HexRecord(0x4000, 0, {0xFF, 0xFF}) + End);
    const image::PicImage image = image::ReadHexImage(path);
    const std::map<std::uint32_t, std::uint16_t> program{{0x08, 0x2837}, {0x09, 0x3FFF}};
    const std::map<std::uint32_t, std::uint16_t> config{{0x2000, 0x3FFF}, {0x2007, 0x3F72}};
    const std::map<std::uint32_t, std::uint8_t> eeprom{{0, 0x5A}, {1, 0xA5}};
    EXPECT_EQ(image.program, program);
    EXPECT_EQ(image.config, config);
    EXPECT_EQ(image.eeprom, eeprom);
}

// A HEX file named by mistake may be a FIFO nobody writes to, a device or
// something huge: each is refused at once, naming the file, and nothing is
// read from it.
TEST(ReadIntelHexFile, RefusesWhatIsNoHexFileWithoutWaitingOnIt) {
    const test::TempDir dir;
    const std::string fifo = (dir.Path() / "pipe.hex").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.Write("huge.hex", "");
    std::filesystem::resize_file(huge, 17 * 1024 * 1024);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {fifo, fifo + ": not a regular file"},
        {dir.Path().string(), dir.Path().string() + ": not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {huge, huge + ": too large for a HEX file"},
        {(dir.Path() / "missing.hex").string(), (dir.Path() / "missing.hex").string() + ": cannot be read"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadIntelHexFile(c.path).error, c.error) << c.path;
    const std::string good = dir.Write("good.hex", std::string(":020000000102FB\r\n") + End);
    EXPECT_EQ(ReadIntelHexFile(good).error, "");
}

}  // namespace
}  // namespace korvane::intel_hex
