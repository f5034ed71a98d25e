// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the delete command over row indexes and paths.
#include "results/DeleteCommand.h"

#include "platform/FileSystem.h"
#include "results/PathRule.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace results {
namespace {

/// Whether nothing is left at path, not even a link.
bool Gone(std::string_view path) {
    return !platform::GetEntryState(std::string(path));
}

} // namespace

// Rows and Paths grow together, so Paths[k] stays the path of Rows[k]; DeleteSelected relies on
// this when it reports the row of a deleted file. If the inputs differ in length, the surplus of
// the longer one is ignored.
TDeleteSelection CheckedSelection(const std::vector<int>& rows, std::vector<std::string> paths) {
    TDeleteSelection s;
    for (std::size_t i = 0; i < rows.size() && i < paths.size(); ++i) {
        if (!IsPlainAbsolutePath(paths[i])) {
            s.Refused.push_back(std::move(paths[i]));
            continue;
        }
        s.Rows.push_back(rows[i]);
        s.Paths.push_back(std::move(paths[i]));
    }
    return s;
}

// Also true for an empty selection, where both lists are empty; only a selection made up entirely
// of refused rows gives false.
bool AsksBeforeDeleting(const TDeleteSelection& selection) {
    return !selection.Paths.empty() || selection.Refused.empty();
}

std::vector<std::optional<TFolderId>> ParentIds(const std::vector<std::string>& paths) {
    std::vector<std::optional<TFolderId>> parents;
    parents.reserve(paths.size());
    std::string_view lastParent;
    for (const std::string& path : paths) {
        std::string_view parent = path;
        // Trailing slashes go first, else the parent of "/d/sub/" would come out as "/d/sub/" and
        // not "/d/". The size check keeps "/" itself.
        while (parent.size() > 1 && parent.back() == '/')
            parent.remove_suffix(1);
        // "/d/a.txt" gives "/d/". Without a slash, npos + 1 wraps to 0 and the parent is empty.
        parent = parent.substr(0, parent.rfind('/') + 1);
        // Rows of one folder come together: it is looked up once.
        const std::optional<TFolderId> id =
            parents.empty() || parent != lastParent ? ParentFolderId(path) : parents.back();
        parents.push_back(id);
        lastParent = parent;
    }
    return parents;
}

TDeleted DeleteSelected(const TDeleteSelection& selection,
                        const std::vector<std::optional<TFolderId>>& parents,
                        const TDeleteHooks& hooks) {
    TDeleted deleted;
    const std::size_t count = std::min(selection.Paths.size(), parents.size());
    // i is one more than the index it stands for, so the unsigned counter can reach the first
    // entry without wrapping.
    for (std::size_t i = count; i > 0; --i) {
        // A stop request stops the whole command, further files too.
        if (hooks.StopRequested && hooks.StopRequested()) {
            deleted.Stopped = true;
            break;
        }
        const std::string& path = selection.Paths[i - 1];
        const std::optional<TFolderId>& parent = parents[i - 1];
        if (!parent)
            continue;
        switch (GetFileState(path)) {
        case 1:
            if (DeleteFileEntry(path, &*parent))
                deleted.FileRows.push_back(selection.Rows[i - 1]);
            break;
        case 2: {
            const int result = DeleteFolderTree(path, hooks, &*parent);
            // A walk ended by a stop may have removed part of the tree, so its folder is reported
            // too; DeletedRows then checks each of its rows on the disk.
            if (result == 0 || result == ERROR_NO_MORE_FILES)
                deleted.Folders.push_back(path);
            deleted.Stopped = deleted.Stopped || result == 0;
            break;
        }
        default:
            break;
        }
    }
    return deleted;
}

std::vector<int> DeletedRows(int rowCount, const std::function<std::string_view(int)>& pathOf,
                             std::vector<int> fileRows, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string prefix = AddBackslash(folder);
        for (int row = 0; row < rowCount; ++row) {
            const std::string_view path = pathOf(row);
            // The path comparison comes first, so the disk is asked only about rows that belong to
            // the folder.
            if ((path == folder || path.starts_with(prefix)) && Gone(path))
                fileRows.push_back(row);
        }
    }
    std::sort(fileRows.begin(), fileRows.end());
    // A row can be in fileRows already or match two nested folders. RowRunsFromEnd needs each row
    // once, as a repeated one would start a run of its own.
    fileRows.erase(std::unique(fileRows.begin(), fileRows.end()), fileRows.end());
    return fileRows;
}

std::vector<TRowRun> RowRunsFromEnd(const std::vector<int>& rows) {
    std::vector<TRowRun> runs;
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t begin = end - 1;
        // Rows 2, 3, 4, 7 give the run {7, 1} first and then {2, 3}.
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        runs.push_back({rows[begin], rows[end - 1] - rows[begin] + 1});
        end = begin;
    }
    return runs;
}

QString DeleteEndText(bool stopped, const std::vector<std::string>& refused) {
    QStringList parts;
    if (stopped)
        parts << QStringLiteral("Löschen abgebrochen");
    if (!refused.empty())
        parts << RefusedPathsText(refused);
    return parts.join(QStringLiteral("; "));
}

} // namespace results
