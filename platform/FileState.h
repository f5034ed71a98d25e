// The file-state test that deletion, opening a saved search and the
// command-line companion's check share, on Qt Core alone.
#pragma once

#include <string>

namespace platform {

/// The state of a path: -1 unusable (missing, unreadable), 1 a file that can
/// be opened for reading, 2 an existing folder (a link to a folder counts as
/// a folder). Only regular files are opened, so a FIFO never blocks it;
/// other special files that exist count as files.
int GetFileState(const std::string& Path);

/// The path with "/" appended, unless it is empty or already ends with "/".
std::string AddBackslash(const std::string& Path);

} // namespace platform
