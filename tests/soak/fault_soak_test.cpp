// Many programming runs against korvane-target over a real pseudo-terminal,
// each with a random target fault, a cancel at a random point, or a HEX file
// that is rewritten while the run reads it. Every run must end in the outcome
// its fault calls for, within its time-outs, without leaking a descriptor,
// and a run reported as a success must have left exactly the file's image.
//
// The test is bounded by count and time: KORVANE_SOAK_RUNS (default 40) and
// KORVANE_SOAK_SECONDS (default 90); KORVANE_SOAK_SEED repeats a sequence.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chips/memory_map.h"
#include "loader/programmer.h"
#include "loader/run_texts.h"
#include "serial/serial_posix.h"
#include "tests/loader/recording_host.h"
#include "tests/support/child_process.h"
#include "tests/support/random_pic16_image.h"
#include "tests/support/temp_dir.h"
#include "tools/image/hex_image.h"
#include "tools/intel_hex/intel_hex_writer.h"

namespace korvane {
// Outcomes by name in failure messages and in the summary.
const char* NameOf(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::None: return "none";
        case RunOutcome::PortNotOpened: return "port not opened";
        case RunOutcome::SearchCancelled: return "search cancelled";
        case RunOutcome::SearchTimedOut: return "search timed out";
        case RunOutcome::PortLost: return "port lost";
        case RunOutcome::Success: return "success";
        case RunOutcome::Failed: return "failed";
        case RunOutcome::WritingCancelled: return "writing cancelled";
        case RunOutcome::FileError: return "file error";
        case RunOutcome::Unexpected: return "unexpected error";
    }
    return "?";
}
void PrintTo(RunOutcome outcome, std::ostream* out) { *out << NameOf(outcome); }
}  // namespace korvane

using namespace korvane;
using namespace std::chrono_literals;
using test::ChildProcess;

namespace {

const std::string Target = KORVANE_TARGET_PATH;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoul(text, nullptr, 10);
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// A random small PIC16 image: program words in two blocks, a config word, and
// some EEPROM bytes, cut into records of a random size.
struct Image {
    std::string text;
    std::size_t programRecords = 0;
    std::size_t eepromRecords = 0;
};

Image RandomImage(std::mt19937& random) {
    const std::size_t words = 8 + random() % 120;
    const std::size_t eepromBytes = random() % 24;
    const auto bytes = test::RandomPic16Bytes(random, words, 0x200, eepromBytes);
    const std::size_t recordBytes = 2 * (1 + random() % 16);
    Image image;
    image.text = intel_hex::HexText(bytes, recordBytes);
    std::istringstream lines(image.text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 9 || line.compare(7, 2, "00") != 0) continue;
        const unsigned address = std::stoul(line.substr(3, 4), nullptr, 16);
        if (address >= chips::HexAddressOf(chips::ClassicMap.eepromFirstWord))
            ++image.eepromRecords;
        else if (address < chips::HexAddressOf(chips::ClassicMap.configFirstWord))
            ++image.programRecords;
    }
    return image;
}

// What the target is told to do wrong, and whether a run can still succeed.
struct TargetFault {
    const char* name;
    std::vector<std::string> args;
    bool runCanSucceed;
    bool searchAnswered = true;
};

enum class Change { None, CutMidRecord, NewImage };

struct Plan {
    TargetFault fault;
    std::size_t failAtRecord = 0;  // with the record faults: which exchange
    bool eeprom = false;
    std::size_t cancelAtPump = 0;  // 0: no cancel
    Change change = Change::None;
    std::size_t changeAtPump = 0;
};

class FaultSoak : public ::testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(FaultSoak, EveryRunEndsAsItsFaultDemands) {
    const unsigned long runs = EnvNumber("KORVANE_SOAK_RUNS", 40);
    const auto budget = std::chrono::seconds(EnvNumber("KORVANE_SOAK_SECONDS", 90));
    const unsigned seed = static_cast<unsigned>(EnvNumber("KORVANE_SOAK_SEED", std::random_device{}()));
    std::mt19937 random(seed);
    RecordProperty("seed", std::to_string(seed));
    std::printf("soak seed %u\n", seed);

    const std::vector<TargetFault> faults = {
        {"none", {}, true},
        {"surplus bytes after every answer", {"--surplus", "3"}, true},
        {"search answered late", {"--answer-search-after", "3"}, true},
        {"slow flash writes", {"--write-ms", "15"}, true},
        {"wrong answers", {"--wrong-answer"}, false},
        {"one answer byte only", {"--first-byte-only"}, false},
        {"second answer byte too late", {"--late-second-byte", "250"}, false},
        {"a record refused", {"--fail-at-record"}, false},
        {"the device vanishes", {"--vanish-at-record"}, false},
        {"no bootloader", {"--silent"}, false, false},
    };

    std::map<std::string, int> outcomes;
    const auto start = std::chrono::steady_clock::now();
    unsigned long done = 0;
    for (; done < runs && std::chrono::steady_clock::now() - start < budget; ++done) {
        Plan plan;
        plan.fault = faults[random() % faults.size()];
        const Image image = RandomImage(random);
        plan.eeprom = random() % 2 == 0;
        // The records a run sends from an image.
        const auto recordsSent = [&](const Image& i) { return i.programRecords + (plan.eeprom ? i.eepromRecords : 0); };
        const std::size_t sent = recordsSent(image);
        if (plan.fault.args.size() == 1 &&
            (plan.fault.args[0] == "--fail-at-record" || plan.fault.args[0] == "--vanish-at-record")) {
            if (sent == 0)
                plan.fault = faults[0];
            else {
                plan.failAtRecord = 1 + random() % sent;
                plan.fault.args.push_back(std::to_string(plan.failAtRecord));
            }
        }
        // Pumps of a run: one after the reset pulse, one per search attempt,
        // one per exchange of the writing phase (records sent, then the end).
        const unsigned dice = random() % 4;
        if (dice == 1) plan.cancelAtPump = 2 + random() % (sent + 4);
        if (dice == 2) {
            plan.change = random() % 2 ? Change::CutMidRecord : Change::NewImage;
            plan.changeAtPump = 2 + random() % (sent + 2);
        }

        const std::string hex = dir_.Write("image.hex", image.text);
        const std::string dump = (dir_.Path() / "dump.hex").string();
        std::filesystem::remove(dump);
        const Image replacement = RandomImage(random);
        std::string programmed = image.text;  // what a success must have left

        SCOPED_TRACE(
            "run " + std::to_string(done) + ", seed " + std::to_string(seed) + ": " + plan.fault.name +
            (plan.failAtRecord ? " at " + std::to_string(plan.failAtRecord) : "") +
            (plan.cancelAtPump ? ", cancel at pump " + std::to_string(plan.cancelAtPump) : "") +
            (plan.change != Change::None ? ", file changed at pump " + std::to_string(plan.changeAtPump) : "") + ", " +
            std::to_string(sent) + " records");

        const std::size_t descriptorsBefore = OpenDescriptors();
        RunOutcome outcome = RunOutcome::None;
        bool cancelledWhileWriting = false;
        bool cancelledAtTheEndCommand = false;
        bool ended = false;  // the end command was answered
        bool changedWhileWriting = false;
        bool changedBeforeWriting = false;
        bool cancelled = false;
        std::chrono::steady_clock::duration took{};
        {
            std::vector<std::string> targetArgs{"--dump", dump};
            targetArgs.insert(targetArgs.end(), plan.fault.args.begin(), plan.fault.args.end());
            ChildProcess target(Target, targetArgs);
            const std::string pty = target.ReadLine();
            ASSERT_FALSE(pty.empty()) << target.Stderr();

            std::vector<std::string> log;
            test::RecordingHost host(log);
            host.eeprom = plan.eeprom;
            PosixSerialPort port{PortMap{{"COM1", pty}}};
            PortChoice setup;
            setup.port = "COM1";
            setup.speed = "56000";
            // Unanswered attempts take 101 ms each: room for the late answer.
            Programmer programmer(host, port, {.searchLimit = 700ms});

            auto writing = [&] { return !host.statuses.empty() && host.statuses.back() == texts::Writing; };
            std::size_t writingPumps = 0;  // the last one is the end command's
            host.onPump = [&] {
                if (writing()) ++writingPumps;
                if (plan.cancelAtPump != 0 && static_cast<std::size_t>(host.pumps) == plan.cancelAtPump) {
                    programmer.Cancel();
                    cancelled = true;
                    cancelledWhileWriting = writing();
                    cancelledAtTheEndCommand = writing() && writingPumps > sent;
                }
                if (plan.change != Change::None && static_cast<std::size_t>(host.pumps) == plan.changeAtPump) {
                    // A change once the pass is over is not the run's to see.
                    changedWhileWriting = writing() && writingPumps <= sent;
                    changedBeforeWriting = !writing();
                    if (plan.change == Change::CutMidRecord) {
                        // What a compiler leaves while it rewrites its output.
                        std::filesystem::resize_file(hex, image.text.size() / 2 + 5);
                    } else {
                        dir_.Write("image.hex", replacement.text);
                        if (changedBeforeWriting) programmed = replacement.text;
                    }
                }
            };

            const auto runStart = std::chrono::steady_clock::now();
            programmer.Run(hex, setup);
            took = std::chrono::steady_clock::now() - runStart;
            outcome = programmer.LastOutcome();

            EXPECT_FALSE(programmer.IsBusy());
            EXPECT_FALSE(port.IsOpen());
            EXPECT_TRUE(host.errors.empty()) << host.errors.front();
            // One beep exactly when the end command was answered, which a
            // cancel during the end exchange does not undo.
            ended = std::find(host.statuses.begin(), host.statuses.end(), texts::Done) != host.statuses.end();
            EXPECT_EQ(host.beeps, ended ? 1 : 0);
            if (outcome == RunOutcome::Success) {
                EXPECT_EQ(host.statuses.back(), texts::Done);
            }
            target.Kill(SIGTERM);
        }
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "a descriptor leaked";
        // The longest honest run: the search limit, then every record with a
        // slow target, or one exchange's time-outs.
        EXPECT_LT(took, 20s) << "the run took too long";
        ++outcomes[NameOf(outcome)];

        // A file replaced before the writing phase is the one the run sends:
        // a fault planned for a record it does not have never comes.
        const bool recordFaultComes =
            !(changedBeforeWriting && plan.change == Change::NewImage && plan.failAtRecord > recordsSent(replacement));
        // The outcome the plan calls for. An end command answered completes
        // the run, whatever cancel came during its exchange.
        if (cancelledAtTheEndCommand && ended) {
            EXPECT_EQ(outcome, RunOutcome::Success);
        } else if (cancelled && (cancelledWhileWriting || plan.fault.searchAnswered)) {
            EXPECT_TRUE(outcome == RunOutcome::WritingCancelled || outcome == RunOutcome::SearchCancelled)
                << NameOf(outcome);
            if (cancelledWhileWriting) {
                EXPECT_EQ(outcome, RunOutcome::WritingCancelled);
            }
        } else if (!plan.fault.searchAnswered) {
            EXPECT_EQ(outcome, cancelled ? RunOutcome::SearchCancelled : RunOutcome::SearchTimedOut);
        } else if ((changedBeforeWriting && plan.change == Change::CutMidRecord) || changedWhileWriting ||
                   (!plan.fault.runCanSucceed && recordFaultComes)) {
            EXPECT_NE(outcome, RunOutcome::Success);
            EXPECT_TRUE(outcome == RunOutcome::Failed || outcome == RunOutcome::PortLost) << NameOf(outcome);
        } else {
            EXPECT_EQ(outcome, RunOutcome::Success);
        }

        if (outcome == RunOutcome::Success) {
            const std::string file = dir_.Write("programmed.hex", programmed);
            const auto differences =
                image::CompareProgrammed(image::ReadHexImage(file), image::ReadHexImage(dump), plan.eeprom);
            EXPECT_TRUE(differences.empty()) << differences.front();
        }
        if (HasFailure()) break;
    }

    std::printf("soak: %lu runs in %.1f s;", done,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    for (const auto& [outcome, count] : outcomes) std::printf(" %s %d;", outcome.c_str(), count);
    std::printf("\n");
    if (!HasFailure()) {
        EXPECT_GE(done, std::min<unsigned long>(runs, 10)) << "too few runs fitted in the time";
    }
}

}  // namespace
