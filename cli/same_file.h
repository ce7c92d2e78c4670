// Whether options name one file twice: the same file under two names (a
// symbolic or a hard link, another spelling of the path), or, where nothing
// is there yet, the same place.
#pragma once

#include <string>
#include <vector>

namespace korvane::cli {

struct NamedFile {
    std::string option;  // as a refusal names it: "--log", "the HEX file"
    std::string path;
};

// What stands for the file path names: equal for two names of one file.
// One per platform (same_file_posix.cpp, _win32.cpp). Opens nothing that
// could block or change (a device is known by its name).
std::string FileKeyOf(const std::string& path);

// "--log and the HEX file name the same file: ..." for the first two that
// do; empty when each names a file of its own.
std::string SameFileNamedTwice(const std::vector<NamedFile>& files);

}  // namespace korvane::cli
