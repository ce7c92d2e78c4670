// The command line's side of production runs: --serial-number's forms,
// the JSON text, and outside text shown escaped on a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/json_text.h"
#include "cli/port_board.h"
#include "common/shown_text.h"
#include "tests/support/file_bytes.h"

using namespace korvane;
using namespace korvane::cli;
using korvane::production::PortEvent;
using korvane::production::PortTarget;

namespace {

// What a terminal would obey is shown as \xNN: C0 and DEL, the C1 controls
// as UTF-8 (C2 9B is CSI), and bytes that are no UTF-8 (a lone 9B is CSI
// to a terminal that takes 8-bit controls). UTF-8 text stays as it is.
TEST(ShownEscaped, EscapesWhatATerminalWouldObey) {
    struct Case {
        std::string text, shown;
    };
    for (const Case& c : {
             Case{"FT232R USB UART", "FT232R USB UART"},
             Case{"yükleme tamam ! ĞŞİ", "yükleme tamam ! ĞŞİ"},
             Case{"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
             Case{"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
             Case{std::string("\0\x7f", 2), "\\x00\\x7f"},
             Case{"\xc2\x9b"
                  "2J",
                  "\\xc2\\x9b2J"},
             Case{"\x9b"
                  "2J",
                  "\\x9b2J"},
             Case{"\xc2\xa0", "\xc2\xa0"},  // U+00A0 is no control
             Case{"\xc3", "\\xc3"},
         })
        EXPECT_EQ(ShownEscaped(c.text), c.shown) << c.text;
}

// Several ports without a terminal: a message (the latency warning names
// the adapter by its strings) reaches stderr escaped.
TEST(PortBoard, ShowsAMessageEscaped) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    PortBoard board(out, err, {PortTarget{"COM1", "/dev/ttyUSB0", ""}}, false);
    board.Event({.kind = PortEvent::Message, .port = 0, .text = "adapter \x1b]0;owned\x07\nnext", .result = nullptr});
    EXPECT_EQ(test::StreamBytes(err), "COM1: adapter \\x1b]0;owned\\x07 next\n");
    std::fclose(out);
    std::fclose(err);
}

TEST(JsonText, EscapesWhatJsonRequiresAndKeepsUtf8) {
    EXPECT_EQ(JsonString("plain"), "\"plain\"");
    EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsonString("\n\r\t"), "\"\\n\\r\\t\"");
    EXPECT_EQ(JsonString(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(JsonString(std::string("\0", 1)), "\"\\u0000\"");
    EXPECT_EQ(JsonString("\b\f"), "\"\\u0008\\u000c\"");
    EXPECT_EQ(JsonString("yükleme tamam !"), "\"yükleme tamam !\"");
    // Bytes that are no UTF-8 (Latin-1, a cut sequence, a surrogate, an
    // overlong form) become U+FFFD.
    EXPECT_EQ(JsonString("\xfc"), "\"\xEF\xBF\xBD\"");
    EXPECT_EQ(JsonString("\xc3"), "\"\xEF\xBF\xBD\"");
    EXPECT_EQ(JsonString("\xed\xa0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(JsonString("\xc0\xaf"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // Each byte of a sequence cut short is a U+FFFD of its own, as ShownEscaped
    // shows each as \xNN.
    EXPECT_EQ(JsonString("\xe2\x82!"), "\"\xEF\xBF\xBD\xEF\xBF\xBD!\"");
    EXPECT_EQ(JsonObject().Add("event", "end").Add("exit_status", 4).AddNull("serial_number").Text(),
              "{\"event\":\"end\",\"exit_status\":4,\"serial_number\":null}");
}

TEST(SerialNumberOption, TakesOffsetAndBytesInsideTheEeprom) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // empty: accepted
    };
    const std::vector<std::string> counter{"--serial-counter", "n.txt"};
    for (const Case& c : {
             Case{{"--eeprom", "--serial-number", "0:4"}, ""},
             Case{{"--eeprom", "--serial-number", "252:4"}, ""},
             Case{{"--eeprom", "--serial-number", "0x10:2"}, ""},
             Case{{"--eeprom", "--serial-number", "253:4"}, "inside the 256 EEPROM bytes"},
             Case{{"--eeprom", "--serial-number", "0:5"}, "1 to 4 bytes"},
             Case{{"--eeprom", "--serial-number", "0:0"}, "1 to 4 bytes"},
             Case{{"--eeprom", "--serial-number", "-1:2"}, "OFFSET:BYTES"},
             Case{{"--eeprom", "--serial-number", "12"}, "OFFSET:BYTES"},
             Case{{"--serial-number", "0:2"}, "needs --eeprom"},
             Case{{"--eeprom", "--serial-number", "0:1", "--serial-start", "256"}, "does not fit in 1 bytes"},
             Case{{"--eeprom", "--serial-number", "0:1", "--serial-start", "255"}, ""},
             Case{{"--eeprom", "--serial-number", "0:1", "--serial-start", "x"}, "decimal number"},
             // A field is read as it is written, never with a base of its own.
             Case{{"--eeprom", "--serial-number", "1x:2"}, "the offset '1x' is not a number"},
             Case{{"--eeprom", "--serial-number", "0:two"}, "the byte count 'two' is not a number"},
             Case{{"--eeprom", "--serial-number", "0x:2"}, "the offset '0x' is not a number"},
             Case{{"--eeprom", "--serial-number", " 1:2"}, "the offset ' 1' is not a number"},
         }) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), counter.begin(), counter.end());
        args.push_back("a.hex");
        const ParseResult result = ParseOptions(args);
        EXPECT_EQ(result.options.has_value(), std::string(c.error).empty()) << ::testing::PrintToString(args);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
    // Leading zeros keep a number decimal, as the help says: a station that
    // pads its numbers gets them where it asked.
    struct Place {
        const char* text;
        unsigned offset, bytes;
    };
    for (const Place& p : {Place{"010:2", 10, 2}, Place{"08:02", 8, 2}, Place{"0x10:2", 16, 2},
                           Place{"0X1f:0x1", 31, 1}, Place{"0:4", 0, 4}}) {
        const ParseResult result =
            ParseOptions({"--eeprom", "--serial-number", p.text, "--serial-counter", "n", "a.hex"});
        ASSERT_TRUE(result.options) << p.text << ": " << result.error;
        EXPECT_EQ(result.options->serialNumber->offset, p.offset) << p.text;
        EXPECT_EQ(result.options->serialNumber->bytes, p.bytes) << p.text;
    }
    EXPECT_NE(ParseOptions({"--eeprom", "--serial-number", "0:2", "a.hex"}).error.find("--serial-counter"),
              std::string::npos);
    EXPECT_NE(ParseOptions({"--serial-counter", "n", "a.hex"}).error.find("go with --serial-number"),
              std::string::npos);
    EXPECT_NE(ParseOptions({"--plan", "--json", "a.hex"}).error.find("not --plan"), std::string::npos);
    const ParseResult ports = ParseOptions({"--port", "A", "--port", "B", "--json", "--log", "l.csv", "a.hex"});
    ASSERT_TRUE(ports.options) << ports.error;
    EXPECT_EQ(ports.options->ports, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(*ports.options->port, "A");
    EXPECT_TRUE(ports.options->json);
    EXPECT_EQ(*ports.options->log, "l.csv");
}

}  // namespace
