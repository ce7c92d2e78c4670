// A small INI-file reader/writer that reads and writes as the Windows profile
// functions do. Plain C++; the file calls are the platform's (settings_storage.h).
//
// Reading: section and key names are compared without regard to ASCII letter
// case; blanks (spaces, tabs) around keys and values are trimmed; a value
// enclosed in a matching pair of double or single quotes loses them; lines
// whose first non-blank character is ';' are comments; only the first
// section of a name counts, and in it the first occurrence of a key wins; a
// missing file, section or key gives the empty text. Values are bytes taken
// as they stand. LF-only and CR LF line ends are both read. A file that
// starts with a byte order mark is read as UTF-8 or UTF-16 LE, and written
// back so (ini_encoding.h).
//
// Writing: an existing key's line is replaced in place, a missing key is
// added after the last key line of its section, a missing section is added
// at the end of the file, a missing file is created. Every other line stays
// byte for byte; written lines end in CR LF. A value that the reader would
// alter (blanks at either end, or enclosed in a matching pair of quotes) is
// written inside double quotes, so that it reads back as it was; a value
// holding CR or LF can't be written (the write fails). A last line that
// lacks its line end gets only what is missing (LF after a lone CR).
//
// Only regular files are read and written; a symbolic link is followed only
// to the effective user's own regular file through links of that user
// (regular_file.h). Anything else reads as no file and fails a write at
// once. A file larger than MaxSettingsFileSize reads as unreadable (no
// values) and isn't rewritten, nor is a file written that would grow beyond.
//
// Each write replaces the file atomically, or rewrites it in place when a
// replacement couldn't keep its owner, group and permission bits
// (file_replacement.h). A file the saving user may not write
// (its mode, a read-only file system) fails the write, even though the
// directory would allow a rename. A failed write throws IniWriteError with
// "Unable to write to <path>" and leaves the old file as it was; should the
// system have removed the old file all the same, and the new one can't be
// put in its place, the message ends "; the settings are kept in <name>"
// with the name the new content has.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "settings/ini_encoding.h"
#include "settings/ini_text.h"

namespace korvane {

class SettingsRewrite;

// "Unable to write to <path>".
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of key in values (ASCII letter case ignored, first match wins),
// or the empty text.
std::string IniValue(const IniValues& values, const std::string& key);

class IniFile {
public:
    // Binds the object to the path; touches no file.
    explicit IniFile(std::string fileName);
    virtual ~IniFile() = default;

    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    // key/value of every key of the section whose value isn't empty, in file
    // order, each key once (its first occurrence). An unreadable or missing
    // file or a missing section gives an empty list.
    IniValues ReadSectionValues(const std::string& section) const;
    // The same, and the file's encoding (Bytes when there is no file).
    IniValues ReadSectionValues(const std::string& section, IniEncoding& encoding) const;

    // A regular file that may be read and written is at the path (itself, or
    // behind symbolic links that may be followed).
    bool Exists() const;

    // The value of one key, or defaultValue when the key is missing or empty.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue = {}) const;

    // Sets one key; one atomic replacement of the file.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Sets several keys of one section in the given order, as consecutive
    // WriteString calls would, but in one atomic replacement of the file:
    // afterwards the file holds all of them or, after a failure, none.
    void WriteStrings(const std::string& section, const IniValues& keyValues);
    // The same with the values made for the encoding of the file as the
    // save finds it (Bytes for a new file).
    void WriteStrings(const std::string& section, const std::function<IniValues(IniEncoding)>& keyValuesFor);

protected:
    // Seams for tests. Return false to make the write fail there (the
    // temporary file is then removed).
    // The new content is written and flushed; tempPath is the temporary
    // file's name, or empty while it is unnamed.
    virtual bool AfterWrite(const std::string& tempPath);
    // The new file, named tempPath, is about to be renamed over the file.
    virtual bool BeforeReplace(const std::string& tempPath);
    // Whether unnamed temporary files are used where the system has them.
    virtual bool UseUnnamedTemporaries() const;

private:
    // Makes newContent the file through an atomic replacement. False when
    // the file is still as it was.
    bool Replace(SettingsRewrite& file, const std::string& newContent);

    std::string fileName_;
};

}  // namespace korvane
