// This file provides TForm1's shell commands on the selected rows: opening
// with the associated program, showing in the file manager, and properties.
#include "app/Unit1.h"

#include "app/Shell.h"
#include "results/ResultModel.h"
#include "results/Selection.h"

#include <QTreeView>
#include <optional>
#include <string>
#include <sys/stat.h>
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

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void TForm1::ListView1DblClick(QObject*) {
    if (const auto path = SelectedPath(*this))
        IShell::instance().Open(this, *path);
}

void TForm1::MenuItem7Click(QObject*) {
    if (const auto path = SelectedPath(*this))
        IShell::instance().ShowInFolder(this, *path);
}

void TForm1::MenuItem6Click(QObject*) {
    const int selected = SelectedCount();
    if (selected < 1)
        return;
    if (selected == 1) {
        // Asked even when the item has gone; the file manager keeps quiet.
        if (const auto path = SelectedPath(*this))
            IShell::instance().ShowProperties(this, {*path});
        return;
    }
    // Several rows: one dialog for those that still exist, in list order.
    std::vector<std::string> paths;
    for (const auto& [first, last] :
         results::SelectedRuns(ListView1->selectionModel()->selection()))
        for (int row = first; row <= last && row < ListModel->Count(); ++row) {
            std::string path(ListModel->Caption(row));
            if (Exists(path))
                paths.push_back(std::move(path));
        }
    if (!paths.empty())
        IShell::instance().ShowProperties(this, paths);
}
