// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end dateisuche-cli (Ctrl+C, timeout's SIGTERM, a closed
// terminal's SIGHUP, a closed pipe's SIGPIPE): noted, so that the program
// stops between two entries, writes what it found and then ends by the same
// signal, as its caller expects of a program a signal ended.
#pragma once

namespace cli {

/// Installs the handlers, except for a signal that was ignored at start (a
/// job started in the background of a script ignores SIGINT, and stays so).
/// Each handler of a signal a user sends acts once: the same signal again
/// ends the program at once.
void CatchEndingSignals();

/// The first signal caught, or 0.
int CaughtSignal();

/// Ends the program by the signal, with its default action, as though no
/// handler had caught it. Returns only where the signal does not end the
/// program, with the status a shell would give for it (128 + the signal).
int EndBySignal(int signal);

} // namespace cli
