// Benchmarks of the programming run, printed side by side:
//  1. an 8K-word image against the virtual target paced at 56000 baud, as a
//     multiple of the time the bytes need on the wire;
//  2. the host's cost per record against an unpaced target;
//  3. a very large HEX file, mostly lines the run passes over, through both
//     passes: wall time and peak memory at three sizes;
//  4. the CPU time spent while a 250 ms pulse is waited out;
//  5. case 1 behind a USB adapter's latency timer, at 16 ms and at 1 ms.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "cli/terminal_host.h"
#include "loader/programmer.h"
#include "loader/protocol.h"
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

std::string EightKWordImage(const test::TempDir& dir, long& wireBytes) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (std::uint32_t word = 0; word < 8192; ++word) {
        bytes[2 * word] = static_cast<std::uint8_t>(word * 7);
        bytes[2 * word + 1] = static_cast<std::uint8_t>((word >> 3) & 0x3F);
    }
    const std::size_t recordBytes = 16;
    const long frames = static_cast<long>(bytes.size() / recordBytes);
    wireBytes = frames * static_cast<long>(recordBytes + 5 + 2) + 2;  // frames, answers, end
    return dir.Write("8k.hex", intel_hex::HexText(bytes, recordBytes));
}

struct TargetRun {
    double writingSeconds = 0;
    double hostCpuSeconds = 0;
    bool ok = false;
};

// extra: more options for the target.
TargetRun RunAgainstTarget(const std::string& targetPath, const std::string& hex, const char* baud, bool paced,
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
    return {host.WritingSeconds(), host.cpuEnd - host.cpuStart, programmer.LastOutcome() == RunOutcome::Success};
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

// Runs both passes over the file in a child process, so that its peak
// memory is its own; returns wall seconds and peak RSS in MB.
std::pair<double, double> LargeFileRun(const std::string& path) {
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
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string targetPath = argc > 1 ? argv[1] : KORVANE_TARGET_PATH;
    test::TempDir dir;

    long wireBytes = 0;
    const std::string image = EightKWordImage(dir, wireBytes);
    const double wireSeconds = static_cast<double>(wireBytes) * 10.0 / 56000.0;
    const TargetRun paced = RunAgainstTarget(targetPath, image, "56000", true);
    std::printf("1. 8K words at 56000 baud: %.3f s writing, wire-time limit %.3f s, ratio %.4f (goal <= 1.03)%s\n",
                paced.writingSeconds, wireSeconds, paced.writingSeconds / wireSeconds, paced.ok ? "" : "  RUN FAILED");

    const long records = 8192 * 2 / 16;
    const TargetRun unpaced = RunAgainstTarget(targetPath, image, "56000", false);
    std::printf("2. unpaced target: %.1f us/record wall, %.1f us/record host CPU (goal <= 50)%s\n",
                unpaced.writingSeconds / records * 1e6, unpaced.hostCpuSeconds / records * 1e6,
                unpaced.ok ? "" : "  RUN FAILED");

    std::printf("3. large file, both passes:");
    for (int mb : {25, 50, 100}) {
        const std::string path = LargeFile(dir, mb);
        const auto [seconds, rssMb] = LargeFileRun(path);
        std::printf("  %d MB: %.2f s (%.1f MB/s), peak RSS %.1f MB;", mb, seconds, mb / seconds, rssMb);
        std::filesystem::remove(path);
    }
    std::printf(" (goal: linear, RSS <= 30 MB)\n");

    cli::TerminalHost host(stdout, stderr, false);
    const double cpuBefore = CpuSeconds(RUSAGE_THREAD);
    const auto wallBefore = Clock::now();
    for (int i = 0; i < 8; ++i) host.WaitPulse();
    const double cpu = CpuSeconds(RUSAGE_THREAD) - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    std::printf("4. waiting out a 250 ms pulse (korvane-cli): %.3f%% of a core (goal <= 5%%)\n", 100.0 * cpu / wall);

    // A USB adapter's latency timer holds every two-byte answer: FTDI's
    // default, and its low-latency mode.
    bool adapterOk = true;
    std::printf("5. 8K words at 56000 baud behind a USB adapter:");
    for (const char* latency : {"16", "1"}) {
        const TargetRun run = RunAgainstTarget(targetPath, image, "56000", true, {"--adapter-latency", latency});
        adapterOk = adapterOk && run.ok;
        std::printf("  %s ms timer: %.3f s, ratio %.3f%s;", latency, run.writingSeconds,
                    run.writingSeconds / wireSeconds, run.ok ? "" : " RUN FAILED");
    }
    std::printf(" (goal at 1 ms: <= 1.25)\n");
    return paced.ok && unpaced.ok && adapterOk ? 0 : 1;
}
