// A program for a test to start as the user nobody when the test runs as
// root: root ignores file modes, so a test about them must not run the
// program as root.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace korvane::test {

struct Command {
    std::string program;
    std::vector<std::string> args;
};

// program with args, through setpriv as nobody when we are root.
inline Command AsNobodyWhenRoot(const std::string& setpriv, const std::string& program, std::vector<std::string> args) {
    if (::geteuid() != 0) return {program, std::move(args)};
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program});
    return {setpriv, std::move(args)};
}

}  // namespace korvane::test
