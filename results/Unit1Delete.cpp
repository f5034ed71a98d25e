// This file provides TForm1's delete command: the selected files and folder
// trees go from the disk after one confirmation, and so do their rows.
#include "app/Unit1.h"

#include "app/Pump.h"
#include "app/StatusBar.h"
#include "results/Delete.h"
#include "results/ResultModel.h"

#include <QPushButton>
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
        const std::vector<int> selected = SelectedRows(ListView1);
        std::vector<std::string> paths;
        paths.reserve(selected.size());
        for (int row : selected)
            paths.emplace_back(ListModel->Caption(row));

        // The folders holding the entries as they are when the question is
        // asked: what is deleted after the answer must lie in those very
        // folders, even if one on the way has been swapped for a link.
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

        const std::string text = results::DeleteConfirmationText(paths);
        if (IDialogs::instance().ConfirmYesNo(
                this, QStringLiteral("Dateien/Ordner löschen"),
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))) {
            const results::TDeleteHooks hooks{
                [] { app::ProcessMessages(); }, &StopRequested,
                [this](const std::string& path) {
                    StatusBar1->SetPanelText(
                        0, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
                }};
            std::vector<std::string> deletedFolders;
            std::vector<int> deletedRows;
            bool stopped = false;
            for (std::size_t i = selected.size(); i > 0; --i) {
                // A stop request stops the whole command, further files too.
                if (StopRequested()) {
                    stopped = true;
                    break;
                }
                const int row = selected[i - 1];
                const std::string& path = paths[i - 1];
                const std::optional<results::TFolderId>& parent = parents[i - 1];
                if (!parent)
                    continue;
                switch (results::GetFileState(path)) {
                case 1:
                    if (results::DeleteFileEntry(path, &*parent))
                        deletedRows.push_back(row);
                    break;
                case 2: {
                    const int result = results::DeleteFolderTree(path, hooks, &*parent);
                    if (result == 0 || result == results::ERROR_NO_MORE_FILES)
                        deletedFolders.push_back(path);
                    stopped = stopped || result == 0;
                    break;
                }
                default:
                    break;
                }
            }

            // Rows of a deleted folder and of what lay in it go, but only for
            // paths that are really gone: what could not be deleted keeps its row.
            for (const std::string& folder : deletedFolders) {
                const std::string prefix = results::AddBackslash(folder);
                for (int row = 0; row < ListModel->Count(); ++row) {
                    const std::string_view caption = ListModel->Caption(row);
                    if ((caption == folder || caption.starts_with(prefix)) && Gone(caption))
                        deletedRows.push_back(row);
                }
            }
            std::sort(deletedRows.begin(), deletedRows.end());
            deletedRows.erase(std::unique(deletedRows.begin(), deletedRows.end()),
                              deletedRows.end());
            RemoveRowsAt(*ListModel, deletedRows);
            // The paths shown while deleting would hide that it was stopped.
            if (stopped && !Closing)
                StatusBar1->SetPanelText(0, QStringLiteral("Löschen abgebrochen"));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
