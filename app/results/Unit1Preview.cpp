// SPDX-License-Identifier: GPL-3.0-or-later
// This file provides TForm1's preview: the lines of the current row's file
// that match the text as it stands, made on a thread of their own and shown
// in the pane below the list.
#include "app/Unit1.h"

#include "app/PreviewRunner.h"
#include "results/ResultModel.h"
#include "results/Selection.h"
#include "search/Criteria.h"
#include "widgets/PreviewPane.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeView>
#include <algorithm>

namespace {

TPaneLine PaneLine(search::TPreviewLine& l) {
    TPaneLine p;
    p.Number = l.Number;
    p.Text = std::move(l.Text);
    p.Marks.reserve(static_cast<qsizetype>(l.Marks.size()));
    for (const auto& [start, length] : l.Marks)
        p.Marks.append({start, length});
    p.Match = l.Match;
    p.AfterGap = l.AfterGap;
    return p;
}

} // namespace

void TForm1::ShowPreview() {
    PreviewRunner1->Drop();
    PreviewPane1->Clear();
    PreviewPane1->Caption()->setText(QStringLiteral("Vorschau"));
    PreviewPane1->Caption()->setToolTip(QString());
    if (!MenuItem10->isChecked())
        return;
    const QModelIndex current = ListView1->selectionModel()->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    if (row < 0 || row >= ListModel->Count())
        return;

    search::TPreviewRequest request;
    request.Path = std::string(ListModel->Caption(row));
    request.Text = Edit2->text();
    request.Options = {CheckBox2->isChecked(), CheckBox4->isChecked(), CheckBox5->isChecked()};
    request.Context = PreviewPane1->ContextBox()->value();
    const std::string_view name = results::EntryName(request.Path);
    const QString caption = QStringLiteral("Vorschau: ") +
                            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Until the preview is made, the header says it is on its way.
    PreviewPane1->Caption()->setText(caption + QStringLiteral(" (wird gelesen …)"));
    PreviewPane1->Caption()->setToolTip(
        QString::fromUtf8(request.Path.data(), static_cast<qsizetype>(request.Path.size())));
    TPreviewPane* pane = PreviewPane1;
    PreviewRunner1->Start(
        std::move(request),
        [pane](std::vector<search::TPreviewLine>& lines) {
            std::vector<TPaneLine> shown;
            shown.reserve(lines.size());
            for (search::TPreviewLine& l : lines)
                shown.push_back(PaneLine(l));
            pane->AppendLines(std::move(shown));
        },
        [pane, caption](const search::TPreviewEnd& end) {
            pane->Caption()->setText(caption);
            if (!end.Message.isEmpty())
                pane->AppendMessage(end.Message);
        });
}

void TForm1::ShowPreviewPane(bool Shown) {
    if (!Shown && PreviewPane1->isVisibleTo(this))
        PreviewListHeight = PreviewSplitter1->sizes().value(0);
    // Focus in the pane goes to the list, not to the next field in the tab
    // order (the start folder, all selected, where the next key would land).
    if (!Shown && PreviewPane1->isAncestorOf(QApplication::focusWidget()))
        ListView1->setFocus();
    MenuItem10->setChecked(Shown);
    PreviewPane1->setVisible(Shown);
    if (Shown)
        PlacePreviewSplitter(PreviewListHeight);
    else
        PreviewSplitter1->refresh(); // the list takes the room at once
    ShowPreview();
}

void TForm1::PlacePreviewSplitter(int ListHeight) {
    // Before the window is first shown its panes have no heights yet: laid
    // out now, the list gets its height in pixels, not as a share.
    PairSplitter1->refresh();
    if (PairSplitterSide1->layout())
        PairSplitterSide1->layout()->activate();
    PreviewSplitter1->refresh();
    const int total = PreviewSplitter1->height();
    const int handle = PreviewSplitter1->handleWidth();
    const int most =
        std::max(ListView1->minimumHeight(), total - handle - PreviewPane1->minimumHeight());
    const int list = std::clamp(ListHeight, ListView1->minimumHeight(), most);
    PreviewSplitter1->setSizes({list, std::max(1, total - list - handle)});
}

void TForm1::MenuItem10Click(QObject*) {
    ShowPreviewPane(MenuItem10->isChecked());
}
