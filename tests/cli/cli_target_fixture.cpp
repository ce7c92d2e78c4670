#include "tests/cli/cli_target_fixture.h"

#include <chrono>
#include <csignal>

namespace korvane::test {

using namespace std::chrono_literals;

std::string CliTargetTest::StartTarget(std::vector<std::string> args) {
    target_ = std::make_unique<ChildProcess>(Target, args);
    const std::string pty = target_->ReadLine();
    EXPECT_FALSE(pty.empty()) << target_->Stderr();
    return pty;
}

int CliTargetTest::Run(ChildProcess& cli) {
    const auto status = cli.Wait(60s);
    EXPECT_TRUE(status.has_value()) << "korvane-cli did not end";
    return status.value_or(-1);
}

std::string CliTargetTest::TargetLog() {
    target_->Kill(SIGTERM);
    EXPECT_TRUE(target_->Wait(10s).has_value());
    return target_->Stderr();
}

}  // namespace korvane::test
