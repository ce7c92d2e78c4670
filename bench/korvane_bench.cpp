// Benchmarks of the programming run, printed side by side:
//  1. an 8K-word image against the virtual target paced at 56000 baud, as a
//     multiple of the time the bytes need on the wire;
//  2. the host's cost per record against an unpaced target;
//  3. a very large HEX file, mostly lines the run passes over, through both
//     passes: wall time and peak memory at three sizes;
//  4. the CPU time spent while a 250 ms pulse is waited out;
//  5. case 1 behind a USB adapter's latency timer, at 16 ms and at 1 ms;
//  6. the chip's whole program memory on a modelled 16F877A and 16F887
//     (korvane-target --chip) at 56000 and 115200 baud: a fresh chip, the
//     same image again, one constant changed, each run naming the chip, so
//     that it asks the bootloader who it is and sends a frame per row; the
//     run's time, the wire time of what it sent, the chip's flash time, and
//     the ratio to the limit (wire time and the necessary erase/writes).
// With --only PART one of them alone (paced, unpaced, large, pulse, adapter,
// chip), or
// "breakdown": where a record's time goes between the last answer byte and
// the next frame, against the unpaced target and the command line's host.
// --baud sets the paced rate, --words the image's size, --mb the large
// file's one size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "chips/memory_map.h"
#include "cli/terminal_host.h"
#include "hexfile/hex_file.h"
#include "hexfile/hex_record.h"
#include "hexfile/hex_survey.h"
#include "loader/programmer.h"
#include "loader/protocol.h"
#include "loader/row_frames.h"
#include "loader/run_texts.h"
#include "serial/serial_backend.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Notes when the writing phase starts and ends, and nothing else.
class TimingHost : public Host {
public:
    Clock::time_point writingStart, writingEnd;
    double cpuStart = 0, cpuEnd = 0;

    void SetStatus(const std::string& text) override {
        if (text == texts::Writing) {
            writingStart = Clock::now();
            cpuStart = CpuSeconds(RUSAGE_SELF);
        } else if (text == texts::Done) {
            writingEnd = Clock::now();
            cpuEnd = CpuSeconds(RUSAGE_SELF);
        }
    }
    void SetProgress(int) override {}
    void PumpEvents() override {}
    void WaitPulse() override { usleep(250000); }
    bool EepromTicked() override { return false; }
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
    void ShowDetailedMessage(const std::string& text, const std::string& detail) override {
        std::fprintf(stderr, "box: %s (%s)\n", text.c_str(), detail.c_str());
    }
    void ShowError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    void Beep() override {}

    double WritingSeconds() const { return std::chrono::duration<double>(writingEnd - writingStart).count(); }
};

// A bootloader that answers at once, in memory: the run without any I/O.
class InstantPort : public SerialPort {
public:
    bool Open(const std::string&) override { return open_ = true; }
    bool ReadLineSettings() override { return true; }
    bool Configure(std::uint32_t) override { return true; }
    bool SetTimeouts(const CommTimeouts&) override { return true; }
    bool DiscardBuffers() override { return true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    bool Gone() const override { return false; }
    PortProblem Problem() const override { return PortProblem::None; }
    std::string FailureDetail() const override { return {}; }
    CommTimeouts CurrentTimeouts() override { return {}; }
    bool SetRts(bool) override { return true; }
    bool SetDtr(bool) override { return true; }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
        last_ = data[0];
        return count;
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        if (last_ == BOOT_SEARCH) buffer[0] = BOOT_HERE;
        if (last_ == BOOT_END) buffer[0] = BOOT_READY;
        if (last_ == BOOT_WRITE) {
            buffer[0] = BOOT_WRITTEN;
            buffer[1] = BOOT_READY;
        }
        return count;
    }

private:
    bool open_ = false;
    std::uint8_t last_ = 0;
};

std::string WordImage(const test::TempDir& dir, std::uint32_t words, long& wireBytes) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (std::uint32_t word = 0; word < words; ++word) {
        bytes[2 * word] = static_cast<std::uint8_t>(word * 7);
        bytes[2 * word + 1] = static_cast<std::uint8_t>((word >> 3) & 0x3F);
    }
    const std::size_t recordBytes = 16;
    const long frames = static_cast<long>(bytes.size() / recordBytes);
    wireBytes = frames * static_cast<long>(recordBytes + 5 + 2) + 2;  // frames, answers, end
    return dir.Write("image.hex", intel_hex::HexText(bytes, recordBytes));
}

struct TargetRun {
    double writingSeconds = 0;
    double hostCpuSeconds = 0;
    double peakRssMb = 0;
    bool ok = false;
};

// extra: more options for the target.
TargetRun RunAgainstTarget(const std::string& targetPath, const std::string& hex, const std::string& baud, bool paced,
                           const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args;
    if (paced) args = {"--baud", baud};
    args.insert(args.end(), extra.begin(), extra.end());
    test::ChildProcess target(targetPath, args);
    const std::string pty = target.ReadLine();
    PortChoice setup;
    setup.port = pty;
    setup.speed = baud;
    TimingHost host;
    const auto port = CreateSystemSerialPort();
    Programmer programmer(host, *port);
    programmer.Run(hex, setup);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {host.WritingSeconds(), host.cpuEnd - host.cpuStart, static_cast<double>(usage.ru_maxrss) / 1024.0,
            programmer.LastOutcome() == RunOutcome::Success};
}

// Where a record's time goes, measured from outside the run: the port's
// calls and the host's, each timed as it is made. The gap between the last
// answer byte's read and the next frame's write is split into the purge
// after the exchange, the host's own work (the next lines read, digested,
// judged, the frame built), the progress bar, the pump and the purge before
// the write.
struct Breakdown {
    using Duration = Clock::duration;
    long exchanges = 0;
    Duration read{}, write{}, purgeAfter{}, purgeBefore{}, hostWork{}, progress{}, pump{};
    long readCalls = 0, progressCalls = 0, pumpCalls = 0;
    Clock::time_point afterPurgeEnd{};
    bool inExchange = false;  // between a write and the purge that follows its read
};

class TimedPort final : public SerialPort {
public:
    TimedPort(SerialPort& inner, Breakdown& b) : inner_(inner), b_(b) {}

    bool Open(const std::string& name) override { return inner_.Open(name); }
    bool ReadLineSettings() override { return inner_.ReadLineSettings(); }
    bool Configure(std::uint32_t baud) override { return inner_.Configure(baud); }
    bool SetTimeouts(const CommTimeouts& t) override { return inner_.SetTimeouts(t); }
    bool DiscardBuffers() override {
        const auto start = Clock::now();
        const bool ok = inner_.DiscardBuffers();
        const auto end = Clock::now();
        if (b_.inExchange) {
            b_.purgeAfter += end - start;
            b_.afterPurgeEnd = end;
            b_.inExchange = false;
        } else {
            b_.purgeBefore += end - start;
        }
        return ok;
    }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    bool Gone() const override { return inner_.Gone(); }
    PortProblem Problem() const override { return inner_.Problem(); }
    std::string FailureDetail() const override { return inner_.FailureDetail(); }
    CommTimeouts CurrentTimeouts() override { return inner_.CurrentTimeouts(); }
    bool SetRts(bool on) override { return inner_.SetRts(on); }
    bool SetDtr(bool on) override { return inner_.SetDtr(on); }
    std::size_t Write(const std::uint8_t* data, std::size_t count) override {
        const auto start = Clock::now();
        const std::size_t written = inner_.Write(data, count);
        b_.write += Clock::now() - start;
        // A search attempt has no purge after its read.
        if (count > 0 && data[0] != BOOT_SEARCH) {
            ++b_.exchanges;
            b_.inExchange = true;
        }
        return written;
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        const auto start = Clock::now();
        const std::size_t got = inner_.Read(buffer, count);
        b_.read += Clock::now() - start;
        ++b_.readCalls;
        return got;
    }

private:
    SerialPort& inner_;
    Breakdown& b_;
};

// The command line's own host, its output thrown away, with its progress
// bar and its pump timed.
class TimedTerminalHost final : public Host {
public:
    TimedTerminalHost(std::FILE* sink, Breakdown& b, TimingHost& timing)
        : terminal_(sink, sink, false), b_(b), timing_(timing) {}

    void SetStatus(const std::string& text) override {
        timing_.SetStatus(text);
        terminal_.SetStatus(text);
    }
    void SetProgress(int position) override {
        const auto start = Clock::now();
        terminal_.SetProgress(position);
        b_.progress += Clock::now() - start;
        ++b_.progressCalls;
    }
    void PumpEvents() override {
        const auto start = Clock::now();
        terminal_.PumpEvents();
        const auto end = Clock::now();
        b_.pump += end - start;
        ++b_.pumpCalls;
        // The host's work: from the purge after an exchange to this pump,
        // less the progress bar's share.
        if (b_.afterPurgeEnd != Clock::time_point{}) b_.hostWork += start - b_.afterPurgeEnd;
    }
    void WaitPulse() override { timing_.WaitPulse(); }
    bool EepromTicked() override { return false; }
    void ShowMessage(const std::string& text) override { timing_.ShowMessage(text); }
    void ShowDetailedMessage(const std::string& text, const std::string& detail) override {
        timing_.ShowDetailedMessage(text, detail);
    }
    void ShowError(const std::string& text) override { timing_.ShowError(text); }
    void Beep() override {}

private:
    cli::TerminalHost terminal_;
    Breakdown& b_;
    TimingHost& timing_;
};

double Micro(Clock::duration d, long n) { return n > 0 ? std::chrono::duration<double, std::micro>(d).count() / n : 0; }

// Per line: reading, digest and judging, each on its own over the image.
void LineCosts(const std::string& hexPath) {
    constexpr int Rounds = 200;
    HexFile hex(hexPath);
    std::vector<std::string> lines;
    hex.Reset();
    std::string line;
    while (!hex.Eof()) {
        hex.ReadLine(line);
        lines.push_back(line);
    }
    auto start = Clock::now();
    for (int r = 0; r < Rounds; ++r) {
        hex.Reset();
        while (!hex.Eof()) hex.ReadLine(line);
    }
    const auto reading = Clock::now() - start;
    start = Clock::now();
    std::uint64_t sink = 0;
    for (int r = 0; r < Rounds; ++r) {
        LineDigest digest;
        for (const auto& l : lines) digest.Add(l);
        sink += digest.Value();
    }
    const auto digesting = Clock::now() - start;
    start = Clock::now();
    for (int r = 0; r < Rounds; ++r) {
        for (const auto& l : lines) sink += static_cast<std::uint64_t>(ClassifyLine(l));
    }
    const auto judging = Clock::now() - start;
    const long n = static_cast<long>(lines.size()) * Rounds;
    std::printf("   per line, alone: reading %.3f us, digest %.3f us, judging %.3f us (%llu)\n", Micro(reading, n),
                Micro(digesting, n), Micro(judging, n), static_cast<unsigned long long>(sink % 10));
}

void RunBreakdown(const std::string& targetPath, const std::string& hex, long records) {
    test::ChildProcess target(targetPath, {});
    const std::string pty = target.ReadLine();
    PortChoice setup;
    setup.port = pty;
    setup.speed = "56000";
    Breakdown b;
    TimingHost timing;
    std::FILE* sink = std::fopen("/dev/null", "w");
    TimedTerminalHost host(sink, b, timing);
    const auto port = CreateSystemSerialPort();
    TimedPort timed(*port, b);
    Programmer programmer(host, timed);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    programmer.Run(hex, setup);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::fclose(sink);
    // Search attempts and the end command are exchanges too; the per-record
    // figures divide by the write frames only where they are the writing's.
    const long n = records;
    std::printf("5. breakdown against the unpaced target, per record (%ld records, %ld exchanges)%s:\n", n, b.exchanges,
                programmer.LastOutcome() == RunOutcome::Success ? "" : "  RUN FAILED");
    std::printf("   writing phase: %.1f us wall, %.1f us host CPU\n", timing.WritingSeconds() / n * 1e6,
                (timing.cpuEnd - timing.cpuStart) / n * 1e6);
    std::printf("   read (wait for the answer, wake-ups, read calls): %.1f us\n", Micro(b.read, n));
    std::printf("   purge after the answer: %.2f us, purge before the frame: %.2f us\n", Micro(b.purgeAfter, n),
                Micro(b.purgeBefore, n));
    std::printf("   host work (next lines read, digest, judged, frame built, progress): %.2f us\n",
                Micro(b.hostWork, n));
    std::printf("   of which progress bar: %.2f us (%.2f calls per record)\n", Micro(b.progress, n),
                static_cast<double>(b.progressCalls) / n);
    std::printf("   pump: %.2f us (%.2f calls per record)\n", Micro(b.pump, n), static_cast<double>(b.pumpCalls) / n);
    std::printf("   write (incl. waiting until sent): %.2f us\n", Micro(b.write, n));
    std::printf("   context switches per record: %.2f voluntary, %.2f involuntary (whole run)\n",
                static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / n,
                static_cast<double>(after.ru_nivcsw - before.ru_nivcsw) / n);
    LineCosts(hex);
}

// Writes a file of about `megabytes` MB: config-word and address records the
// run passes over, with a data record every 1000 lines.
std::string LargeFile(const test::TempDir& dir, int megabytes) {
    const std::string path = (dir.Path() / ("large-" + std::to_string(megabytes) + ".hex")).string();
    std::ofstream out(path, std::ios::binary);
    const std::string passed = ":02400E00F23F7F\r\n";
    const std::string data = ":04001000831603133D\r\n";
    const long target = static_cast<long>(megabytes) * 1000 * 1000;
    long written = 0;
    for (long line = 0; written < target; ++line) {
        const std::string& l = line % 1000 == 0 ? data : passed;
        out << l;
        written += static_cast<long>(l.size());
    }
    out << ":00000001FF\r\n";
    return path;
}

struct LargeRun {
    double seconds = 0;     // wall, less the two pulses
    double cpuSeconds = 0;  // user and system
    double peakRssMb = 0;
};

// Runs both passes over the file in a child process, so that its peak
// memory and CPU time are its own.
LargeRun LargeFileRun(const std::string& path) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        PortChoice setup;
        TimingHost host;
        InstantPort port;
        Programmer programmer(host, port);
        programmer.Run(path, setup);
        _exit(programmer.LastOutcome() == RunOutcome::Success ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() - 0.5;  // two pulses
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "large file run failed\n");
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {seconds, cpu, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The chip's self-writes as korvane-target --chip --log counts them, at the
// last BOOT_END in its log.
struct FlashCount {
    long programWrites = 0;
    long eepromWrites = 0;
    double milliseconds = 0;
};

FlashCount LastFlashCount(const std::string& logPath) {
    std::ifstream log(logPath);
    std::string line;
    FlashCount count;
    const std::string marker = "flash in all: ";
    while (std::getline(log, line)) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::sscanf(line.c_str() + at + marker.size(), "%ld program writes, %ld EEPROM writes, %lf ms",
                    &count.programWrites, &count.eepromWrites, &count.milliseconds);
    }
    return count;
}

// The first line the target wrote to its log file: its terminal.
std::string TerminalFromLog(const std::string& logPath) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        std::ifstream log(logPath);
        std::string line;
        if (std::getline(log, line) && !log.eof()) return line;
        usleep(10000);
    }
    return {};
}

// The fewest erase/writes that take the chip's program memory from one
// image to the other: each row of the bootloader's that changes, written
// once (words 0-3 are kept in a row of the bootloader's own page).
long NecessaryWrites(const chips::Chip& chip, const std::vector<std::uint16_t>& before,
                     const std::vector<std::uint16_t>& after) {
    const chips::Family& family = chip.Facts();
    std::vector<long> rows;
    for (std::size_t w = 0; w < after.size(); ++w) {
        if (before[w] == after[w]) continue;
        const long row = w < family.relocatedWords ? -1 : static_cast<long>(w / family.bootloaderRowWords);
        if (rows.empty() || rows.back() != row) rows.push_back(row);
    }
    return static_cast<long>(rows.size()) * (family.bootloaderRowWords / chip.writeBlockWords);
}

// The wire time of what a run with the chip named sends for the file in the
// writing phase that TimingHost times (after the search and the identity
// block): a frame per row of the bootloader's and its answer, the end
// command and its answer.
double ChipRunWireSeconds(const std::string& hexPath, const chips::Chip& chip, const std::string& baud) {
    RowFrames rows(chip.Facts().bootloaderRowWords, 32);
    long bytes = 2;
    auto add = [&bytes](const std::optional<JoinedFrame>& joined) {
        if (joined) bytes += static_cast<long>(joined->frame.length) + 2;
    };
    std::ifstream file(hexPath);
    std::string line;
    std::int64_t number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 11 && line.compare(7, 2, "00") == 0)
            add(rows.Add(number, line));
        else
            add(rows.Flush());
    }
    add(rows.Flush());
    return static_cast<double>(bytes) * 10.0 / std::stod(baud);
}

std::string ChipImageFile(const test::TempDir& dir, const std::string& name, const std::vector<std::uint16_t>& words) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (std::uint32_t w = 0; w < words.size(); ++w) {
        bytes[2 * w] = static_cast<std::uint8_t>(words[w]);
        bytes[2 * w + 1] = static_cast<std::uint8_t>(words[w] >> 8);
    }
    return dir.Write(name, intel_hex::HexText(bytes, 16));
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct ChipCaseFigures {
    std::vector<double> seconds;
    FlashCount flash;  // of the last repetition
    long necessary = 0;
    double wireSeconds = 0;
};

// Fresh, same again, one constant changed, each on the chip the run before
// left, five times on a fresh target; medians of the run times.
bool RunChipCases(const std::string& targetPath, const test::TempDir& dir, const chips::Chip& chip,
                  const std::string& baud) {
    constexpr int Repetitions = 5;
    const std::uint32_t userWords = chip.BootloaderFirstWord();
    std::vector<std::uint16_t> image(userWords);
    for (std::uint32_t w = 0; w < userWords; ++w)
        image[w] = static_cast<std::uint16_t>(((w * 7) & 0xFF) | (((w >> 3) & 0x3F) << 8));
    std::vector<std::uint16_t> changed = image;
    changed[userWords / 2] ^= 0x0001;  // one constant in the middle
    const std::vector<std::uint16_t> erased(userWords, chips::ErasedWord);
    const std::string imagePath = ChipImageFile(dir, "chip-image.hex", image);
    const std::string changedPath = ChipImageFile(dir, "chip-changed.hex", changed);

    const double wireSeconds = ChipRunWireSeconds(imagePath, chip, baud);
    struct Step {
        const char* name;
        const std::string* hex;
        const std::vector<std::uint16_t>* before;
        const std::vector<std::uint16_t>* after;
    };
    const std::array<Step, 3> steps{{{"fresh", &imagePath, &erased, &image},
                                     {"same again", &imagePath, &image, &image},
                                     {"one changed", &changedPath, &image, &changed}}};
    std::array<ChipCaseFigures, 3> figures;
    bool ok = true;
    for (int rep = 0; rep < Repetitions; ++rep) {
        // A log of its own for every target: an older one's first line is another terminal.
        const std::string logPath =
            (dir.Path() / ("chip-target-" + std::string(chip.name) + "-" + baud + "-" + std::to_string(rep) + ".log"))
                .string();
        test::ChildOptions options;
        options.outputFile = logPath;
        test::ChildProcess target(targetPath, {"--baud", baud, "--chip", std::string(chip.name), "--log"}, options);
        PortChoice setup;
        setup.port = TerminalFromLog(logPath);
        setup.speed = baud;
        FlashCount before;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            TimingHost host;
            const auto port = CreateSystemSerialPort();
            RunOptions options;
            options.chip = &chip;
            Programmer programmer(host, *port, options);
            programmer.Run(*steps[i].hex, setup);
            ok &= programmer.LastOutcome() == RunOutcome::Success;
            usleep(50000);  // the target's log of BOOT_END
            const FlashCount after = LastFlashCount(logPath);
            figures[i].seconds.push_back(host.WritingSeconds());
            figures[i].flash = {after.programWrites - before.programWrites, after.eepromWrites - before.eepromWrites,
                                after.milliseconds - before.milliseconds};
            before = after;
        }
    }
    const double writeSeconds = static_cast<double>(chip.Facts().programWriteMicros) / 1e6;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ChipCaseFigures& f = figures[i];
        f.necessary = NecessaryWrites(chip, *steps[i].before, *steps[i].after);
        const double limit = wireSeconds + static_cast<double>(f.necessary) * writeSeconds;
        const double run = Median(f.seconds);
        std::printf(
            "   %-8s %6s baud, %-11s: %7.3f s run, %6.3f s wire, %6.3f s flash (%4ld writes caused, %4ld necessary), "
            "limit %6.3f s, ratio %.3f, ratio to wire %.3f\n",
            std::string(chip.name).c_str(), baud.c_str(), steps[i].name, run, wireSeconds, f.flash.milliseconds / 1000,
            f.flash.programWrites, f.necessary, limit, run / limit, run / wireSeconds);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string targetPath = KORVANE_TARGET_PATH;
    std::string only;
    std::string baud = "56000";
    std::uint32_t words = chips::ClassicMap.programWords;
    std::vector<int> sizes{25, 50, 100};
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--only") == 0 && hasValue) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--baud") == 0 && hasValue) {
            baud = argv[++i];
        } else if (std::strcmp(argv[i], "--mb") == 0 && hasValue) {
            sizes = {std::stoi(argv[++i])};
        } else if (std::strcmp(argv[i], "--words") == 0 && hasValue) {
            words = static_cast<std::uint32_t>(std::stoul(argv[++i]));
        } else if (argv[i][0] != '-') {
            targetPath = argv[i];
        } else {
            std::fprintf(
                stderr,
                "usage: korvane-bench [TARGET] [--only paced|unpaced|large|pulse|adapter|chip|breakdown] [--baud N] "
                "[--words N] [--mb N]\n");
            return 2;
        }
    }
    const auto wanted = [&](const char* part) { return only.empty() || only == part; };
    test::TempDir dir;
    bool ok = true;

    long wireBytes = 0;
    const std::string image = WordImage(dir, words, wireBytes);
    const long records = static_cast<long>(words) * 2 / 16;
    if (wanted("paced")) {
        const double wireSeconds = static_cast<double>(wireBytes) * 10.0 / std::stod(baud);
        const TargetRun paced = RunAgainstTarget(targetPath, image, baud, true);
        ok &= paced.ok;
        std::printf(
            "1. %u words at %s baud: %.3f s writing, wire-time limit %.3f s, ratio %.4f (goal <= 1.03), peak RSS %.1f "
            "MB%s\n",
            words, baud.c_str(), paced.writingSeconds, wireSeconds, paced.writingSeconds / wireSeconds, paced.peakRssMb,
            paced.ok ? "" : "  RUN FAILED");
    }

    if (wanted("unpaced")) {
        const TargetRun unpaced = RunAgainstTarget(targetPath, image, baud, false);
        ok &= unpaced.ok;
        std::printf(
            "2. unpaced target: %.1f us/record wall, %.1f us/record host CPU (goal <= 20), peak RSS %.1f MB%s\n",
            unpaced.writingSeconds / records * 1e6, unpaced.hostCpuSeconds / records * 1e6, unpaced.peakRssMb,
            unpaced.ok ? "" : "  RUN FAILED");
    }

    if (only == "breakdown") RunBreakdown(targetPath, image, records);

    if (wanted("large")) {
        std::printf("3. large file, both passes:");
        for (int mb : sizes) {
            const std::string path = LargeFile(dir, mb);
            const LargeRun run = LargeFileRun(path);
            std::printf("  %d MB: %.2f s (%.1f MB/s, %.2f s CPU), peak RSS %.1f MB;", mb, run.seconds, mb / run.seconds,
                        run.cpuSeconds, run.peakRssMb);
            std::filesystem::remove(path);
        }
        std::printf(" (goal: linear, RSS <= 30 MB)\n");
    }

    if (wanted("pulse")) {
        cli::TerminalHost host(stdout, stderr, false);
        const double cpuBefore = CpuSeconds(RUSAGE_THREAD);
        const auto wallBefore = Clock::now();
        for (int i = 0; i < 8; ++i) host.WaitPulse();
        const double cpu = CpuSeconds(RUSAGE_THREAD) - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        std::printf("4. waiting out a 250 ms pulse (korvane-cli): %.3f%% of a core (goal <= 5%%)\n",
                    100.0 * cpu / wall);
    }

    if (wanted("adapter")) {
        // A USB adapter's latency timer holds every two-byte answer: FTDI's
        // default, and its low-latency mode.
        const double wireSeconds = static_cast<double>(wireBytes) * 10.0 / std::stod(baud);
        std::printf("5. %u words at %s baud behind a USB adapter:", words, baud.c_str());
        for (const char* latency : {"16", "1"}) {
            const TargetRun run = RunAgainstTarget(targetPath, image, baud, true, {"--adapter-latency", latency});
            ok &= run.ok;
            std::printf("  %s ms timer: %.3f s, ratio %.3f%s;", latency, run.writingSeconds,
                        run.writingSeconds / wireSeconds, run.ok ? "" : " RUN FAILED");
        }
        std::printf(" (goal at 1 ms: <= 1.25)\n");
    }

    if (wanted("chip")) {
        std::printf(
            "6. a modelled chip's program memory below the bootloader (korvane-target --chip), medians of 5 "
            "(goals: fresh <= 1.05 x the limit, same again <= 1.05 x the wire time):\n");
        for (const char* name : {"16F877A", "16F887"}) {
            for (const char* rate : {"56000", "115200"})
                ok &= RunChipCases(targetPath, dir, *chips::FindChip(name), rate);
        }
    }
    return ok ? 0 : 1;
}
