// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Pump.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <utility>
#include <vector>

namespace app {
namespace {
constexpr std::int64_t PumpIntervalMs = 10;
// Painting a list that grows by thousands of rows costs far more than the work
// between two pumps, so during long work the window paints at most this often,
// while keys, clicks and timers are still answered at every pump.
constexpr std::int64_t PaintIntervalMs = 200;
std::int64_t lastPump = 0;
std::int64_t lastPaint = 0;
bool pumpedOnce = false;
bool holdPaints = false;

/// While paints are held, a request to paint is put back at the end of the
/// queue instead of carried out; the next pump that paints, or the event
/// loop, finds it there. Nothing is lost: the widgets keep their dirty
/// regions, and the request is the one their repaint manager waits for.
class TPaintHold : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!holdPaints || event->type() != QEvent::UpdateRequest)
            return false;
        QCoreApplication::postEvent(receiver, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
        return true;
    }
};

QPointer<TPaintHold> paintHold;

struct TPaintHook {
    QPointer<QObject> Owner;
    std::function<void()> Run;
};
std::vector<TPaintHook> paintHooks;

void RunPaintHooks() {
    std::erase_if(paintHooks, [](const TPaintHook& h) { return h.Owner.isNull(); });
    // A hook may pump in turn; it works on a copy.
    const std::vector<TPaintHook> hooks = paintHooks;
    for (const TPaintHook& h : hooks)
        if (h.Owner)
            h.Run();
}

void Pump(std::int64_t now, bool paint) {
    lastPump = now;
    pumpedOnce = true;
    if (paint) {
        lastPaint = now;
        RunPaintHooks();
    }
    if (!paintHold) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            paintHold = new TPaintHold(app);
            app->installEventFilter(paintHold);
        }
    }
    const bool outer = std::exchange(holdPaints, !paint);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    holdPaints = outer;
}

} // namespace

void ProcessMessagesNow() {
    Pump(platform::TClock::Instance().MonotonicMs(), true);
}

void ProcessMessages() {
    const std::int64_t now = platform::TClock::Instance().MonotonicMs();
    if (pumpedOnce && now - lastPump < PumpIntervalMs)
        return;
    Pump(now, now - lastPaint >= PaintIntervalMs);
}

void AtPaint(QObject* Owner, std::function<void()> Hook) {
    paintHooks.push_back({Owner, std::move(Hook)});
}

} // namespace app
