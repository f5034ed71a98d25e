// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Selection.h"

#include "results/RowIcons.h"

#include <QItemSelectionModel>
#include <algorithm>

namespace results {

// Reduces a Qt selection to what the result list needs: merged row runs, one row to stand for the
// selection or its last change, and the states of the popup menu. The selection functions walk the
// ranges and pass over invalid ones. SelectedRow and ChangedRow ask HoldsRow about the current row
// first and fall back to the first or last row. Nothing is kept between calls.
std::vector<std::pair<int, int>> SelectedRuns(const QItemSelection& Selection) {
    std::vector<std::pair<int, int>> runs;
    runs.reserve(static_cast<std::size_t>(Selection.size()));
    for (const QItemSelectionRange& range : Selection)
        if (range.isValid())
            runs.emplace_back(range.top(), range.bottom());
    // Sorted by first row, a run can only join the last merged one.
    std::sort(runs.begin(), runs.end());
    // Ranges of different columns may cover the same rows.
    std::vector<std::pair<int, int>> merged;
    for (const auto& run : runs) {
        // The + 1 joins runs that merely touch: 2-4 and 5-7 become 2-7. The maximum keeps 2-9
        // whole when 3-4 follows.
        if (!merged.empty() && run.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, run.second);
        else
            merged.push_back(run);
    }
    return merged;
}

bool HoldsRow(const QItemSelection& Selection, int Row) {
    return std::any_of(Selection.begin(), Selection.end(), [Row](const QItemSelectionRange& r) {
        return r.isValid() && r.top() <= Row && Row <= r.bottom();
    });
}

int SelectedRow(const QItemSelectionModel& Model) {
    const QItemSelection selection = Model.selection();
    const QModelIndex current = Model.currentIndex();
    // The current row can be unselected, so being current is not enough.
    if (current.isValid() && HoldsRow(selection, current.row()))
        return current.row();
    // Ranges come in no promised row order, so each one is looked at.
    int first = -1;
    for (const QItemSelectionRange& range : selection)
        if (range.isValid() && (first < 0 || range.top() < first))
            first = range.top();
    return first;
}

namespace {

int LastRow(const QItemSelection& Selection) {
    int last = -1;
    for (const QItemSelectionRange& range : Selection)
        if (range.isValid())
            last = std::max(last, range.bottom());
    return last;
}

} // namespace

int ChangedRow(const QItemSelection& Selected, const QItemSelection& Deselected, int CurrentRow) {
    if (CurrentRow >= 0 && (HoldsRow(Selected, CurrentRow) || HoldsRow(Deselected, CurrentRow)))
        return CurrentRow;
    const int selected = LastRow(Selected);
    return selected >= 0 ? selected : LastRow(Deselected);
}

std::string_view EntryName(std::string_view Path) {
    const std::size_t slash = Path.rfind('/');
    // A path ending in "/" gives an empty name. The result points into Path's characters and must
    // not outlive them.
    return slash == std::string_view::npos ? Path : Path.substr(slash + 1);
}

QString SelectedCountText(int Count) {
    return QString::number(Count) + QStringLiteral(" ausgewählt");
}

TPopupEnabling PopupEnabling(int RowCount, int SelectedCount, int SelectedRowImage) {
    const bool one = SelectedCount == 1;
    const bool some = SelectedCount >= 1;
    // One row's image decides for the whole selection: with three rows selected and MissingImage,
    // CopyNames, SelectNone and Properties stay enabled, while CopyFiles and Delete do not.
    const bool usable = SelectedRowImage != MissingImage;
    TPopupEnabling e;
    e.Open = one && usable;
    e.ShowInFolder = one;
    e.CopyFiles = some && usable;
    e.CopyNames = some;
    e.SelectAll = RowCount >= 1;
    e.SelectNone = some;
    e.Delete = some && usable;
    e.Properties = some;
    return e;
}

} // namespace results
