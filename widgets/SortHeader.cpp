// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SortHeader.h"

#include <QStyleOptionHeader>

TSortHeader::TSortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // The base class would draw one arrow and sort the view itself; the list
    // sorts through its own handler and the arrows are drawn per section here.
    setSortIndicatorShown(false);
    setSectionsClickable(true);
}

Qt::SortOrder TSortHeader::Arrow(int section) const {
    if (section < 0 || section >= static_cast<int>(Arrows.size()))
        return Qt::AscendingOrder;
    return Arrows[static_cast<std::size_t>(section)];
}

void TSortHeader::SetArrow(int section, Qt::SortOrder order) {
    if (section < 0 || section >= static_cast<int>(Arrows.size()))
        return;
    Arrows[static_cast<std::size_t>(section)] = order;
    viewport()->update();
}

void TSortHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (logicalIndex < 0 || logicalIndex >= static_cast<int>(Arrows.size()))
        return;
    // Qt's convention, as QHeaderView paints its one indicator.
    option->sortIndicator = Arrow(logicalIndex) == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                      : QStyleOptionHeader::SortUp;
}
