// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>

namespace app {

namespace {

/// A frame a little larger than common window managers draw: a window fitted
/// with it fits under the real frame too, until that is known.
constexpr QMargins EstimatedFrame(8, 32, 8, 8);

std::int64_t Overlap(std::int64_t a, std::int64_t aLength, std::int64_t b, std::int64_t bLength) {
    return std::max<std::int64_t>(0, std::min(a + aLength, b + bLength) - std::max(a, b));
}

/// Keeps Length units starting at Start inside the range; Length fits in it.
int MovedInside(int Start, int Length, int RangeStart, int RangeLength) {
    const std::int64_t last = std::int64_t{RangeStart} + RangeLength - Length;
    return static_cast<int>(std::clamp<std::int64_t>(Start, RangeStart, last));
}

/// Watches the window until its frame is known, then fits it once more.
class TFrameWatch : public QObject {
public:
    explicit TFrameWatch(QWidget* Watched)
        : QObject(Watched), Window(Watched), WantedPos(Watched->pos()),
          WantedSize(Watched->size()) {
        Fit(EstimatedFrame);
        Window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        // A frame is put on before the window manager moves the window into
        // it or activates it; without a window manager the frame stays empty.
        const bool activated = Event->type() == QEvent::WindowActivate;
        if ((!activated && Event->type() != QEvent::Move) || !Window->windowHandle())
            return false;
        const QMargins frame = Window->windowHandle()->frameMargins();
        if (frame.isNull() && !activated)
            return false;
        const bool untouched = Window->pos() == FittedPos && Window->size() == FittedSize;
        if (untouched && frame != Assumed)
            Fit(frame);
        Window->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    void Fit(QMargins Frame) {
        Assumed = Frame;
        const QRect frame = FitIntoAreas(WantedPos, WantedSize.grownBy(Frame), ScreenAreas());
        // A window's position is its frame's, its size its client area's.
        Window->move(frame.topLeft());
        Window->resize(frame.size().shrunkBy(Frame));
        FittedPos = Window->pos();
        FittedSize = Window->size();
    }

    QWidget* Window;
    QPoint WantedPos;
    QSize WantedSize;
    QMargins Assumed;
    QPoint FittedPos;
    QSize FittedSize;
};

} // namespace

QRect FitIntoAreas(QPoint TopLeft, QSize Size, const QList<QRect>& Areas) {
    const QSize size = Size.expandedTo(QSize(1, 1));
    if (Areas.isEmpty())
        return {TopLeft, size};
    const QRect* area = &Areas.constFirst();
    std::int64_t most = 0;
    for (const QRect& a : Areas) {
        const std::int64_t overlap = Overlap(TopLeft.x(), size.width(), a.x(), a.width()) *
                                     Overlap(TopLeft.y(), size.height(), a.y(), a.height());
        if (overlap > most) {
            most = overlap;
            area = &a;
        }
    }
    const int w = std::min(size.width(), area->width());
    const int h = std::min(size.height(), area->height());
    return {MovedInside(TopLeft.x(), w, area->x(), area->width()),
            MovedInside(TopLeft.y(), h, area->y(), area->height()), w, h};
}

QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            areas.append(screen->availableGeometry());
    return areas;
}

void FitOnScreens(QWidget* Window) {
    new TFrameWatch(Window);
}

} // namespace app
