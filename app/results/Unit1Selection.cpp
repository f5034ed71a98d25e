// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's selection commands: the list's popup menu and
// its enabling rules, selecting all rows or none, the selection status, the
// list's own keys and the two clipboard commands.
#include "app/Unit1.h"

#include "app/Application.h"
#include "app/Pump.h"
#include "results/Clipboard.h"
#include "results/PathRule.h"
#include "results/ResultModel.h"
#include "results/Selection.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

using namespace Unit1;

namespace {

/// The paths of the selected rows, in list order.
std::vector<std::string> SelectedPaths(const TForm1& form) {
    std::vector<std::string> paths;
    const results::TResultModel& model = *form.ListModel;
    for (const auto& [first, last] :
         results::SelectedRuns(form.ListView1->selectionModel()->selection()))
        for (int row = first; row <= last && row < model.Count(); ++row)
            paths.emplace_back(model.Caption(row));
    return paths;
}

/// The image of the list's selected row; -1 when no row is selected.
int SelectedRowImage(const TForm1& form) {
    const int row = results::SelectedRow(*form.ListView1->selectionModel());
    return row >= 0 && row < form.ListModel->Count() ? form.ListModel->ImageIndex(row) : -1;
}

/// A menu shortcut as the key tables' code and modifiers give it.
std::optional<QKeyCombination> ShortcutKey(int Key, Qt::KeyboardModifiers Shift) {
    Qt::Key key;
    if (Key == VK_RETURN)
        key = Qt::Key_Return;
    else if (Key == VK_DELETE)
        key = Qt::Key_Delete;
    else if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9'))
        key = static_cast<Qt::Key>(Key);
    else
        return std::nullopt;
    return QKeyCombination(
        Shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier),
        key);
}

void RepaintAndFocus(QTreeView* list) {
    list->repaint();
    list->setFocus();
}

} // namespace

void TForm1::PopupMenu1Popup(QObject*) {
    const results::TPopupEnabling e =
        results::PopupEnabling(ListModel->Count(), SelectedCount(), SelectedRowImage(*this));
    MenuItem1->setEnabled(e.Open);
    MenuItem7->setEnabled(e.ShowInFolder);
    MenuItem2->setEnabled(e.CopyFiles);
    MenuItem9->setEnabled(e.CopyNames);
    MenuItem3->setEnabled(e.SelectAll);
    MenuItem5->setEnabled(e.SelectNone);
    MenuItem4->setEnabled(e.Delete);
    MenuItem6->setEnabled(e.Properties);
    MenuItem8->setEnabled(true);
}

void TForm1::MenuItem3Click(QObject*) {
    // Rows still waiting for their batch are rows of the list all the same.
    ListModel->Flush();
    const int rows = ListModel->rowCount();
    if (rows > 0) {
        // One range for all rows: the selection changes in one step, whatever
        // the number of rows.
        const QItemSelection all(ListModel->index(0, 0),
                                 ListModel->index(rows - 1, ListModel->columnCount() - 1));
        ListView1->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
    }
    RepaintAndFocus(ListView1);
}

void TForm1::MenuItem5Click(QObject*) {
    ListView1->selectionModel()->clearSelection();
    RepaintAndFocus(ListView1);
}

void TForm1::ListView1SelectItem(QObject*, const QItemSelection& Selected,
                                 const QItemSelection& Deselected) {
    const QModelIndex current = ListView1->selectionModel()->currentIndex();
    const int row =
        results::ChangedRow(Selected, Deselected, current.isValid() ? current.row() : -1);
    if (row >= 0 && row < ListModel->Count()) {
        const std::string_view name = results::EntryName(ListModel->Caption(row));
        StatusBar1->SetPanelText(
            1, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    StatusBar1->SetPanelText(2, results::SelectedCountText(SelectedCount()));
}

void TForm1::ListView1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    if (Key == 'N' && (Shift & Qt::ControlModifier)) {
        MenuItem5Click(Sender);
        Key = 0;
        return;
    }
    if (Key == VK_DECIMAL && SelectedCount() >= 1 && Button2->isEnabled()) {
        MenuItem4Click(Sender);
        Key = 0;
    }
}

bool TForm1::ListView1KeyPress(QKeyEvent* event) {
    int key = KeyCode(event);
    const Qt::KeyboardModifiers shift = event->modifiers();
    bool consumed = false;
    Guarded(ListView1, [&] {
        ListView1KeyDown(ListView1, key, shift);
        if (key == 0) {
            consumed = true;
            return;
        }
        const std::optional<QKeyCombination> shortcut = ShortcutKey(key, shift);
        if (!shortcut)
            return;
        // A shortcut runs its item only while the item's rule allows it now,
        // not in whatever state the menu was last opened.
        PopupMenu1Popup(PopupMenu1);
        for (QAction* action : PopupMenu1->actions())
            for (const QKeySequence& sequence : action->shortcuts())
                if (sequence.count() == 1 && sequence[0] == *shortcut && action->isEnabled()) {
                    consumed = true;
                    action->trigger();
                    return;
                }
    });
    return consumed;
}

void TForm1::MenuItem2Click(QObject*) {
    // A deletion that runs this nested keeps the list disabled until it ends.
    const bool wasEnabled = ListView1->isEnabled();
    ListView1->setEnabled(false);
    try {
        app::ProcessMessagesNow();
        CopySelectedFiles();
    } catch (...) {
        ListView1->setEnabled(wasEnabled);
        throw;
    }
    ListView1->setEnabled(wasEnabled);
    RepaintAndFocus(ListView1);
}

void TForm1::CopySelectedFiles() {
    const results::TCheckedPaths checked = results::CheckPaths(SelectedPaths(*this));
    if (!checked.Refused.empty()) {
        StatusBar1->SetPanelText(0, results::RefusedPathsText(checked.Refused));
        // The clipboard keeps what it held rather than an empty file list.
        if (checked.Usable.empty())
            return;
    }
    results::PutFilesOnClipboard(checked.Usable);
}

void TForm1::MenuItem9Click(QObject*) {
    results::PutTextOnClipboard(results::PathListText(SelectedPaths(*this)));
    RepaintAndFocus(ListView1);
}
