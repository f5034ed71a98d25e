// This file provides TForm1's delete command: the selected files and folder
// trees go from the disk after one confirmation, and so do their rows.
#include "app/Unit1.h"

#include "app/Pump.h"
#include "app/StatusBar.h"
#include "results/Delete.h"
#include "results/PathRule.h"
#include "results/ResultModel.h"

#include <QPushButton>
#include <QStringList>
#include <QTreeView>
#include <algorithm>
#include <optional>
#include <string_view>
#include <sys/stat.h>

using namespace Unit1;

namespace {

bool Gone(std::string_view path) {
    struct stat st {};
    return ::lstat(std::string(path).c_str(), &st) != 0;
}

bool StopRequested() {
    return Closing || RunState == 2;
}

/// The selected rows, in list order.
std::vector<int> SelectedRows(const QTreeView* view) {
    std::vector<int> rows;
    const QItemSelectionModel* selection = view->selectionModel();
    if (!selection)
        return rows;
    for (const QItemSelectionRange& range : selection->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

/// The selected rows the command may act on, with their paths, and the paths
/// of the rows it refuses.
struct TSelection {
    std::vector<int> Rows;
    std::vector<std::string> Paths;
    std::vector<std::string> Refused;
};

TSelection CheckedSelection(const QTreeView* view, const TResultModel& model) {
    TSelection s;
    for (int row : SelectedRows(view)) {
        std::string path(model.Caption(row));
        if (!results::IsPlainAbsolutePath(path)) {
            s.Refused.push_back(std::move(path));
            continue;
        }
        s.Rows.push_back(row);
        s.Paths.push_back(std::move(path));
    }
    return s;
}

/// The folders holding the entries as they are when the question is asked:
/// what is deleted after the answer must lie in those very folders, even if
/// one on the way has been swapped for a link.
std::vector<std::optional<results::TFolderId>> ParentIds(const std::vector<std::string>& paths) {
    std::vector<std::optional<results::TFolderId>> parents;
    parents.reserve(paths.size());
    std::string_view lastParent;
    for (const std::string& path : paths) {
        std::string_view parent = path;
        while (parent.size() > 1 && parent.back() == '/')
            parent.remove_suffix(1);
        parent = parent.substr(0, parent.rfind('/') + 1);
        const std::optional<results::TFolderId> id = parents.empty() || parent != lastParent
                                                         ? results::ParentFolderId(path)
                                                         : parents.back();
        parents.push_back(id);
        lastParent = parent;
    }
    return parents;
}

/// What a deletion did: the rows of the files it deleted, the folders whose
/// walk ended, and whether a stop request ended it.
struct TDeleted {
    std::vector<int> FileRows;
    std::vector<std::string> Folders;
    bool Stopped = false;
};

/// Deletes the selected entries from the last to the first, each only in the
/// folder that held it when the question was asked.
TDeleted DeleteSelected(const TSelection& selection,
                        const std::vector<std::optional<results::TFolderId>>& parents,
                        const results::TDeleteHooks& hooks) {
    TDeleted deleted;
    for (std::size_t i = selection.Paths.size(); i > 0; --i) {
        // A stop request stops the whole command, further files too.
        if (StopRequested()) {
            deleted.Stopped = true;
            break;
        }
        const std::string& path = selection.Paths[i - 1];
        const std::optional<results::TFolderId>& parent = parents[i - 1];
        if (!parent)
            continue;
        switch (results::GetFileState(path)) {
        case 1:
            if (results::DeleteFileEntry(path, &*parent))
                deleted.FileRows.push_back(selection.Rows[i - 1]);
            break;
        case 2: {
            const int result = results::DeleteFolderTree(path, hooks, &*parent);
            if (result == 0 || result == results::ERROR_NO_MORE_FILES)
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

/// Removes the rows at the given ascending indexes, in as few steps as
/// contiguous runs allow, from the end so that earlier indexes stay valid.
void RemoveRowsAt(TResultModel& model, const std::vector<int>& rows) {
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        model.RemoveRows(rows[begin], rows[end - 1] - rows[begin] + 1);
        end = begin;
    }
}

/// The rows of deleted files, and of deleted folders and what lay in them,
/// in ascending order. Only paths that are really gone count: what could not
/// be deleted keeps its row.
std::vector<int> DeletedRows(const TResultModel& model, std::vector<int> fileRows,
                             const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string prefix = results::AddBackslash(folder);
        for (int row = 0; row < model.Count(); ++row) {
            const std::string_view caption = model.Caption(row);
            if ((caption == folder || caption.starts_with(prefix)) && Gone(caption))
                fileRows.push_back(row);
        }
    }
    std::sort(fileRows.begin(), fileRows.end());
    fileRows.erase(std::unique(fileRows.begin(), fileRows.end()), fileRows.end());
    return fileRows;
}

/// Panel 0 after the command: a stop and any refused paths.
QString EndText(bool stopped, const std::vector<std::string>& refused) {
    QStringList parts;
    if (stopped)
        parts << QStringLiteral("Löschen abgebrochen");
    if (!refused.empty())
        parts << results::RefusedPathsText(refused);
    return parts.join(QStringLiteral("; "));
}

} // namespace

void TForm1::MenuItem4Click(QObject*) {
    // A sort, save or open on the stack owns the rows until it ends.
    if (RowsBusy())
        return;
    const TRowCommandGuard running;
    // A search paused before the command is still paused after it, so that
    // the start button continues it instead of starting anew.
    const bool searchPaused = RunState == 1;
    RunState = 0;
    ListView1->setEnabled(false);
    // The abort button stops a deletion, so it is enabled while one runs.
    const bool abortWasEnabled = Button4->isEnabled();
    Button4->setEnabled(true);

    auto finish = [this, abortWasEnabled, searchPaused] {
        if (RunState != 2)
            Button4->setEnabled(abortWasEnabled);
        if (searchPaused && RunState == 0)
            RunState = 1;
        ListView1->setEnabled(true);
        ListView1->repaint();
        ListView1->setFocus();
    };
    try {
        ListModel->Flush();
        const TSelection selection = CheckedSelection(ListView1, *ListModel);
        const std::vector<std::string>& paths = selection.Paths;
        const QString refusedText = results::RefusedPathsText(selection.Refused);
        if (!refusedText.isEmpty())
            StatusBar1->SetPanelText(0, refusedText);
        const std::vector<std::optional<results::TFolderId>> parents = ParentIds(paths);

        // With only refused rows selected there is nothing to ask about.
        const bool ask = !paths.empty() || selection.Refused.empty();
        const std::string text = results::DeleteConfirmationText(paths);
        if (ask && IDialogs::instance().ConfirmYesNo(
                       this, QStringLiteral("Dateien/Ordner löschen"),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))) {
            const results::TDeleteHooks hooks{
                [] { app::ProcessMessages(); }, &StopRequested,
                [this](const std::string& path) {
                    StatusBar1->SetPanelText(
                        0, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
                }};
            const TDeleted deleted = DeleteSelected(selection, parents, hooks);
            RemoveRowsAt(*ListModel, DeletedRows(*ListModel, deleted.FileRows, deleted.Folders));
            // The paths shown while deleting would hide a stop and the refusals.
            const QString endText = EndText(deleted.Stopped && !Closing, selection.Refused);
            if (!endText.isEmpty())
                StatusBar1->SetPanelText(0, endText);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
