// SPDX-License-Identifier: GPL-3.0-or-later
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

/// Moves the bar one step on, from 0 to its maximum again and again. The bar
/// takes the step when the window next paints (ShowPendingProgress): its own
/// test for a visible change costs more than the rest of a row.
void StepProgress(QProgressBar* bar);

/// Puts the steps taken since the last paint on the bar, unless it was set
/// anew meanwhile.
void ShowPendingProgress(QProgressBar* bar);

/// Drops the steps not shown yet; for a walk that starts or ends, which sets
/// the bar itself.
void ForgetPendingProgress();

/// The threads a content search uses, the window's own included; 0 (the
/// default) for as many as the process may run on, growing to a few per
/// processor while the files come from a disk. Taken when a walk starts.
void SetSearchThreads(int Threads);
/// Makes the workers that decide files ahead of a new walk.
void StartLookahead();
/// Drops what the workers decided or read ahead, at once; for a walk that
/// pauses or is aborted.
void DropLookahead();
/// Ends the workers with the walk.
void EndLookahead();

/// Forgets the files a content search could not read; for a new search.
void ForgetUnreadable();
/// How many files the search in hand could not read.
int UnreadableCount();
/// How many files of the search in hand were left unchecked because the
/// pattern hit a limit on them.
int TooComplexCount();

} // namespace unit1search
