// A run over a fake bootloader port, with the host's and the port's log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "loader/port_choice.h"
#include "loader/programmer.h"
#include "tests/loader/recording_host.h"
#include "tests/support/fake_bootloader_port.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

namespace korvane::test {

// Lines of a small program: two data records, one config word, one EEPROM
// record, and the end record.
inline constexpr const char* Code1 = ":04001000831603133D";
inline constexpr const char* Code2 = ":080800008A110A120028FF3FD3";
inline constexpr const char* Config = ":02400E00F23F7F";
inline constexpr const char* Eeprom = ":0442000001000200B7";
inline constexpr const char* End = ":00000001FF";

inline std::string Lines(std::initializer_list<std::string> lines, const char* eol = "\r\n") {
    std::string text;
    for (const auto& l : lines) text += l + eol;
    return text;
}

class RunTest : public ::testing::Test {
protected:
    RunTest() {
        setup_.port = "COM2";
        setup_.speed = "56000";
    }

    void Run(const std::string& hexText) {
        file_ = dir_.Write("prog.hex", hexText);
        programmer_.Run(file_, setup_);
    }

    // Entries of the log that are one of the given kinds, in order.
    std::vector<std::string> LogOf(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> out;
        for (const auto& entry : log_)
            for (const auto& p : prefixes)
                if (entry.rfind(p, 0) == 0) out.push_back(entry);
        return out;
    }
    std::string LastDtr() const {
        auto lines = LogOf({"DTR"});
        return lines.empty() ? "" : lines.back();
    }

    TempDir dir_;
    std::string file_;
    std::vector<std::string> log_;
    PortChoice setup_;
    RecordingHost host_{log_};
    FakeBootloaderPort port_{&log_};
    Programmer programmer_{host_, port_};
};

// A program larger than the reader's buffer, so the writing pass reads
// part of it only after the first frame.
// Records from lastFillFrom on hold lastFill instead.
inline std::string LargeProgram(std::uint8_t fill, std::uint8_t lastFill = 0, int lastFillFrom = 2000) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += intel_hex::HexRecord(static_cast<std::uint16_t>(16 * (i % 0x200)), 0,
                                     std::vector<std::uint8_t>(16, i < lastFillFrom ? fill : lastFill));
    return text + ":00000001FF\r\n";
}

}  // namespace korvane::test
