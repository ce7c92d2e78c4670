// Two runs at once in one process, as korvane-cli's several ports make them:
// two targets, two different images, and each target must get exactly its
// own frames and each run report only its own events.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loader/run_texts.h"
#include "production/port_runs.h"
#include "tests/support/child_process.h"
#include "tests/support/random_pic16_image.h"
#include "tests/support/temp_dir.h"
#include "tools/image/hex_image.h"
#include "tools/intel_hex/intel_hex_writer.h"

using namespace korvane;
using namespace korvane::production;
using namespace std::chrono_literals;

namespace {

class RecordedEvents final : public PortEvents {
public:
    void Event(const PortEvent& event) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        ByPort& port = ports[event.port];
        switch (event.kind) {
            case PortEvent::Start: ++port.starts; break;
            case PortEvent::End: ++port.ends; break;
            case PortEvent::Status: port.statuses.push_back(event.text); break;
            case PortEvent::Progress: port.progress.push_back(event.percent); break;
            case PortEvent::Message: port.messages.push_back(event.text); break;
            case PortEvent::Search: break;
        }
    }
    struct ByPort {
        int starts = 0, ends = 0;
        std::vector<std::string> statuses, messages;
        std::vector<int> progress;
    };
    std::map<std::size_t, ByPort> ports;

private:
    std::mutex mutex_;
};

TEST(ConcurrentRuns, EachTargetGetsExactlyItsOwnImage) {
    test::TempDir dir;
    struct Board {
        std::string hex, dump, pty;
        std::unique_ptr<test::ChildProcess> target;
        std::size_t records = 0;
    };
    std::vector<Board> boards(2);
    for (std::size_t i = 0; i < boards.size(); ++i) {
        Board& b = boards[i];
        std::mt19937 random(static_cast<unsigned>(100 + i));
        // Different sizes, so that a mixed-up count shows too.
        const auto bytes = test::RandomPic16Bytes(random, 400 + 300 * i, 0x200, 8 + 8 * i);
        b.hex = dir.Write("image" + std::to_string(i) + ".hex", intel_hex::HexText(bytes, 16));
        b.dump = (dir.Path() / ("dump" + std::to_string(i) + ".hex")).string();
        b.target = std::make_unique<test::ChildProcess>(KORVANE_TARGET_PATH,
                                                        std::vector<std::string>{"--dump", b.dump, "--baud", "56000"});
        b.pty = b.target->ReadLine();
        ASSERT_FALSE(b.pty.empty()) << b.target->Stderr();
        const image::PicImage image = image::ReadHexImage(b.hex);
        b.records = (image.program.size() + 7) / 8 + (image.eeprom.size() + 7) / 8;
    }

    RecordedEvents events;
    std::vector<PortRunResult> results(boards.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        threads.emplace_back([&, i] {
            PortRunRequest request;
            request.file = boards[i].hex;
            request.speed = "56000";
            request.eeprom = true;
            request.searchLimit = 10s;
            results[i] = RunPort(i, PortTarget{boards[i].pty, boards[i].pty, ""}, PortLookup{}, request, events);
        });
    }
    for (auto& thread : threads) thread.join();

    for (std::size_t i = 0; i < boards.size(); ++i) {
        EXPECT_EQ(results[i].outcome, RunOutcome::Success) << i;
        EXPECT_EQ(results[i].records, boards[i].records) << i;
        const auto differences =
            image::CompareProgrammed(image::ReadHexImage(boards[i].hex), image::ReadHexImage(boards[i].dump), true);
        EXPECT_TRUE(differences.empty()) << "board " << i << ": " << differences.front();
        const RecordedEvents::ByPort& port = events.ports[i];
        EXPECT_EQ(port.starts, 1);
        EXPECT_EQ(port.ends, 1);
        EXPECT_EQ(port.statuses,
                  (std::vector<std::string>{texts::Reset, texts::Searching, texts::Writing, texts::Done}));
        EXPECT_TRUE(port.messages.empty());
        EXPECT_TRUE(std::is_sorted(port.progress.begin(), port.progress.end())) << "progress of another run";
        EXPECT_EQ(port.progress.back(), 100);
    }
    // The images differ, so a frame sent to the wrong target would show.
    EXPECT_FALSE(image::CompareProgrammed(image::ReadHexImage(boards[0].hex), image::ReadHexImage(boards[1].dump), true)
                     .empty());
}

}  // namespace
