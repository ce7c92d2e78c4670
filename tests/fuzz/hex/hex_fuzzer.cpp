// Any bytes as a HEX file, through the run's reader, checks and frame
// building against a scripted bootloader port, and through --plan. What
// comes out is compared with a model of the run written here on its own:
// the frames, each exactly N + 5 bytes of whole words, or, for a bad file,
// nothing sent and the HEX error of the right line.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "chips/memory_map.h"
#include "cli/plan.h"
#include "common/hex_digit.h"
#include "loader/programmer.h"
#include "loader/run_texts.h"
#include "tests/loader/recording_host.h"
#include "tests/support/fake_bootloader_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace texts = korvane::texts;
namespace chips = korvane::chips;

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "korvane_hex_fuzzer: %s\n", what);
    std::abort();
}

// The file's lines: CR, LF, CR LF and LF CR end a line; byte 26 ends the file.
std::vector<std::string> SplitLines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // a line has begun and not yet ended
    for (std::size_t i = 0; i < size && data[i] != 26; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            const char partner = c == '\r' ? '\n' : '\r';
            if (i + 1 < size && static_cast<char>(data[i + 1]) == partner) ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// Two hex digits at pos, or -1.
int Byte(const std::string& line, std::size_t pos) {
    if (pos + 1 >= line.size()) return -1;
    const int high = korvane::HexDigit(line[pos]);
    const int low = korvane::HexDigit(line[pos + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

struct Model {
    std::vector<Bytes> frames;
    std::optional<std::string> box;  // the HEX error, when the file is bad
};

Model RunModel(const std::vector<std::string>& lines, bool eeprom) {
    Model model;
    // The extended address (02 segment, 04 linear) the records after it lie at.
    long base = 0;
    auto fail = [&](std::string box) {
        model.frames.clear();
        model.box = std::move(box);
        return model;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string n = std::to_string(i + 1);
        if (line.empty()) return fail(texts::EmptyLineHead + n + texts::EmptyLineTail);
        if (line[0] != ':') return fail(texts::NoColonHead + n + texts::NoColonTail);
        if (line.size() < 9) continue;

        // Every record is judged whatever its type: its count, address and
        // type, the characters its count implies and its checksum.
        const int count = Byte(line, 1);
        const int high = Byte(line, 3);
        const int low = Byte(line, 5);
        const int type = Byte(line, 7);
        const std::string damaged = texts::DamagedRecordHead + n + texts::DamagedRecordTail;
        if (count < 0 || high < 0 || low < 0 || type < 0) return fail(damaged);
        std::vector<int> data;
        int sum = count + high + low + type;
        for (int k = 0; k <= count; ++k) {  // the data bytes, then the checksum
            const int value = Byte(line, 9 + 2 * static_cast<std::size_t>(k));
            if (value < 0) return fail(damaged);
            sum += value;
            if (k < count) data.push_back(value);
        }
        if (sum % 256 != 0) return fail(damaged);
        if (type > 5 || (type == 1 && count != 0)) return fail(damaged);
        if ((type == 2 || type == 4) && count != 2) return fail(damaged);
        if (type == 1) return model;
        if (type == 2) base = (data[0] * 256L + data[1]) * 16;
        if (type == 4) base = (data[0] * 256L + data[1]) * 65536;
        if (type != 0) continue;  // 02 to 05: passed over

        // A classic PIC16 has nothing above byte 0xFFFF, and the frame takes
        // the record's own address: a record an extended address moves is refused.
        const long at = base + high * 256 + low;
        const std::string moved = texts::MovedRecordHead + n;
        if (at + (count > 0 ? count - 1 : 0) > 0xFFFF) return fail(moved + texts::AboveClassicTail);
        if (base != 0) return fail(moved + texts::ShiftedTail);

        // Data byte k lies in word word + k / 2: a record whose first and
        // last bytes lie in two areas is refused.
        const unsigned word = static_cast<unsigned>(high * 256 + low) / 2;
        auto area = [](unsigned w) {
            return w < chips::ClassicMap.configFirstWord ? 0 : w <= chips::ClassicMap.ConfigLastWord() ? 1 : 2;
        };
        if (count > 0 && area(word) != area(word + static_cast<unsigned>(count - 1) / 2)) {
            return fail(texts::CrossingRecordHead + n +
                        (area(word) == 0 ? texts::IntoConfigTail : texts::IntoEepromTail));
        }
        // A frame carries whole words from a word's start.
        if (count % 2 == 1) return fail(texts::OddRecordHead + n + texts::OddCountTail);
        if (low % 2 == 1) return fail(texts::OddRecordHead + n + texts::OddAddressTail);
        if (area(word) == 1) continue;  // configuration words: never sent
        if (word >= chips::ClassicMap.eepromFirstWord && !eeprom) continue;

        Bytes frame{0xE3, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF),
                    static_cast<std::uint8_t>(count), 0};
        unsigned checksum = 0;
        for (int j = 0; j + 1 < count; j += 2) {
            frame.push_back(static_cast<std::uint8_t>(data[j + 1]));
            frame.push_back(static_cast<std::uint8_t>(data[j]));
            checksum += data[j + 1] + data[j];
        }
        frame[4] = static_cast<std::uint8_t>(checksum);
        model.frames.push_back(frame);
    }
    return fail(texts::NoEndRecord);
}

// The input as a file the run opens by name: a memory file, so that millions
// of rewrites never wait on a disk. It is a regular file like any other, and
// nobody holds it open for writing while the run reads it (the run refuses
// such a file): each input gets a new one, kept by a read-only descriptor.
class ScratchFile {
public:
    const std::string& Path() const { return path_; }
    void Write(const std::uint8_t* data, std::size_t size) {
        if (fd_ >= 0) close(fd_);
        const int writable = memfd_create("korvane-hex-fuzz", MFD_CLOEXEC);
        Check(writable >= 0, "no memory file");
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = pwrite(writable, data + done, size - done, static_cast<off_t>(done));
            Check(n > 0, "memory file won't take the input");
            done += static_cast<std::size_t>(n);
        }
        fd_ = open(("/proc/self/fd/" + std::to_string(writable)).c_str(), O_RDONLY | O_CLOEXEC);
        Check(fd_ >= 0, "memory file won't open for reading");
        close(writable);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile file;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    file.Write(data, size);
    const std::string& path = file.Path();
    // Any rule will do as long as both settings of the box get their share.
    const bool eeprom = size % 2 == 1;
    const Model model = RunModel(SplitLines(data, size), eeprom);

    std::vector<std::string> log;
    korvane::test::RecordingHost host(log);
    host.eeprom = eeprom;
    korvane::test::FakeBootloaderPort port;
    korvane::PortChoice setup;
    korvane::Programmer programmer(host, port);
    programmer.Run(path, setup);

    Check(host.errors.empty(), "error report for a readable file");
    for (const Bytes& frame : port.frames) {
        Check(frame.size() >= 5 && frame.size() == frame[3] + 5u, "frame is not N + 5 bytes");
        Check(frame.size() <= 255 + 5, "frame longer than any record");
    }
    Check(port.frames == model.frames, "frames differ from the model");
    if (model.box) {
        Check(port.frames.empty() && port.ends == 0, "something was sent for a bad file");
        Check(host.boxes == std::vector<std::string>{*model.box, texts::WritingError}, "not the model's HEX error");
        Check(programmer.LastOutcome() == korvane::RunOutcome::Failed, "bad file did not fail the run");
        Check(host.statuses.back() == texts::WrongWriting, "bad file did not end as Wrong writing");
    } else {
        Check(port.ends == 1 && host.boxes.empty(), "good file did not end with the end command alone");
        Check(programmer.LastOutcome() == korvane::RunOutcome::Success, "good file was not programmed");
    }

    const auto totals = korvane::cli::PrintPlan(path, eeprom, 19200, sink, sink);
    Check(totals.malformed == model.box.has_value(), "--plan judges the file otherwise");
    Check(totals.frames == static_cast<long>(model.frames.size()), "--plan counts other frames");
    return 0;
}
