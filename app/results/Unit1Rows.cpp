// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's result rows with their images, and sorting.
#include "app/Unit1.h"

#include "app/BuiltinImages.h"
#include "app/Pump.h"
#include "platform/Icons.h"
#include "results/ImageList.h"
#include "results/ResultModel.h"
#include "results/RowIcons.h"
#include "results/RowText.h"
#include "results/Sort.h"
#include "widgets/SortHeader.h"

#include <QAction>
#include <QTreeView>

using namespace Unit1;

namespace {

TSortHeader& Header(const TForm1& form) {
    return *static_cast<TSortHeader*>(form.ListView1->header());
}

int& SortDirOf(int column) {
    switch (column) {
    case results::SizeColumn:
        return SortDir2;
    case results::DateColumn:
        return SortDir3;
    default:
        return SortDir1;
    }
}

/// Marks a sort as running for as long as it is on the stack.
class TSortGuard {
public:
    TSortGuard() {
        SortRunning = true;
        RowsBusyChanged();
    }
    ~TSortGuard() {
        SortRunning = false;
        RowsBusyChanged();
    }
    TSortGuard(const TSortGuard&) = delete;
    TSortGuard& operator=(const TSortGuard&) = delete;
};

/// Sorts every row by the list's sort column, its direction and the name-sort
/// mark. Keys are computed once per row and the sort pumps messages between
/// steps; should the rows be removed or reordered meanwhile, or the window
/// close, the sort gives up and leaves the rows as they are. Rows appended
/// meanwhile stay at the end.
void SortRows(TForm1& form) {
    if (RowsBusy())
        return;
    results::TResultModel& model = *form.ListModel;
    const int count = model.Count();
    if (count < 2)
        return;
    const TSortGuard running;
    const int column = Header(form).SortColumn();
    const results::TSortRule rule{column, form.MenuItem8->isChecked(), SortDirOf(column)};
    const std::uint64_t generation = model.Generation();
    const auto pump = [&model, generation] {
        app::ProcessMessages();
        return !Closing && model.Generation() == generation;
    };
    auto order = results::SortOrder(model, count, rule, results::TDateFormat::Regional(),
                                    results::CurrentLocalMs(), pump);
    if (!order)
        return;
    model.Permute(*order);
    model.GiveBack(std::move(*order));
}

/// A sort the user asked for: the wait cursor shows, drawn before the sort
/// starts, until it ends.
void SortUnderWaitCursor(TForm1& form) {
    form.setCursor(Qt::WaitCursor);
    form.ListView1->setCursor(Qt::WaitCursor);
    app::ProcessMessagesNow();
    SortRows(form);
    form.unsetCursor();
    form.ListView1->unsetCursor();
}

} // namespace

void TForm1::AddResultRow(const std::string& Path, std::int64_t Size,
                          platform::TFileTime LastChange, bool IsFolder) {
    const int row = ListModel->Add(Path, results::SizeText(Size), results::DateText(LastChange),
                                   IsFolder ? results::FolderImage : -1);
    if (IsFolder)
        return;
    // The row is followed through the events processed here: a sort may move
    // it, and a deletion may remove it.
    const results::TResultModel::TRowWatch watch(*ListModel, row);
    app::ProcessMessages();
    if (Closing || IconCacheFreed || watch.Row() < 0)
        return;
    AssignRowIcon(watch.Row());
}

void TForm1::AssignRowIcon(int Row) {
    if (Row < 0 || Row >= ListModel->Count() || IconCacheFreed)
        return;
    ListModel->SetImageIndex(Row,
                             results::RowIconIndex(ListModel->Caption(Row), *ImageList1, IconCache,
                                                   platform::TIconSource::Instance()));
}

void TForm1::ResetIconCache() {
    if (IconCacheFreed)
        return;
    results::ResetIcons(*ImageList1, IconCache);
}

void TForm1::ListView1ColumnClick(QObject*, int Column) {
    // One sort at a time: a click meanwhile changes nothing.
    if (RowsBusy() || Column < results::NameColumn || Column > results::DateColumn)
        return;
    TSortHeader& header = Header(*this);
    header.SetSortColumn(Column);
    int& direction = SortDirOf(Column);
    direction = direction == 1 ? 0 : 1;
    header.SetArrow(Column, direction == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    SortUnderWaitCursor(*this);
    app::ProcessMessagesNow();
}

void TForm1::MenuItem8Click(QObject*) {
    if (RowsBusy()) {
        // The menu has already flipped its mark; put it back.
        MenuItem8->setChecked(NameSort);
        return;
    }
    NameSort = !NameSort;
    MenuItem8->setChecked(NameSort);
    MenuItem8->setIcon(NameSort ? ImageList2->Icon(images::SortCheckedPicture) : QIcon());
    SortUnderWaitCursor(*this);
}

void TForm1::SortAgain() {
    SortRows(*this);
}
