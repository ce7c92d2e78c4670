// What the simulated PIC must hold after a HEX file went through the
// bootloader: the file's program words (its words 0-3 moved to the user
// vector), the bootloader's own words and configuration word untouched, and
// the file's EEPROM bytes or an erased EEPROM.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "hexfile/pic16_memory.h"
#include "tools/intel_hex/pic16_words.h"

using korvane::intel_hex::ReadWordImage;
using korvane::intel_hex::WordImage;

constexpr std::uint32_t BootloaderStart = 0x1E00;
constexpr std::uint32_t UserVector = 0x1E08;  // the user's words 0-3 live here

std::uint16_t WordAt(const WordImage& image, std::uint32_t address, std::uint16_t blank = 0x3FFF);

::testing::AssertionResult BootloaderIntact(const WordImage& dump, const WordImage& bootloader);
::testing::AssertionResult HoldsProgram(const WordImage& dump, const WordImage& program, bool eepromWritten);
