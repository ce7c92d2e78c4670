// A PIC16 HEX file's data as words: word w from byte addresses 2w (low
// byte) and 2w + 1 (high byte), for tools and tests that compare images.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/intel_hex/intel_hex_reader.h"

namespace korvane::intel_hex {

using WordImage = std::map<std::uint32_t, std::uint16_t>;  // word address -> word

// A word given only one of its bytes has 0 in the other.
WordImage WordsOf(const ByteMap& bytes);

// Reads a HEX file into words; throws std::runtime_error naming the file and
// the line at fault.
WordImage ReadWordImage(const std::string& path);

}  // namespace korvane::intel_hex
