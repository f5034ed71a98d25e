// The system's monotonic clock.
#include "platform/Clock.h"

#include <time.h>

namespace platform {
namespace {

/// The coarse clock where it ticks at least every 5 ms: the pump reads the
/// clock several times for every entry of a walk, and the coarse one costs a
/// seventh of the precise one. A tick count of a few milliseconds is all
/// that the pump and the search time need.
clockid_t PumpClock() {
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0 && res.tv_sec == 0 &&
        res.tv_nsec <= 5'000'000)
        return CLOCK_MONOTONIC_COARSE;
    return CLOCK_MONOTONIC;
}

class SystemClock final : public Clock {
public:
    std::int64_t monotonicMs() const override {
        static const clockid_t id = PumpClock();
        timespec ts{};
        clock_gettime(id, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};

const SystemClock systemClock;
const Clock* current = &systemClock;

} // namespace

const Clock& Clock::instance() { return *current; }

void Clock::setInstance(const Clock* clock) { current = clock ? clock : &systemClock; }

} // namespace platform
