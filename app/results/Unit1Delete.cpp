// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's delete command: the selected files and folder
// trees go from the disk after one confirmation, and so do their rows.
#include "app/Unit1.h"

#include "app/Pump.h"
#include "results/DeleteCommand.h"
#include "results/PathRule.h"
#include "results/ResultModel.h"
#include "widgets/StatusBar.h"

#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace Unit1;

namespace {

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

/// The selected rows with their paths, split by what the command may act on.
results::TDeleteSelection CheckedSelection(const QTreeView* view,
                                           const results::TResultModel& model) {
    std::vector<int> rows = SelectedRows(view);
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (int row : rows)
        paths.emplace_back(model.Caption(row));
    return results::CheckedSelection(rows, std::move(paths));
}

/// Removes the rows of what the deletion took from the disk.
void RemoveDeletedRows(results::TResultModel& model, const results::TDeleted& deleted) {
    const std::vector<int> rows = results::DeletedRows(
        model.Count(), [&model](int row) { return model.Caption(row); }, deleted.FileRows,
        deleted.Folders);
    for (const results::TRowRun& run : results::RowRunsFromEnd(rows))
        model.RemoveRows(run.First, run.Count);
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
        const results::TDeleteSelection selection = CheckedSelection(ListView1, *ListModel);
        const std::vector<std::string>& paths = selection.Paths;
        const QString refusedText = results::RefusedPathsText(selection.Refused);
        if (!refusedText.isEmpty())
            StatusBar1->SetPanelText(0, refusedText);
        const std::vector<std::optional<results::TFolderId>> parents = results::ParentIds(paths);

        const std::string text = results::DeleteConfirmationText(paths, selection.Refused.size());
        if (results::AsksBeforeDeleting(selection) &&
            IDialogs::Instance().ConfirmYesNo(
                this, QStringLiteral("Dateien/Ordner löschen"),
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))) {
            const results::TDeleteHooks hooks{
                [] { app::ProcessMessages(); }, &StopRequested,
                [this](const std::string& path) {
                    StatusBar1->SetPanelText(
                        0, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
                }};
            const results::TDeleted deleted = results::DeleteSelected(selection, parents, hooks);
            RemoveDeletedRows(*ListModel, deleted);
            // The paths shown while deleting would hide a stop and the refusals.
            const QString endText =
                results::DeleteEndText(deleted.Stopped && !Closing, selection.Refused);
            if (!endText.isEmpty())
                StatusBar1->SetPanelText(0, endText);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
