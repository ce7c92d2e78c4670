// Starting a program for a test, reading what it prints, and making sure it
// is gone when the test ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace korvane::test {

class ChildProcess {
public:
    // Starts program with args; its stdout and stderr are piped to us.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workDir = {}) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProcess() {
        Kill(SIGKILL);
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void Signal(int sig) const {
        if (pid_ > 0 && !exitStatus_) kill(pid_, sig);
    }

    // Reads stdout until it holds a whole line; empty on time-out or end.
    std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto nl = stdout_.find('\n', lineStart_);
            if (nl != std::string::npos) {
                std::string line = stdout_.substr(lineStart_, nl - lineStart_);
                lineStart_ = nl + 1;
                return line;
            }
            if (!Pump(deadline)) return {};
        }
    }

    // Waits until stdout holds text; false on time-out or end.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (stdout_.find(text) == std::string::npos)
            if (!Pump(deadline)) return false;
        return true;
    }

    // Waits until stderr holds text; false on time-out or end.
    bool WaitForError(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (stderr_.find(text) == std::string::npos)
            if (!Pump(deadline)) return false;
        return true;
    }

    // Waits for the program to end and returns its exit status (128 + signal
    // when killed); empty when it is still running at the limit.
    std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exitStatus_) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (r < 0) return std::nullopt;
            if (!Pump(deadline)) {
                if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
                usleep(2000);  // both pipes closed but not reaped yet
            }
        }
        while (Pump(std::chrono::steady_clock::now())) {
        }
        return exitStatus_;
    }

    void Kill(int sig) {
        if (pid_ <= 0 || exitStatus_) return;
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        exitStatus_ = 128 + sig;
    }

    const std::string& Stdout() const { return stdout_; }
    const std::string& Stderr() const { return stderr_; }

private:
    // Reads what is there from both pipes, waiting until the deadline for
    // something to come; false when nothing came or both pipes are closed.
    bool Pump(std::chrono::steady_clock::time_point deadline) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (out_ < 0 && err_ < 0) return false;
        const int ready = poll(fds, 2, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready <= 0) return false;
        bool got = false;
        got |= Drain(out_, fds[0].revents, stdout_);
        got |= Drain(err_, fds[1].revents, stderr_);
        return got || out_ >= 0 || err_ >= 0;
    }
    static bool Drain(int& fd, short revents, std::string& into) {
        if (fd < 0 || revents == 0) return false;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        close(fd);
        fd = -1;
        return false;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string stdout_;
    std::string stderr_;
    std::size_t lineStart_ = 0;
    std::optional<int> exitStatus_;
};

}  // namespace korvane::test
