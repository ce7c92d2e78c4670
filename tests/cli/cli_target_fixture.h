// What the tests of korvane-cli against korvane-target share: the two
// programs as the build made them, and a fixture that starts the target on a
// pseudo-terminal, runs the CLI to its end and reads the target's log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace korvane::test {

// Both paths come with korvane_cli_target_fixture (tests/cli/CMakeLists.txt).
inline const std::string Cli = KORVANE_CLI_PATH;
inline const std::string Target = KORVANE_TARGET_PATH;

class CliTargetTest : public ::testing::Test {
protected:
    // Starts the virtual target; returns the path of its pseudo-terminal.
    std::string StartTarget(std::vector<std::string> args);
    // Waits for korvane-cli to end; its exit status (-1 when it did not end).
    int Run(ChildProcess& cli);
    // The target's log once it has ended.
    std::string TargetLog();

    TempDir dir_;
    std::unique_ptr<ChildProcess> target_;
};

}  // namespace korvane::test
