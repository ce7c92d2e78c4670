// korvane-cli programming several ports at once: an 8K-word image into
// 1 and into 4 korvane-targets paced at 56000 baud, the whole call timed.
// Each port has its own run, so 4 ports should take about the time of one;
// the figure is the ratio of the two (the median of a few calls each).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/random_pic16_image.h"
#include "tests/support/temp_dir.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Calls = 3;

// One korvane-cli call against ports fresh targets; its wall time in seconds,
// or a negative number when it failed.
double TimedCall(const std::string& hex, int ports) {
    std::vector<std::unique_ptr<test::ChildProcess>> targets;
    std::vector<std::string> args{"--baud", "56000"};
    for (int i = 0; i < ports; ++i) {
        targets.push_back(std::make_unique<test::ChildProcess>(
            KORVANE_TARGET_PATH, std::vector<std::string>{"--baud", "56000", "--exit-after-end"}));
        args.insert(args.end(), {"--port", targets.back()->ReadLine()});
    }
    args.push_back(hex);
    const auto start = Clock::now();
    test::ChildProcess cli(KORVANE_CLI_PATH, args);
    const auto status = cli.Wait(std::chrono::minutes(5));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) {
        std::fprintf(stderr, "korvane-cli failed (%d):\n%s%s", status.value_or(-1), cli.Stdout().c_str(),
                     cli.Stderr().c_str());
        return -1;
    }
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    test::TempDir dir;
    std::mt19937 random(8192);
    const std::string hex = dir.Write(
        "8k.hex", intel_hex::HexText(test::RandomPic16Bytes(random, chips::ClassicMap.programWords, 0, 0), 16));
    std::vector<double> one, four;
    for (int i = 0; i < Calls; ++i) {
        one.push_back(TimedCall(hex, 1));
        four.push_back(TimedCall(hex, 4));
        if (one.back() < 0 || four.back() < 0) return 1;
    }
    const double t1 = Median(one), t4 = Median(four);
    std::printf("several ports, 8K words at 56000 baud (median of %d korvane-cli calls):\n", Calls);
    std::printf("  1 port   %6.2f s\n  4 ports  %6.2f s\n  ratio    %6.3f (goal: at most 1.1)\n", t1, t4, t4 / t1);
    return 0;
}
