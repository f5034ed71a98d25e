// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the window's start, save and open commands can run, from where the
// walk stands and what else is running, so that each of their buttons is
// enabled exactly when a click would run its command.
#pragma once

namespace search {

/// Where the window's walk stands. The engine's own state lags behind its
/// notifications (inside OnPause it still says a pause is requested), so the
/// run control keeps this one.
enum class TWalkPhase : unsigned char {
    None,         ///< no walk, or the last one has ended
    Running,      ///< from the start or continue command on
    PausePending, ///< the pause command was taken; the walk has not paused yet
    Paused,       ///< the walk has paused and returned
    Ending,       ///< an abort was asked for; the walk has not ended yet
};

/// What the commands depend on.
struct TActivity {
    TWalkPhase Walk = TWalkPhase::None;
    int RunState = 2;
    /// A sort, a save, an open or a deletion is on the stack.
    bool RowsBusy = false;
    /// The start-folder field names an existing folder.
    bool StartFolderExists = false;
};

/// Whether each command would run.
struct TCommandStates {
    bool Start = false; ///< start a search, or continue the paused one
    bool Save = false;
    bool Open = false;
    bool operator==(const TCommandStates&) const = default;
};

/// Which commands can run. Saving needs no rows: the criteria alone make a
/// search worth saving. Opening needs no start folder: the file brings its own.
TCommandStates CommandStates(const TActivity& Activity);

} // namespace search
