// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/BatchPolicy.h"

#include "platform/Clock.h"

namespace results {

// Appended chooses between the next pass and a wait from the row counts alone; Due holds a batch
// back only while the spacing since the last one runs. Not flushed before paints, with 80000 rows
// announced, 10000 pending go next pass and 9999 wait.
TBatchPolicy::TAnswer TBatchPolicy::Appended(int Stored, int Announced) const {
    const int pending = Stored - Announced;
    const bool now = FlushedBeforePaints
                         ? Announced < ScreenfulRows
                         : Announced < ShortList || pending >= Announced / BatchFraction;
    if (now)
        return {TAnswer::NextPass, 0};
    return {TAnswer::Wait, MaxDelayMs};
}

TBatchPolicy::TAnswer TBatchPolicy::Due(int Stored, int Announced,
                                        const platform::TClock& Now) const {
    // A spacing shorter than the paints' or the timer's makes no difference.
    if (!FlushedBeforePaints || SpacingMs <= MaxDelayMs || Announced < ScreenfulRows ||
        Announced >= Stored)
        return {TAnswer::SendNow, 0};
    // Last batch at 1000, spacing 400, clock at 1100: 300 ms remain.
    const std::int64_t wait = LastBatchMs + SpacingMs - Now.MonotonicMs();
    if (wait > 0)
        return {TAnswer::Wait, wait};
    return {TAnswer::SendNow, 0};
}

} // namespace results
