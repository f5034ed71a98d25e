// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting files and folder trees from the disk, and the file-state test.
// Everything works relative to open folder descriptors (platform/Delete.h)
// and never follows a symbolic link: a link is removed as a link, and a
// folder swapped for a link while the deletion runs cannot lead it out of the
// selected tree.
#pragma once

#include "platform/Delete.h"
#include "platform/FileState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace results {

// The file-state test lives in platform/, where the command-line companion
// reaches it without Qt Gui.
using platform::AddBackslash;
using platform::GetFileState;

/// The identity of a folder on the disk.
using platform::TFolderId;

/// The identity of the folder that holds Path, links followed; empty when
/// there is none. Taken when a deletion is confirmed and handed to it, it
/// keeps the deletion in the folder the user saw, even when a folder on the
/// way is swapped for a link meanwhile.
std::optional<TFolderId> ParentFolderId(const std::string& Path);

/// Deletes one entry that is not a folder; a link is removed as a link. With
/// Parent, nothing happens unless the folder holding Path is still that one.
/// Nothing happens to a path that is not plain and absolute either.
bool DeleteFileEntry(const std::string& Path, const TFolderId* Parent = nullptr);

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
/// processing messages for every entry. A stop request takes effect between
/// two entries at any depth, and what was not reached by then stays. Returns
/// ERROR_NO_MORE_FILES when the folder's listing ran to its end, 0 when a
/// stop request ended the walk, and otherwise an error code (the folder could
/// not be listed, the walk never started, or Folder is not a plain absolute
/// path). A folder path that is itself a link is removed as a link. With
/// Parent, nothing happens (ENOENT) unless the folder holding Folder is still
/// that one.
int DeleteFolderTree(const std::string& Folder, const TDeleteHooks& Hooks,
                     const TFolderId* Parent = nullptr);

/// The text of the delete confirmation for the selected paths, in list order:
/// up to ten paths, or the first eleven and a count of the others, then an
/// empty line and the number of paths; every line ends in one "\n". When
/// Refused selected rows are left alone, a last line says how many.
std::string DeleteConfirmationText(const std::vector<std::string>& Paths, std::size_t Refused = 0);

} // namespace results
