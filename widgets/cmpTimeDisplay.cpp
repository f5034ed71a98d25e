// SPDX-License-Identifier: GPL-3.0-or-later
// TTimeDisplay: the self-drawn elapsed-time control next to "Suche Dauer".
#include "cmpTimeDisplay.h"

#include <QPaintEvent>
#include <QRegion>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// The frame edges are lines that include their start and exclude their end
// point, in either direction; drawn as filled pixels to stay exact.
void HLine(QPainter& canvas, int x0, int x1, int y, const QColor& color) {
    if (x0 == x1)
        return;
    const int from = x0 < x1 ? x0 : x1 + 1;
    canvas.fillRect(QRect(from, y, std::abs(x1 - x0), 1), color);
}

void VLine(QPainter& canvas, int x, int y0, int y1, const QColor& color) {
    if (y0 == y1)
        return;
    const int from = y0 < y1 ? y0 : y1 + 1;
    canvas.fillRect(QRect(x, from, 1, std::abs(y1 - y0)), color);
}

} // namespace

TTimeDisplay::TTimeDisplay(QWidget* owner) : QWidget(owner) {
    resize(100, 20);
}

void TTimeDisplay::SetTime(std::int32_t value) {
    if (value == FTime)
        return;
    FTime = value;
    // C++ division truncates toward zero, as the split wants for negative times.
    FCS = (value % 1000) / 10;
    FSecs = value / 1000;
    FMins = FSecs / 60;
    FSecs = FSecs % 60;
    FHours = FMins / 60;
    FMins = FMins % 60;

    // Redraw the text now rather than at the next paint. The text is not
    // clipped to InnerRect, so the old and the new text areas are included.
    QRegion area(ToQRect(FInnerRect));
    area += FTextRect;
    area += TextRect(fontMetrics(), TimeText());
    repaint(area);
}

void TTimeDisplay::SetBevelInner(TBevelCut value) {
    if (value == FBevelInner)
        return;
    FBevelInner = value;
    update();
}

void TTimeDisplay::SetBevelOuter(TBevelCut value) {
    if (value == FBevelOuter)
        return;
    FBevelOuter = value;
    update();
}

void TTimeDisplay::SetBorderStyle(TBorderStyle value) {
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    update();
}

void TTimeDisplay::SetAlignment(TAlignment value) {
    if (value == FAlignment)
        return;
    FAlignment = value;
    update();
}

QString TTimeDisplay::TimeText() const {
    // Hours right-aligned in two places with a blank, the rest two digits;
    // negative parts keep their sign in front of the digits.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%2d:%2.2d:%2.2d.%2.2d", FHours, FMins, FSecs, FCS);
    return QString::fromLatin1(buffer);
}

int TTimeDisplay::TextLeft(int textWidth) const {
    switch (FAlignment) {
    case taRightJustify:
        return FInnerRect.Right - textWidth - 1;
    case taCenter:
        return (FInnerRect.Right - FInnerRect.Left - textWidth) / 2 + FInnerRect.Left;
    case taLeftJustify:
        break;
    }
    return FInnerRect.Left + 1;
}

QRect TTimeDisplay::TextRect(const QFontMetrics& metrics, const QString& text) const {
    const int width = metrics.horizontalAdvance(text);
    const int x = TextLeft(width);
    const QRect ink = metrics.boundingRect(text).translated(x, 1 + metrics.ascent());
    return ink.united(QRect(x, 1, width, metrics.height()));
}

void TTimeDisplay::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(palette().color(foregroundRole()), 1));
    canvas.setFont(font());
    canvas.setBrush(palette().color(backgroundRole()));

    const int cw = width();
    const int ch = height();
    const int b = FBevelInner != bvNone ? 2 : FBevelOuter != bvNone ? 1 : 0;
    DrawBevel(canvas, 0, 0, cw - 1, ch - 1, FBevelOuter);
    DrawBevel(canvas, 1, 1, cw - 3, ch - 3, FBevelInner);
    FInnerRect = TRect{b, b, cw - 2 * b, ch - 2 * b};
    DrawTime(canvas);
}

void TTimeDisplay::DrawTime(QPainter& canvas) {
    ++FDrawCount;
    const QString text = TimeText();
    const QFontMetrics metrics = canvas.fontMetrics();
    const int x = TextLeft(metrics.horizontalAdvance(text));

    canvas.fillRect(ToQRect(FInnerRect), canvas.brush());
    canvas.drawText(QPoint(x, 1 + metrics.ascent()), text);
    FTextRect = TextRect(metrics, text);
}

void TTimeDisplay::DrawBevel(QPainter& canvas, int X, int Y, int W, int H, TBevelCut kind) {
    if (kind != bvLowered && kind != bvRaised)
        return;
    QColor first = palette().color(QPalette::Dark);
    QColor second = palette().color(QPalette::Light);
    if (kind == bvRaised)
        std::swap(first, second);

    // Left and top edge, then right and bottom edge.
    VLine(canvas, X, Y + H, Y, first);
    HLine(canvas, X, X + W + 1, Y, first);
    VLine(canvas, X + W, Y + 1, Y + H, second);
    HLine(canvas, X + W, X, Y + H, second);
}
