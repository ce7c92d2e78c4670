#include "cli/same_file.h"

namespace korvane::cli {

std::string SameFileNamedTwice(const std::vector<NamedFile>& files) {
    std::vector<std::string> keys;
    for (const NamedFile& file : files) keys.push_back(FileKeyOf(file.path));
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if (keys[i] == keys[j])
                return files[i].option + " and " + files[j].option + " name the same file (" + files[j].path +
                       "): each needs a file of its own";
        }
    }
    return {};
}

}  // namespace korvane::cli
