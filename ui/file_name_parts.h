// The parts of Setup.File the window shows and gives the file dialog. On
// Windows a path splits at a backslash or a drive colon, elsewhere at "/".
#pragma once

#include <string>

namespace korvane {

// The text after the last separator; all of it when it has none; empty when
// it ends with one.
std::string NamePart(const std::string& path);

// Where the file dialog opens: the text up to and including the last
// separator, less a trailing backslash or slash that is neither the first
// character nor right after a drive colon. A file in a root directory thus
// gives the root, a file elsewhere its directory without a trailing
// separator, a bare name the empty text (the dialog's own default).
std::string InitialDirectory(const std::string& path);

}  // namespace korvane
