// SPDX-License-Identifier: GPL-3.0-or-later
// What a program run in a terminal needs to know of it, and the signals that
// end such a program.
#pragma once

namespace platform {

/// Whether the descriptor is a terminal.
bool IsTerminal(int Fd);

/// The columns of the terminal at Fd; 0 when it is none or does not say.
int TerminalColumns(int Fd);

/// Calls Handler when Signal arrives, with the interrupted system calls
/// restarted. With Once the handler runs for the first only, and the same
/// signal again at least SecondSignalMillis later has its default action; one
/// sooner is no one's second keystroke but a copy of the first (timeout and
/// a terminal's kill send one to the program and one to its group), and is
/// let pass. A signal ignored at start (a job started in the background of a
/// script ignores SIGINT) stays ignored: false then.
bool CatchSignal(int Signal, void (*Handler)(int), bool Once);

inline constexpr int SecondSignalMillis = 100;

/// Ends the program by Signal with its default action, as though no handler
/// had caught it. Returns only where that action does not end the program.
void RaiseWithDefaultAction(int Signal);

} // namespace platform
