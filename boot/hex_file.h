// The HEX file read as text lines, streamed from disk so that a file of any
// size costs only a small buffer.
//
// A line ends at CR, at LF, or at a CR LF or LF CR pair; two line ends in a
// row enclose an empty line. The byte 26 ends the file. A last line without
// a line end is a line; a file ending right after a line end has no further
// empty line. Lines have no length limit.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvane {

class HexFile {
public:
    explicit HexFile(std::string path);  // binds the path; no file access yet
    ~HexFile();
    HexFile(const HexFile&) = delete;
    HexFile& operator=(const HexFile&) = delete;

    // Each of these throws FileError when the operating system refuses.
    void Reset();  // (re)open for reading at the start
    bool Eof();
    void ReadLine(std::string& line);
    void Close();

    bool IsOpen() const { return file_ != nullptr; }

private:
    int Peek();  // next byte, or -1 at the end of the data
    void Fill();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

}  // namespace korvane
