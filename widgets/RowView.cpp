// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/RowView.h"

#include "platform/Clock.h"

TRowView::TRowView(QWidget* parent) : QTreeView(parent) {}

void TRowView::setModel(QAbstractItemModel* model) {
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QTreeView::setModel(model);
    Changed();
    if (!model)
        return;
    // Whatever else changes the rows repaints them as a view does.
    const auto changed = [this] { Changed(); };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::columnsInserted, this, changed);
    connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
    connect(model, &QAbstractItemModel::columnsMoved, this, changed);
}

void TRowView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (!parent.isValid() && start == NextRow)
        Appended = true;
    else
        Changed();
    NextRow = end + 1;
    QTreeView::rowsInserted(parent, start, end);
}

void TRowView::doItemsLayout() {
    QWidget* port = viewport();
    bool quiet = false;
    if (Appended && OnlyAppended && LaidOutRows > 0 && port->updatesEnabled()) {
        // The rows on screen stay when the last pixel line shows a row the
        // last layout knew: the new ones all lie below it.
        const QModelIndex bottom = indexAt(QPoint(0, port->height() - 1));
        quiet = bottom.isValid() && !bottom.parent().isValid() && bottom.row() < LaidOutRows;
    }
    // The attribute, unlike setUpdatesEnabled, does not ask for a repaint
    // when it is taken off again.
    if (quiet)
        port->setAttribute(Qt::WA_UpdatesDisabled, true);
    const std::int64_t start = platform::TClock::Instance().MonotonicMs();
    QTreeView::doItemsLayout();
    LayoutMs = platform::TClock::Instance().MonotonicMs() - start;
    if (quiet)
        port->setAttribute(Qt::WA_UpdatesDisabled, false);
    LaidOutRows = model() ? model()->rowCount(rootIndex()) : 0;
    NextRow = LaidOutRows;
    Appended = false;
    OnlyAppended = true;
}
