// Writes what the simulated PIC holds as an Intel HEX file laid out like the
// files gpasm produces: program words at byte address 2*w, the configuration
// word at 0x400E, data EEPROM byte i at 0x4200 + 2*i.
#pragma once

#include <string>

class pic_processor;

// Writes to a temporary name and renames, so a reader never sees half a file.
bool DumpMemoryAsHex(pic_processor& cpu, const std::string& path);
