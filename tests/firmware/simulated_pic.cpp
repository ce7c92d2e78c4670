#include "tests/firmware/simulated_pic.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

bool WaitUntilExists(const std::string& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The gpsim the PIC runs in: the one KORVANE_GPSIM names ("gpsim" for the
// one on the PATH), else the build's patched gpsim (scripts/build-gpsim.sh)
// when it is there, else gpsim on the PATH.
std::string GpsimProgram() {
    if (const char* chosen = std::getenv("KORVANE_GPSIM"); chosen && *chosen) return chosen;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(KORVANE_PATCHED_GPSIM, ignored)) return KORVANE_PATCHED_GPSIM;
    return "gpsim";
}

}  // namespace

bool RunsPatchedGpsim() {
    std::error_code ignored;
    return GpsimProgram() == KORVANE_PATCHED_GPSIM && std::filesystem::is_regular_file(KORVANE_PATCHED_GPSIM, ignored);
}

SimulatedPic::SimulatedPic(const SimulatedPicOptions& options) {
    char pattern[] = "/tmp/korvane-sim-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a directory for the simulation");
    dir_ = pattern;
    std::vector<std::string> argv{KORVANE_SIM_RUNNER,
                                  "--dir",
                                  dir_,
                                  "--firmware",
                                  options.firmwareHex,
                                  "--module",
                                  KORVANE_GPSIM_MODULE,
                                  "--processor",
                                  options.processor,
                                  "--xtal",
                                  std::to_string(options.xtal),
                                  "--limit",
                                  "90"};
    if (!options.pins.empty()) {
        argv.push_back("--pins");
        argv.push_back(options.pins);
    }
    if (options.internalClock) {
        argv.push_back("--clock");
        argv.push_back("internal");
    }
    if (!options.rowErase.empty()) {
        argv.push_back("--row-erase");
        argv.push_back(options.rowErase);
    }
    if (options.logFlashWrites) {
        argv.push_back("--log-flash-writes");
        argv.push_back(FlashWriteLog());
    }
    korvane::test::ChildOptions child;
    child.outputFile = dir_ + "/runner.log";
    child.ownProcessGroup = true;  // gpsim ends with its runner
    child.environment.push_back("KORVANE_GPSIM=" + GpsimProgram());
    runner_ = std::make_unique<korvane::test::ChildProcess>(
        argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), child);
    // gpsim loads its GUI libraries even headless: allow a slow start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!WaitUntilExists(Port(), std::chrono::milliseconds(50))) {
        if (const auto status = runner_->Wait(std::chrono::milliseconds(0))) {
            const std::string log = FileText(dir_ + "/gpsim.log");
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
            throw SimulationDidNotStart(
                "the simulation ended before it came up (status " + std::to_string(*status) + "): " + log, *status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            runner_->End();
            throw std::runtime_error("the simulation did not come up; see " + dir_ + "/gpsim.log");
        }
    }
}

SimulatedPic::~SimulatedPic() {
    Stop();
    std::error_code ignored;
    if (!std::getenv("KORVANE_KEEP_SIMULATION")) std::filesystem::remove_all(dir_, ignored);
}

void SimulatedPic::Stop() {
    if (!runner_->Running()) return;
    try {
        Command("stop");
    } catch (const std::exception&) {}
    if (!runner_->Wait(std::chrono::seconds(5))) runner_->End();
}

void SimulatedPic::Command(const std::string& line) {
    // Non-blocking: a simulation that has gone away must not hang the test.
    const int pipe = open((dir_ + "/control").c_str(), O_WRONLY | O_NONBLOCK);
    if (pipe < 0) throw std::runtime_error("the simulation's control pipe has no reader");
    const std::string text = line + "\n";
    const bool ok = write(pipe, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(pipe);
    if (!ok) throw std::runtime_error("cannot send \"" + line + "\" to the simulation");
}

void SimulatedPic::ResetPulse(std::chrono::milliseconds length) {
    Command("rts 1");
    std::this_thread::sleep_for(length);
    Command("rts 0");
}

WordImage SimulatedPic::Dump() {
    const std::string path = dir_ + "/dump-" + std::to_string(++dumps_) + ".hex";
    Command("dump " + path);
    if (!WaitUntilExists(path, std::chrono::seconds(10))) throw std::runtime_error("no memory dump came");
    return ReadWordImage(path);
}

std::string SimulatedPic::Events() const { return FileText(dir_ + "/events"); }

bool Greets(const SimulatedPic& pic, unsigned baud, const Bytes& expected) {
    SerialLine line(pic.Port(), baud);
    Bytes seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto byte : line.Receive(1, std::chrono::milliseconds(50))) seen.push_back(byte);
        if (std::search(seen.begin(), seen.end(), expected.begin(), expected.end()) != seen.end()) return true;
    }
    return false;
}

std::vector<std::string> LineCommands(const std::string& events) {
    std::vector<std::string> commands;
    std::istringstream in(events);
    std::string ms, word, rest;
    while (in >> ms >> word && std::getline(in, rest)) {
        if (word == "control" && (rest == " dtr 1" || rest == " dtr 0" || rest == " rts 1" || rest == " rts 0"))
            commands.push_back(rest.substr(1));
    }
    return commands;
}

std::vector<std::uint64_t> ResetReleases(const std::string& events) {
    std::vector<std::uint64_t> cycles;
    std::istringstream in(events);
    std::string line;
    const std::string released = " mclr high at cycle ";
    while (std::getline(in, line)) {
        const auto at = line.find(released);
        if (at != std::string::npos) cycles.push_back(std::stoull(line.substr(at + released.size())));
    }
    return cycles;
}
