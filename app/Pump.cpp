#include "app/Pump.h"

#include "platform/Clock.h"

#include <QCoreApplication>

namespace app {
namespace {
constexpr std::int64_t PumpIntervalMs = 10;
std::int64_t lastPump = 0;
bool pumpedOnce = false;
} // namespace

void ProcessMessagesNow() {
    lastPump = platform::Clock::instance().monotonicMs();
    pumpedOnce = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessMessages() {
    const std::int64_t now = platform::Clock::instance().monotonicMs();
    if (pumpedOnce && now - lastPump < PumpIntervalMs)
        return;
    ProcessMessagesNow();
}

} // namespace app
