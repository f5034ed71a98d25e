/*
 * Keeps one text and one width per panel and paints them side by side from the left. Setters
 * ignore an index out of range or an unchanged value; otherwise they store it and go through
 * Changed, which asks for one repaint however many changes come before it. UTF-8 text is stored as
 * bytes and decoded by TextOf only when a paint or PanelText needs it.
 */
#include "app/StatusBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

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
    Panel& p = Panels[i];
    // While FromUtf8 is set, Utf8 holds the current text and Text is stale. Decoding clears the
    // flag, so later reads cost nothing.
    if (p.FromUtf8) {
        p.Text = QString::fromUtf8(p.Utf8.data(), static_cast<qsizetype>(p.Utf8.size()));
        p.FromUtf8 = false;
    }
    return p.Text;
}

void TStatusBar::SetPanelText(int i, const QString& text) {
    if (i < 0 || i >= PanelCount())
        return;
    Panel& p = Panels[static_cast<std::size_t>(i)];
    if (!p.FromUtf8 && p.Text == text)
        return;
    p.Text = text;
    p.FromUtf8 = false;
    Changed();
}

void TStatusBar::SetPanelTextUtf8(int i, std::string_view text) {
    if (i < 0 || i >= PanelCount())
        return;
    Panel& p = Panels[static_cast<std::size_t>(i)];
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

void TStatusBar::paintEvent(QPaintEvent*) {
    // Cleared before drawing, so that the next change can request a paint again; left set, it
    // would make Changed return early for good.
    UpdatePending = false;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QColor shadow = palette().color(QPalette::Mid);
    int x = 0;
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        // The last panel takes the rest of the bar, as a status bar's last panel does.
        const bool last = i + 1 == Panels.size();
        // With widths 500, 500 and 50, a bar of 1200 gives the last panel 200 pixels; a bar of 900
        // leaves it its own 50, beyond the edge.
        const int w = last ? std::max(Panels[i].Width, width() - x) : std::max(Panels[i].Width, 0);
        const QRect cell(x, 1, w - 2, height() - 2);
        if (cell.width() > 0) {
            painter.setPen(shadow);
            painter.drawLine(cell.topRight() + QPoint(1, 0), cell.bottomRight() + QPoint(1, 0));
            painter.setPen(palette().color(QPalette::WindowText));
            const QRect textRect = cell.adjusted(4, 0, -4, 0);
            painter.setClipRect(textRect);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             TextOf(i));
            // The next panel's separator lies outside this text's clip and would not show if it
            // stayed on.
            painter.setClipping(false);
        }
        x += w;
    }
}
