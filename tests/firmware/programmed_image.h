// What the simulated PIC must hold after a HEX file went through the
// bootloader: the file's program words (its words 0-3 moved to the user
// vector), the bootloader's own words and configuration word untouched, and
// the file's EEPROM bytes or an erased EEPROM.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "chips/memory_map.h"
#include "tests/firmware/chips.h"
#include "tools/intel_hex/pic16_words.h"

using korvane::intel_hex::ReadWordImage;
using korvane::intel_hex::WordImage;

std::uint16_t WordAt(const WordImage& image, std::uint32_t address, std::uint16_t blank = 0x3FFF);

// Without a chip: the 16F877A.
::testing::AssertionResult BootloaderIntact(const WordImage& dump, const WordImage& bootloader,
                                            const Chip& chip = ChipNamed("16F877A"));
::testing::AssertionResult HoldsProgram(const WordImage& dump, const WordImage& program, bool eepromWritten,
                                        const Chip& chip = ChipNamed("16F877A"));
