// A child process in a process group of its own, ended with its group when
// the owner goes away, and sent SIGTERM if the test process itself dies.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    // argv[0] is the program; `environment` entries ("NAME=value") are added
    // to this process's environment.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                 const std::string& output_file = "/dev/null");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status, once the child has ended within `limit`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
    bool running();
    // SIGTERM to the group, then SIGKILL if it lingers; always reaps.
    void end();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};
