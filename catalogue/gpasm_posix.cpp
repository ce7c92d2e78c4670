#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "catalogue/gpasm.h"

extern char** environ;

namespace korvane::catalogue {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string AssembledHexPath(const Entry& entry, const std::string& workFolder) {
    return workFolder + "/" + FileNameOf(entry);
}

Assembly AssembleBootloader(const std::string& gpasm, const std::string& firmwareFolder, const std::string& source,
                            const Entry& entry, const std::string& workFolder) {
    const std::string hex = AssembledHexPath(entry, workFolder);
    const std::string log = hex.substr(0, hex.size() - 4) + ".log";
    ::unlink(hex.c_str());
    const std::vector<std::string> args{
        gpasm,
        "-q",
        "-n",
        "-p",
        entry.chip->ProcessorName(),
        "-I",
        FolderOf(source),
        "-I",
        firmwareFolder,
        "-D",
        (entry.internalOscillator ? "INTOSC=" : "XTAL=") + std::to_string(entry.crystalHz),
        "-D",
        "BAUD=" + std::to_string(entry.rate),
        "-D",
        "SUPPLY_MV=" + std::to_string(SupplyMillivolts(entry.supply)),
        "-o",
        hex,
        source};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    Assembly assembly;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, gpasm.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        assembly.messages = "cannot run " + gpasm + ": " + std::strerror(spawned);
        return assembly;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    assembly.messages = ReadText(log);
    ::unlink(log.c_str());
    assembly.assembled = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::access(hex.c_str(), F_OK) == 0;
    return assembly;
}

}  // namespace korvane::catalogue
