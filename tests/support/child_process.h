// Starting a program for a test, reading what it prints, and making sure it
// is gone when the test ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace korvane::test {

struct ChildOptions {
    std::string workDir;                   // empty: ours
    std::vector<std::string> environment;  // "NAME=value" entries added to ours (replacing the same name)
    // Where stdout and stderr go; empty: to pipes that the test reads.
    std::string outputFile;
    // The child leads a process group of its own, so that ending it ends
    // whatever it started too; it gets SIGTERM should the test process die.
    bool ownProcessGroup = false;
};

class ChildProcess {
public:
    // Starts program (a path, not looked up in PATH) with args; stdin is
    // /dev/null.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir = {})
        : ChildProcess(program, args, ChildOptions{workDir, {}, {}, false}) {}

    ChildProcess(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options)
        : ownGroup_(options.ownProcessGroup) {
        int out[2] = {-1, -1}, err[2] = {-1, -1};
        const bool piped = options.outputFile.empty();
        if (piped && (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)) return;
        // Everything the child needs is made before the fork: after it, only
        // calls that are safe in a copy of a threaded process are made.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** entry = environ; *entry; ++entry)
            if (!Replaced(*entry, options.environment)) envp.push_back(*entry);
        for (const auto& entry : options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            if (ownGroup_) {
                setpgid(0, 0);
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != parent) _exit(127);
            }
            if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
            const int input = open("/dev/null", O_RDONLY);
            if (input >= 0) dup2(input, STDIN_FILENO);
            if (piped) {
                dup2(out[1], STDOUT_FILENO);
                dup2(err[1], STDERR_FILENO);
            } else {
                const int file = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (file >= 0) {
                    dup2(file, STDOUT_FILENO);
                    dup2(file, STDERR_FILENO);
                }
            }
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (pid_ > 0 && ownGroup_) setpgid(pid_, pid_);  // whichever of us comes first
        if (piped) {
            close(out[1]);
            close(err[1]);
            out_ = out[0];
            err_ = err[0];
        }
    }
    ~ChildProcess() {
        if (ownGroup_)
            End();
        else
            Kill(SIGKILL);
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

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
        if (pid_ <= 0) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exitStatus_) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (r < 0 && errno != EINTR) return std::nullopt;
            if (!Pump(deadline)) {
                if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
                usleep(2000);  // no pipes, or both closed but the child not reaped yet
            }
        }
        while (Pump(std::chrono::steady_clock::now())) {}
        return exitStatus_;
    }

    bool Running() { return Started() && !Wait(std::chrono::milliseconds(0)); }

    // Sends sig and reaps the child, however long that takes.
    void Kill(int sig) {
        if (pid_ <= 0 || exitStatus_) return;
        kill(ownGroup_ ? -pid_ : pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        exitStatus_ = 128 + sig;
    }

    // SIGTERM, then SIGKILL if it lingers; always reaps.
    void End() {
        if (pid_ <= 0 || exitStatus_) return;
        kill(ownGroup_ ? -pid_ : pid_, SIGTERM);
        if (Wait(std::chrono::seconds(3))) return;
        Kill(SIGKILL);
    }

    const std::string& Stdout() const { return stdout_; }
    const std::string& Stderr() const { return stderr_; }

private:
    static bool Replaced(const char* entry, const std::vector<std::string>& additions) {
        for (const auto& addition : additions) {
            const auto equals = addition.find('=');
            if (equals != std::string::npos && std::strncmp(entry, addition.c_str(), equals + 1) == 0) return true;
        }
        return false;
    }

    // Reads what is there from both pipes, waiting until the deadline for
    // something to come; false when nothing came or both pipes are closed.
    bool Pump(std::chrono::steady_clock::time_point deadline) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
    bool ownGroup_ = false;
    int out_ = -1;
    int err_ = -1;
    std::string stdout_;
    std::string stderr_;
    std::size_t lineStart_ = 0;
    std::optional<int> exitStatus_;
};

}  // namespace korvane::test
