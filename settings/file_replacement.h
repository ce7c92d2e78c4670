// Replacing a file's content so that it is never seen half written, keeps
// its owner, group and permission bits, and leaves no temporary file behind.
//
// The new content goes to an unnamed temporary file (O_TMPFILE) in the same
// directory, which is flushed and only then linked in: as the file itself
// when there was none, else under a temporary name that is at once renamed
// over the old file. Where unnamed files aren't available, the temporary
// file is named from the start. Either way a temporary name has the form
// "<name>.tmp<pid>-<n>"; one whose writer has died (killed between creating
// and renaming it) is removed by the next save in that directory.
//
// When the new file can't take the old one's owner, group or permission bits
// (a file of another user that the saving user may write; a file system
// that can't set them), renaming would change them, so the old file is rewritten
// in place instead; should that write fail, the old bytes are put back.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "settings/settings_storage.h"

namespace korvane {

// The file being replaced, open for reading and writing.
struct OldFile {
    int fd = -1;
    struct stat info {};
    std::string_view content;
};

// Makes content the file at path (its directory must exist). old is the file
// there now, or null when there is none. False when it can't; the file is
// then as it was.
bool ReplaceFileContent(const std::string& path, const OldFile* old, std::string_view content,
                        const ReplaceOptions& options);

std::string TemporaryName(const std::string& name, pid_t pid, unsigned serial);

// Removes, from the directory dirFd, the effective user's temporary files of
// name whose writing process no longer exists.
void RemoveStaleTemporaries(int dirFd, const std::string& name);

}  // namespace korvane
