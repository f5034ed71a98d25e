// SPDX-License-Identifier: GPL-3.0-or-later
// Pumping messages: lets the GUI process pending events from inside long work.
#pragma once

#include <functional>

class QObject;

namespace app {

/// Processes pending events, but only when at least 10 ms have passed since
/// it last did, so that a call in a per-entry path costs a clock read. The
/// window paints at most every 200 ms of these pumps; input, timers and the
/// rest are handled at every one.
void ProcessMessages();

/// Processes pending events now, paints included, whatever the time since the
/// last pump.
void ProcessMessagesNow();

/// Runs Hook before every pump that paints, for as long as Owner lives: what
/// only the next paint shows can wait for it instead of being done per entry.
void AtPaint(QObject* Owner, std::function<void()> Hook);

} // namespace app
