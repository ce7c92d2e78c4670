// INI text without a disk: the reader's and the writer's rules applied to
// the file's content (ini_file.h describes them).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvane {

using IniValues = std::vector<std::pair<std::string, std::string>>;

// key/value of every key of the section whose value isn't empty, in text
// order, each key once (its first occurrence); empty when the section is
// missing.
IniValues SectionValues(const std::string& content, const std::string& section);

// content with the keys set in the section, in the given order, as one
// WriteString per key would leave it. Values must hold no CR or LF.
std::string WithKeys(const std::string& content, const std::string& section, const IniValues& keyValues);

// ASCII-only case-insensitive equality, as the reader compares names.
bool IniNamesEqual(const std::string& a, const std::string& b);

}  // namespace korvane
