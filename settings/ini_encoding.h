// How korvane.ini's text is stored in the file. A file that starts with
// the UTF-8 byte order mark (EF BB BF) is UTF-8, one that starts with FF FE
// is UTF-16 LE (Notepad's "UTF-8 with BOM" and "Unicode", and what the
// Windows profile functions read so); any other file is its bytes as they
// stand. The INI rules (ini_text.h) work on the text after the mark, as
// UTF-8 for a UTF-16 file, and a save writes it back in the file's own
// encoding, behind the same mark.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

enum class IniEncoding {
    Bytes,    // no mark: the bytes as they stand
    Utf8,     // UTF-8 after EF BB BF
    Utf16Le,  // UTF-16 LE after FF FE
};

// The encoding content's mark gives, and the text after the mark. A UTF-16
// file's text is converted to UTF-8, where a lone surrogate takes the
// three-byte form of its code, so that it is written back as it was. False
// when content can't be UTF-16 (an odd number of bytes after FF FE).
bool DecodeIniFile(std::string_view content, IniEncoding& encoding, std::string& text);

// The file's bytes for text in encoding, mark first. False when a UTF-16
// file can't hold text: bytes that aren't UTF-8 (nor the three-byte form
// of a lone surrogate that the decoder gives).
bool EncodeIniFile(std::string_view text, IniEncoding encoding, std::string& content);

}  // namespace korvane
