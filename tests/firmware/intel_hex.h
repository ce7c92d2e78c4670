// PIC14 memory images read from Intel HEX files as gpasm writes them (and as
// the simulation dumps them): word w at byte address 2*w, low byte first.
#pragma once

#include <cstdint>
#include <map>
#include <string>

using WordImage = std::map<std::uint32_t, std::uint16_t>;  // word address -> word

WordImage read_intel_hex(const std::string& path);

constexpr std::uint32_t kConfigWordAddress = 0x2007;
constexpr std::uint32_t kEepromWordAddress = 0x2100;
