// What the settings tests share: a real temporary working directory per
// test and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/file_bytes.h"

namespace korvane::test {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// Replaces every "@" in text by dir (the working directory with its slash).
inline std::string At(std::string text, const std::string& dir) {
    for (auto pos = text.find('@'); pos != std::string::npos; pos = text.find('@', pos + dir.size())) {
        text.replace(pos, 1, dir);
    }
    return text;
}

// The names in a directory, sorted.
inline std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// root_: a fresh directory under TMPDIR (or /tmp); dir_: the working directory
// under test inside it, workDir_ the same with a trailing slash; iniPath_:
// the settings file there.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ + "/work";
        std::filesystem::create_directory(dir_);
        workDir_ = dir_ + "/";
        iniPath_ = workDir_ + "korvane.ini";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::string root_, dir_, workDir_, iniPath_;
};

}  // namespace korvane::test
