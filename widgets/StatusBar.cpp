// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/StatusBar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>
#include <algorithm>

// Keeps a row of text panels and paints them in one pass. The setters store a value and go through
// Changed, which asks for a single repaint however many changes arrive before paintEvent runs.
// UTF-8 text stays as bytes until TextOf is asked for it by a paint, a tooltip or PanelText.
// Painting and tooltips both take their geometry from PanelRect, so they agree on where a panel
// is. The public panel methods ignore an index out of range or answer it with an empty value.
TStatusBar::TStatusBar(int panelCount, QWidget* parent)
    : QWidget(parent), Panels(static_cast<std::size_t>(panelCount)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QString TStatusBar::PanelText(int i) const {
    if (i < 0 || i >= PanelCount())
        return {};
    return TextOf(static_cast<std::size_t>(i));
}

const QString& TStatusBar::TextOf(std::size_t i) const {
    // Panels is mutable so that this const read can store the converted text; clearing the flag
    // makes later reads reuse it.
    TPanel& p = Panels[i];
    if (p.FromUtf8) {
        p.Text = QString::fromUtf8(p.Utf8.data(), static_cast<qsizetype>(p.Utf8.size()));
        p.FromUtf8 = false;
    }
    return p.Text;
}

void TStatusBar::SetPanelText(int i, const QString& text) {
    if (i < 0 || i >= PanelCount())
        return;
    TPanel& p = Panels[static_cast<std::size_t>(i)];
    // While FromUtf8 is set, Text is out of date, so a match with it proves nothing.
    if (!p.FromUtf8 && p.Text == text)
        return;
    p.Text = text;
    p.FromUtf8 = false;
    Changed();
}

void TStatusBar::SetPanelTextUtf8(int i, std::string_view text) {
    if (i < 0 || i >= PanelCount())
        return;
    TPanel& p = Panels[static_cast<std::size_t>(i)];
    // Utf8 keeps its old bytes after a conversion or a SetPanelText, so they count only while the
    // flag is set.
    if (p.FromUtf8 && p.Utf8 == text)
        return;
    p.Utf8.assign(text);
    p.FromUtf8 = true;
    Changed();
}

void TStatusBar::Changed() {
    if (UpdatePending)
        return;
    UpdatePending = true;
    update();
}

int TStatusBar::PanelWidth(int i) const {
    if (i < 0 || i >= PanelCount())
        return 0;
    return Panels[static_cast<std::size_t>(i)].Width;
}

void TStatusBar::SetPanelWidth(int i, int width) {
    if (i < 0 || i >= PanelCount() || width == Panels[static_cast<std::size_t>(i)].Width)
        return;
    Panels[static_cast<std::size_t>(i)].Width = width;
    Changed();
}

namespace {

// Each panel ends in a 2-pixel edge; its text keeps 4 pixels on each side.
constexpr int EdgeWidth = 2;
constexpr int TextMargin = 4;

} // namespace

int TStatusBar::LeftOf(std::size_t i) const {
    int left = 0;
    // Negative widths are stored as given but take no space here.
    for (std::size_t j = 0; j < i; ++j)
        left += std::max(Panels[j].Width, 0);
    return left;
}

QRect TStatusBar::PanelRect(int i) const {
    if (i < 0 || i >= PanelCount())
        return {};
    // The index check has already returned for a bar without panels, so the subtraction can't
    // wrap.
    const std::size_t last = Panels.size() - 1;
    const int lastWidth = std::max(Panels[last].Width, 0);
    // With widths 100, 80, 60 in a bar of 200, the last panel starts at min(180, 140) = 140, and
    // panel 1 shrinks to 100..140. In a bar of 300 it starts at 180 and grows to 120.
    const int lastLeft = std::max(0, std::min(LeftOf(last), width() - lastWidth));
    if (static_cast<std::size_t>(i) == last)
        return {lastLeft, 0, std::max(lastWidth, width() - lastLeft), height()};
    const auto index = static_cast<std::size_t>(i);
    const int left = std::min(LeftOf(index), lastLeft);
    const int right = std::min(LeftOf(index) + std::max(Panels[index].Width, 0), lastLeft);
    return {left, 0, right - left, height()};
}

QRect TStatusBar::PanelTextRect(int i) const {
    const QRect panel = PanelRect(i);
    return panel.adjusted(TextMargin, 1, -EdgeWidth - TextMargin, -1);
}

int TStatusBar::WidthFor(const QString& text) const {
    // Adds back the 10 pixels that PanelTextRect takes off the panel's width.
    return fontMetrics().horizontalAdvance(text) + 2 * TextMargin + EdgeWidth;
}

void TStatusBar::SetPanelNote(int i, const QString& note) {
    // No repaint is needed, as a note appears only in the tooltip.
    if (i >= 0 && i < PanelCount())
        Panels[static_cast<std::size_t>(i)].Note = note;
}

QString TStatusBar::PanelToolTip(int i) const {
    if (i < 0 || i >= PanelCount())
        return {};
    const QString& text = TextOf(static_cast<std::size_t>(i));
    QStringList parts;
    if (fontMetrics().horizontalAdvance(text) > PanelTextRect(i).width())
        parts << text;
    const QString& note = Panels[static_cast<std::size_t>(i)].Note;
    if (!note.isEmpty() && note != text)
        parts << note;
    return parts.join(QLatin1Char('\n'));
}

bool TStatusBar::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    for (int i = 0; i < PanelCount(); ++i) {
        if (!PanelRect(i).contains(help->pos()))
            continue;
        const QString tip = PanelToolTip(i);
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, this, PanelRect(i));
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void TStatusBar::paintEvent(QPaintEvent*) {
    // Cleared before drawing, or Changed would never ask for another paint.
    UpdatePending = false;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QColor shadow = palette().color(QPalette::Mid);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect panel = PanelRect(i);
        if (panel.width() <= EdgeWidth)
            continue;
        // A panel at 0 with width 50 has right() 49, so its line is at 48.
        const int edge = panel.right() - (EdgeWidth - 1);
        painter.setPen(shadow);
        painter.drawLine(edge, 1, edge, height() - 2);
        const QRect textRect = PanelTextRect(i);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setClipRect(textRect);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         TextOf(static_cast<std::size_t>(i)));
        // Otherwise the next panel's edge would be clipped to this text area.
        painter.setClipping(false);
    }
}
