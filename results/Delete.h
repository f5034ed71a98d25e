// Deleting files and folder trees from the disk, and the file-state test.
// Everything works relative to open folder descriptors and never follows a
// symbolic link: a link is removed as a link, and a folder swapped for a link
// while the deletion runs cannot lead it out of the selected tree.
#pragma once

#include "platform/FileState.h"

#include <functional>
#include <string>
#include <vector>

namespace results {

// The file-state test lives in platform/, where the command-line companion
// reaches it without Qt Gui.
using platform::AddBackslash;
using platform::GetFileState;

/// Deletes one entry that is not a folder; a link is removed as a link.
bool DeleteFileEntry(const std::string& Path);

/// What a folder deletion needs from the window.
struct TDeleteHooks {
    std::function<void()> ProcessMessages;        ///< let the window process events
    std::function<bool()> StopRequested;          ///< Closing set or RunState 2
    std::function<void(const std::string&)> Show; ///< the path being deleted
};

/// The listing of the folder was walked to its end.
inline constexpr int ERROR_NO_MORE_FILES = 18;
/// A stop request was already pending: nothing was deleted.
inline constexpr int DeleteNotStarted = -1;

/// Deletes a folder with everything in it, showing each path as it goes and
/// processing messages for every entry. Returns ERROR_NO_MORE_FILES when the
/// folder's listing ran to its end, 0 when a stop request ended the walk, and
/// otherwise an error code (the folder could not be listed, or the walk never
/// started). A folder path that is itself a link is removed as a link.
int DeleteFolderTree(const std::string& Folder, const TDeleteHooks& Hooks);

/// The text of the delete confirmation for the selected paths, in list order.
std::string DeleteConfirmationText(const std::vector<std::string>& Paths);

} // namespace results
