// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the delete command on the result list, over row indexes and
// paths: which selected rows it may act on, how the confirmed entries are
// deleted, and which rows go afterwards. The window gathers the selection,
// asks the question and shows what these give.
#pragma once

#include "results/Delete.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace results {

/// The selected rows the command may act on, with their paths, and the paths
/// of the rows it refuses.
struct TDeleteSelection {
    std::vector<int> Rows;
    std::vector<std::string> Paths;
    std::vector<std::string> Refused;
};

/// Splits the selected rows (ascending, paths[i] the path of rows[i]) by the
/// path rule, each part in the order given.
TDeleteSelection CheckedSelection(const std::vector<int>& rows, std::vector<std::string> paths);

/// Whether the command asks before deleting: not when every selected row was
/// refused, as there is nothing to ask about then.
bool AsksBeforeDeleting(const TDeleteSelection& selection);

/// The folders holding the entries as they are when the question is asked:
/// what is deleted after the answer must lie in those very folders, even if
/// one on the way has been swapped for a link. Empty for an entry without
/// one.
std::vector<std::optional<TFolderId>> ParentIds(const std::vector<std::string>& paths);

/// What a deletion did: the rows of the files it deleted, the folders whose
/// walk ended, and whether a stop request ended it.
struct TDeleted {
    std::vector<int> FileRows;
    std::vector<std::string> Folders;
    bool Stopped = false;
};

/// Deletes the selected entries from the last to the first, each only in the
/// folder that held it when the question was asked (parents, from
/// ParentIds). Hooks.StopRequested is asked before each entry and stops the
/// whole command; a folder tree also stops within itself.
TDeleted DeleteSelected(const TDeleteSelection& selection,
                        const std::vector<std::optional<TFolderId>>& parents,
                        const TDeleteHooks& hooks);

/// The rows of deleted files, and of deleted folders and what lay in them,
/// in ascending order, among rowCount rows whose paths pathOf gives. Only
/// paths that are really gone count: what could not be deleted keeps its
/// row.
std::vector<int> DeletedRows(int rowCount, const std::function<std::string_view(int)>& pathOf,
                             std::vector<int> fileRows, const std::vector<std::string>& folders);

/// A run of neighbouring rows.
struct TRowRun {
    int First = 0;
    int Count = 0;
    bool operator==(const TRowRun&) const = default;
};

/// The ascending rows as runs of neighbours, the last run first: removed in
/// this order, the rows before each run keep their indexes.
std::vector<TRowRun> RowRunsFromEnd(const std::vector<int>& rows);

/// Status panel 0 after the command: a stop and any refused paths; empty
/// when there is neither.
QString DeleteEndText(bool stopped, const std::vector<std::string>& refused);

} // namespace results
