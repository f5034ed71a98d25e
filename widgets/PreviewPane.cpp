// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PreviewPane.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

/// Lines shown per turn of the event loop: a few milliseconds of work.
constexpr int LinesPerTurn = 300;

/// "  12:" for a matching line, "  12-" for context, as grep -n writes them.
QString Prefix(const TPaneLine& l) {
    // The number is right-aligned in six columns, so 12 gives "    12: " and the text starts at
    // column 8. Numbers above 999999 are not cut; they push their text further right.
    return QStringLiteral("%1%2 ")
        .arg(l.Number, 6)
        .arg(l.Match ? QLatin1Char(':') : QLatin1Char('-'));
}

} // namespace

TPreviewPane::TPreviewPane(QWidget* parent) : QWidget(parent) {
    FCaption = new QLabel(QStringLiteral("Vorschau"), this);
    FCaption->setObjectName(QStringLiteral("PreviewCaption"));
    FContextLabel = new QLabel(QStringLiteral("Kontext"), this);
    FContext = new QSpinBox(this);
    FContext->setObjectName(QStringLiteral("PreviewContext"));
    FContext->setRange(0, 10);
    FContext->setValue(2);
    FContext->setToolTip(QStringLiteral("Zeilen vor und nach jeder passenden Zeile"));
    FContextLabel->setBuddy(FContext);
    FView = new QPlainTextEdit(this);
    FView->setObjectName(QStringLiteral("PreviewText"));
    FView->setReadOnly(true);
    // Set after setReadOnly, which picks interaction flags of its own and would drop keyboard
    // selection.
    FView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Without this, each batch of appended text would pile up on the undo stack.
    FView->setUndoRedoEnabled(false);
    FView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 2, 4, 2);
    header->addWidget(FCaption);
    header->addStretch(1);
    header->addWidget(FContextLabel);
    header->addWidget(FContext);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(FView, 1);

    FDrain = new QTimer(this);
    FDrain->setSingleShot(true);
    // With an interval of zero the timer fires once per turn of the event loop, and ShowSome
    // starts it again while lines wait, so input and painting get their turn between batches.
    FDrain->setInterval(0);
    connect(FDrain, &QTimer::timeout, this, &TPreviewPane::ShowSome);
}

void TPreviewPane::Clear() {
    Queue.clear();
    FDrain->stop();
    Matches.clear();
    Current = -1;
    FView->clear();
    // ShowSome scrolls sideways to a first match only while this bar is at 0, so the next preview
    // has to begin there.
    FView->horizontalScrollBar()->setValue(0);
}

void TPreviewPane::AppendLines(std::vector<TPaneLine> Lines) {
    for (TPaneLine& l : Lines)
        Queue.push_back({std::move(l), {}, false});
    if (!FDrain->isActive())
        FDrain->start();
}

void TPreviewPane::AppendMessage(const QString& Message) {
    Queue.push_back({{}, Message, true});
    if (!FDrain->isActive())
        FDrain->start();
}

void TPreviewPane::ShowPending() {
    // Ends because each pass takes at least one entry. A timer started by an earlier pass may
    // still fire afterwards; it finds the queue empty and returns.
    while (!Queue.empty())
        ShowSome();
}

void TPreviewPane::ShowSome() {
    if (Queue.empty())
        return;
    QTextCharFormat plain;
    QTextCharFormat number;
    number.setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    QTextCharFormat mark;
    mark.setBackground(QColor(255, 214, 0));
    mark.setForeground(Qt::black);
    QTextCharFormat message;
    message.setFontItalic(true);

    // Appending must not move what the user looks at or has selected.
    const bool noMarkYet = Matches.empty();
    int firstMarkEnd = 0; // where the preview's first match ends, in pixels
    QScrollBar* bar = FView->verticalScrollBar();
    const int scrolled = bar->value();
    const int scrolledAcross = FView->horizontalScrollBar()->value();
    // As numbers: a cursor at the end would move along with the new text.
    const int anchor = FView->textCursor().anchor();
    const int position = FView->textCursor().position();
    QTextCursor c(FView->document());
    c.beginEditBlock();
    c.movePosition(QTextCursor::End);
    // An empty document already holds one block, which the first line fills; a new block there
    // would leave a blank line on top.
    bool first = FView->document()->isEmpty();
    const auto newLine = [&] {
        if (!first)
            c.insertBlock();
        first = false;
    };
    // Counts queue entries, not lines on screen: an entry with AfterGap adds two lines but counts
    // once.
    for (int n = 0; n < LinesPerTurn && !Queue.empty(); ++n) {
        TQueued q = std::move(Queue.front());
        Queue.pop_front();
        if (q.IsMessage) {
            newLine();
            c.insertText(q.Message, message);
            continue;
        }
        const TPaneLine& l = q.Line;
        if (l.AfterGap) {
            newLine();
            c.insertText(QStringLiteral("--"), number);
        }
        newLine();
        c.insertText(Prefix(l), number);
        int at = 0;
        for (const auto& [start, length] : l.Marks) {
            // Marks must come in ascending order without overlap. After (2,3), at is 5, so (4,2)
            // is skipped: its text still appears as plain, and it is missing from Matches.
            if (start < at || start + length > l.Text.size())
                continue;
            c.insertText(l.Text.mid(at, start - at), plain);
            if (noMarkYet && Matches.empty())
                firstMarkEnd = FView->fontMetrics().horizontalAdvance(Prefix(l) +
                                                                      l.Text.left(start + length)) +
                               static_cast<int>(FView->document()->documentMargin());
            Matches.emplace_back(c.position(), length);
            c.insertText(l.Text.mid(start, length), mark);
            at = start + length;
        }
        c.insertText(l.Text.mid(at), plain);
    }
    c.endEditBlock();
    QTextCursor selection(FView->document());
    // Anchor first, then position, which also keeps the direction of a selection made backwards.
    selection.setPosition(anchor);
    selection.setPosition(position, QTextCursor::KeepAnchor);
    FView->setTextCursor(selection);
    // Comes after the cursor is set, to undo any scrolling that the insertion or the cursor
    // caused.
    bar->setValue(scrolled);
    FView->horizontalScrollBar()->setValue(scrolledAcross);
    // The first match of a preview is in sight, also far into a long line.
    const int width = FView->viewport()->width();
    // With a width of 400 and a match ending at 900 the bar goes to 700, so the match ends
    // mid-view. A pane already scrolled sideways is left alone.
    if (firstMarkEnd > width && FView->horizontalScrollBar()->value() == 0)
        FView->horizontalScrollBar()->setValue(firstMarkEnd - width / 2);
    if (!Queue.empty())
        FDrain->start();
}

bool TPreviewPane::GoToMatch(bool Backwards) {
    // Otherwise wrapping around, or going backwards from no match, would stop at the last match
    // shown so far.
    ShowPending();
    if (Matches.empty())
        return false;
    const int count = static_cast<int>(Matches.size());
    // Adding count - 1 steps back without a negative operand for %: of 5 matches, 0 goes back to 4
    // and 4 goes forward to 0.
    if (Current < 0)
        Current = Backwards ? count - 1 : 0;
    else
        Current = (Current + (Backwards ? count - 1 : 1)) % count;
    const auto [position, length] = Matches[static_cast<std::size_t>(Current)];
    QTextCursor c(FView->document());
    c.setPosition(position);
    c.setPosition(position + length, QTextCursor::KeepAnchor);
    FView->setTextCursor(c);
    FView->ensureCursorVisible();
    return true;
}
