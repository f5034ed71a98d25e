// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/RunCommands.h"

namespace search {

TCommandStates CommandStates(const TActivity& a) {
    const bool newSearch = !a.RowsBusy && a.StartFolderExists;
    switch (a.Walk) {
    case TWalkPhase::None:
        return {.Start = newSearch, .Save = !a.RowsBusy, .Open = !a.RowsBusy};
    case TWalkPhase::Paused:
        // Continuing goes on whatever else runs; with RunState other than 1
        // (a deletion during the pause) the start command begins anew instead.
        return {.Start = a.RunState == 1 || newSearch};
    case TWalkPhase::Running:
    case TWalkPhase::PausePending:
    case TWalkPhase::Ending:
        break;
    }
    return {};
}

} // namespace search
