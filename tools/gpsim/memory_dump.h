// Writes what the simulated PIC holds as an Intel HEX file laid out like the
// files gpasm produces for the classic map (chips/memory_map.h): program
// words at byte address 2*w, the first configuration word, and data EEPROM
// byte i as the low byte of the EEPROM's word i.
#pragma once

#include <string>

class pic_processor;

// Writes to a temporary name and renames, so a reader never sees half a file.
// `enhanced`: the enhanced mid-range map (configuration words at 0x8007,
// EEPROM from word 0xF000) instead of the classic one.
bool DumpMemoryAsHex(pic_processor& cpu, const std::string& path, bool enhanced = false);
