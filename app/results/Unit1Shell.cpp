// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's shell commands on the selected rows: opening
// with the associated program, showing in the file manager, and properties.
#include "app/Unit1.h"

#include "app/Shell.h"
#include "platform/FileSystem.h"
#include "results/PathRule.h"
#include "results/ResultModel.h"
#include "results/Selection.h"
#include "widgets/StatusBar.h"

#include <QPointer>
#include <QTreeView>
#include <optional>
#include <string>
#include <vector>

using namespace Unit1;

namespace {

/// The path of the list's selected row, or nothing when no row is selected.
std::optional<std::string> SelectedPath(const TForm1& form) {
    const QItemSelectionModel* selection = form.ListView1->selectionModel();
    const int row = selection ? results::SelectedRow(*selection) : -1;
    if (row < 0 || row >= form.ListModel->Count())
        return std::nullopt;
    return std::string(form.ListModel->Caption(row));
}

/// Whether path names an entry, links followed: a dangling link counts as
/// gone.
bool Exists(const std::string& path) {
    const std::optional<platform::TEntryState> state = platform::GetEntryState(path);
    return state && !platform::IsDanglingLink(*state);
}

/// The selected row's path when a command may act on it; a refused path is
/// named in status panel 0.
std::optional<std::string> UsableSelectedPath(TForm1& form) {
    std::optional<std::string> path = SelectedPath(form);
    if (!path || results::IsPlainAbsolutePath(*path))
        return path;
    form.StatusBar1->SetPanelText(0, results::RefusedPathsText({*path}));
    return std::nullopt;
}

/// What the shell calls when it could ask no program: text, with the path for
/// %1, goes to status panel 0 if the window is still there.
IShell::TFailed ReportIn(TForm1& form, const QString& text, const std::string& path) {
    const QString message =
        text.arg(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    return [window = QPointer<TForm1>(&form), message] {
        if (window && !Closing)
            window->StatusBar1->SetPanelText(0, message);
    };
}

} // namespace

void TForm1::ListView1DblClick(QObject*) {
    if (const auto path = UsableSelectedPath(*this))
        IShell::Instance().Open(
            this, *path,
            ReportIn(*this, QStringLiteral("Kein Programm zum Öffnen von „%1“ gefunden"), *path));
}

void TForm1::MenuItem7Click(QObject*) {
    if (const auto path = UsableSelectedPath(*this))
        IShell::Instance().ShowInFolder(
            this, *path,
            ReportIn(*this, QStringLiteral("Kein Dateimanager zum Anzeigen von „%1“ gefunden"),
                     *path));
}

void TForm1::MenuItem6Click(QObject*) {
    const int selected = SelectedCount();
    if (selected < 1)
        return;
    if (selected == 1) {
        // Asked even when the item has gone; the file manager keeps quiet.
        if (const auto path = UsableSelectedPath(*this))
            IShell::Instance().ShowProperties(this, {*path});
        return;
    }
    // Several rows: one dialog for those that still exist, in list order.
    std::vector<std::string> selectedPaths;
    for (const auto& [first, last] :
         results::SelectedRuns(ListView1->selectionModel()->selection()))
        for (int row = first; row <= last && row < ListModel->Count(); ++row)
            selectedPaths.emplace_back(ListModel->Caption(row));
    results::TCheckedPaths checked = results::CheckPaths(std::move(selectedPaths));
    if (!checked.Refused.empty())
        StatusBar1->SetPanelText(0, results::RefusedPathsText(checked.Refused));
    std::erase_if(checked.Usable, [](const std::string& path) { return !Exists(path); });
    if (!checked.Usable.empty())
        IShell::Instance().ShowProperties(this, checked.Usable);
}
