// Pumping messages: lets the GUI process pending events from inside long work.
#pragma once

namespace app {

/// Processes pending events, but only when at least 10 ms have passed since
/// it last did, so that a call in a per-entry path costs a clock read.
void ProcessMessages();

/// Processes pending events now, whatever the time since the last pump.
void ProcessMessagesNow();

} // namespace app
