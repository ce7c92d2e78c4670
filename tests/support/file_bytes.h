// Files and streams read whole, as bytes, for tests that check what was
// written.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvane::test {

// Empty when the file can't be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything the stream holds from its start (a std::tmpfile written to).
inline std::string StreamBytes(std::FILE* file) {
    std::rewind(file);
    std::string bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
}

}  // namespace korvane::test
