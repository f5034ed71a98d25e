// SPDX-License-Identifier: GPL-3.0-or-later
// When appended rows reach the views: the decisions of the batch policy for
// short and long lists, with and without flushes before paints, and the
// spacing of batches by the views' layout time.
#include "platform/Clock.h"
#include "results/BatchPolicy.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using results::TBatchPolicy;
using TAnswer = TBatchPolicy::TAnswer;

/// A clock that stands still and counts how often it is read.
class StillClock : public platform::TClock {
public:
    explicit StillClock(std::int64_t at) : Now(at) {}
    std::int64_t MonotonicMs() const override {
        ++Reads;
        return Now;
    }
    std::int64_t Now;
    mutable int Reads = 0;
};

constexpr TAnswer NextPass{TAnswer::NextPass, 0};
constexpr TAnswer SendNow{TAnswer::SendNow, 0};
constexpr TAnswer Wait(std::int64_t ms) {
    return {TAnswer::Wait, ms};
}
constexpr TAnswer Timer = Wait(TBatchPolicy::MaxDelayMs);

struct Case {
    const char* What;
    bool BeforePaints;
    int Stored, Announced;
    TAnswer Answer;
};

TEST(BatchPolicy, AppendedRowsGoWithTheNextPassOrWaitForTheTimer) {
    const Case cases[] = {
        {"a short list sees its rows at once", false, 1, 0, NextPass},
        {"still short", false, 20'000, 19'999, NextPass},
        {"a long list's small batch waits", false, 40'001, 40'000, Timer},
        {"an eighth of a long list goes at once", false, 45'000, 40'000, NextPass},
        {"a little less than an eighth waits", false, 44'999, 40'000, Timer},
        {"with paints, the first screenful goes at once", true, 1'000, 999, NextPass},
        {"with paints, beyond a screenful rows wait", true, 1'001, 1'000, Timer},
        {"with paints, even a large batch waits", true, 100'000, 40'000, Timer},
        {"with paints, a short list beyond a screenful waits", true, 5'000, 2'000, Timer},
    };
    for (const Case& c : cases) {
        TBatchPolicy policy;
        policy.SetFlushedBeforePaints(c.BeforePaints);
        policy.SetSpacing(5'000); // spacing is for paints only
        EXPECT_EQ(policy.Appended(c.Stored, c.Announced), c.Answer) << c.What;
    }
}

struct DueCase {
    const char* What;
    bool BeforePaints;
    std::int64_t SpacingMs;
    int Stored, Announced;
    std::int64_t NowMs; ///< the last batch went out at 10'000
    TAnswer Answer;
    bool ClockRead;
};

TEST(BatchPolicy, BatchesOfALongListKeepTheirSpacingBeforePaints) {
    const DueCase cases[] = {
        {"without paints the timer sends", false, 1'000, 3'000, 2'000, 10'100, SendNow, false},
        {"a spacing within the timer's changes nothing", true, TBatchPolicy::MaxDelayMs, 3'000,
         2'000, 10'100, SendNow, false},
        {"the first screenful goes at once", true, 1'000, 3'000, 999, 10'100, SendNow, false},
        {"nothing pending", true, 1'000, 2'000, 2'000, 10'100, SendNow, false},
        {"within the spacing the batch waits for its rest", true, 1'000, 3'000, 2'000, 10'100,
         Wait(900), true},
        {"at its end the batch goes", true, 1'000, 3'000, 2'000, 11'000, SendNow, true},
        {"and after it", true, 1'000, 3'000, 2'000, 50'000, SendNow, true},
    };
    for (const DueCase& c : cases) {
        TBatchPolicy policy;
        policy.SetFlushedBeforePaints(c.BeforePaints);
        policy.SetSpacing(c.SpacingMs);
        policy.Sent(10'000);
        const StillClock clock(c.NowMs);
        EXPECT_EQ(policy.Due(c.Stored, c.Announced, clock), c.Answer) << c.What;
        // A clock read where it does not decide would move the time of
        // tests that let a clock run on with every reading.
        EXPECT_EQ(clock.Reads > 0, c.ClockRead) << c.What;
    }
}

TEST(BatchPolicy, TheSpacingIsAShareOfTheLayoutTime) {
    TBatchPolicy policy;
    policy.SetFlushedBeforePaints(true);
    // A layout of 30 ms spaces batches 600 ms apart, 100 ms of which passed.
    policy.SetLayoutMs(30);
    EXPECT_EQ(policy.Spacing(), 600);
    policy.Sent(10'000);
    EXPECT_EQ(policy.Due(3'000, 2'000, StillClock(10'100)), Wait(500));
    // A layout too quick to matter (240 ms of spacing, below the 250 ms any
    // batch waits at most) leaves the batches to paints and the timer.
    policy.SetLayoutMs(12);
    EXPECT_EQ(policy.Due(3'000, 2'000, StillClock(10'100)), SendNow);
    policy.SetSpacing(-5);
    EXPECT_EQ(policy.Spacing(), 0);
}

} // namespace
