// SPDX-License-Identifier: GPL-3.0-or-later
// The selection of the result list, read from its ranges, never row by row
// through the toolkit's index lists, so that a selection of a million rows
// costs as much as its ranges; and the enabling rules of the list's popup menu.
#pragma once

#include <QString>
#include <string_view>
#include <utility>
#include <vector>

class QItemSelection;
class QItemSelectionModel;

namespace results {

/// The selected rows as ascending runs [first, last] that neither overlap
/// nor touch.
std::vector<std::pair<int, int>> SelectedRuns(const QItemSelection& Selection);

/// Whether any range of the selection holds the row.
bool HoldsRow(const QItemSelection& Selection, int Row);

/// The list's selected row: the current row while it is selected (the row
/// the user selected last), else the first selected row; -1 when none is.
int SelectedRow(const QItemSelectionModel& Model);

/// The row whose selection changed last in one batch of changes: the current
/// row when it is among them, else the last row that became selected, else
/// the last that became unselected; -1 when nothing changed.
int ChangedRow(const QItemSelection& Selected, const QItemSelection& Deselected, int CurrentRow);

/// The name of an entry: the part of its path after the last "/".
std::string_view EntryName(std::string_view Path);

/// The status text of a number of selected rows.
QString SelectedCountText(int Count);

/// Which items of the list's popup menu are enabled; the name-sort item
/// always is.
struct TPopupEnabling {
    bool Open = false;         ///< MenuItem1
    bool ShowInFolder = false; ///< MenuItem7
    bool CopyFiles = false;    ///< MenuItem2
    bool CopyNames = false;    ///< MenuItem9
    bool SelectAll = false;    ///< MenuItem3
    bool SelectNone = false;   ///< MenuItem5
    bool Delete = false;       ///< MenuItem4
    bool Properties = false;   ///< MenuItem6
    bool operator==(const TPopupEnabling&) const = default;
};

/// The enabling rules for a list of RowCount rows of which SelectedCount are
/// selected; SelectedRowImage is the image of the list's selected row.
TPopupEnabling PopupEnabling(int RowCount, int SelectedCount, int SelectedRowImage);

} // namespace results
