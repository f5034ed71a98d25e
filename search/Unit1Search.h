// What the search handlers of TForm1 share between their files.
#pragma once

#include <QProgressBar>

namespace unit1search {

/// Sets the progress bar's position for the next pump to show. A progress bar
/// repaints itself at once on every visible change of its value, which at one
/// step per row costs more than the rest of the walk.
inline void SetProgress(QProgressBar* bar, int value) {
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

/// Lets go of the folder the file handler holds open, so that a folder made
/// anew under the same path is opened afresh. Called when a walk starts,
/// continues or ends.
void ForgetWalkFolder();

} // namespace unit1search
