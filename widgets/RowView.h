// SPDX-License-Identifier: GPL-3.0-or-later
// TRowView: the view of the result list. Rows appended below a full screen
// change nothing on screen but the scroll bar, so laying them out does not
// repaint the rows shown: during a walk that repaint cost more than all other
// painting of the window.
#pragma once

#include <QTreeView>
#include <cstdint>

class TRowView : public QTreeView {
    Q_OBJECT
public:
    explicit TRowView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;
    /// How long the last layout of every row took, in milliseconds.
    std::int64_t LastLayoutMs() const { return LayoutMs; }

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void Changed() { OnlyAppended = false; }

    std::int64_t LayoutMs = 0;
    int LaidOutRows = 0;      ///< rows at the last layout
    int NextRow = 0;          ///< where the next appended row goes
    bool Appended = false;    ///< rows were appended since the last layout
    bool OnlyAppended = true; ///< and nothing else changed the rows
};
