// SPDX-License-Identifier: GPL-3.0-or-later
// TBatchPolicy: when rows appended to the result list reach its views. A
// view lays out every row it knows for each batch, so a long list gets its
// batches less often and appending stays linear; a short one sees its rows at
// once. The model feeds it the counts and carries out its answers; the
// painter feeds it the time the last layout took.
#pragma once

#include <cstdint>

namespace platform {
class TClock;
}

namespace results {

class TBatchPolicy {
public:
    /// What to do with the rows the views have not been told of.
    struct TAnswer {
        enum TKind {
            SendNow,  ///< tell the views at once
            NextPass, ///< tell them with the next pass of the event loop
            Wait,     ///< tell them at the latest after WaitMs (unless told sooner)
        };
        TKind Kind = SendNow;
        std::int64_t WaitMs = 0;
        bool operator==(const TAnswer&) const = default;
    };

    /// The longest a batch waits for its turn.
    static constexpr int MaxDelayMs = 250;
    /// Below this many rows known to the views a batch goes with the next
    /// pass of the loop; above, once it adds a BatchFraction-th to them.
    static constexpr int ShortList = 20000;
    static constexpr int BatchFraction = 8;
    /// With batches sent before paints: the rows that go out at once, more
    /// than a screen shows.
    static constexpr int ScreenfulRows = 1000;
    /// Batches wait at least this many times as long as the views' last
    /// layout of every row took.
    static constexpr int LayoutShare = 20;

    /// Says that whoever paints the views asks Due before each paint: a batch
    /// then waits for the paint (or MaxDelayMs) once the views know more than
    /// a screenful, instead of going out with every pass of the loop.
    void SetFlushedBeforePaints(bool On) { FlushedBeforePaints = On; }
    /// The least time between two batches once the views know more than a
    /// screenful and batches wait for paints. Sending a batch by hand never
    /// waits.
    void SetSpacing(std::int64_t Ms) { SpacingMs = Ms > 0 ? Ms : 0; }
    std::int64_t Spacing() const { return SpacingMs; }
    /// The spacing from the time the views' last layout of every row took:
    /// laying out rows for batches stays a small share of the time, however
    /// long the list grows.
    void SetLayoutMs(std::int64_t Ms) { SetSpacing(LayoutShare * Ms); }
    /// A batch went out at NowMs (on the monotonic clock).
    void Sent(std::int64_t NowMs) { LastBatchMs = NowMs; }

    /// Rows were appended; stored rows in all, announced of them known to
    /// the views: NextPass or Wait.
    TAnswer Appended(int Stored, int Announced) const;
    /// Asked before a paint and when a wait is over: SendNow or Wait. The
    /// clock is read only when the spacing decides.
    TAnswer Due(int Stored, int Announced, const platform::TClock& Now) const;

private:
    bool FlushedBeforePaints = false;
    std::int64_t SpacingMs = 0;
    std::int64_t LastBatchMs = 0;
};

} // namespace results
