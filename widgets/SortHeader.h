// SPDX-License-Identifier: GPL-3.0-or-later
// TSortHeader: the header of the result list. It holds the list's sort column
// and shows in every section the arrow of that column's last click, where a
// plain header shows one arrow for the sorted column only.
#pragma once

#include <QHeaderView>
#include <array>

class TSortHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TSortHeader(QWidget* parent = nullptr);

    /// The column the list is sorted by.
    int SortColumn() const { return FSortColumn; }
    void SetSortColumn(int column) { FSortColumn = column; }

    /// The arrow a section shows; every section starts ascending.
    Qt::SortOrder Arrow(int section) const;
    void SetArrow(int section, Qt::SortOrder order);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
    int FSortColumn = 0;
    std::array<Qt::SortOrder, 3> Arrows{Qt::AscendingOrder, Qt::AscendingOrder, Qt::AscendingOrder};
};
