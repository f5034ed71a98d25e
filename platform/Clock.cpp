// SPDX-License-Identifier: GPL-3.0-or-later
// The system's monotonic clock and its local calendar.
#include "platform/Clock.h"

#include <ctime>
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

const Clock& Clock::instance() {
    return *current;
}

void Clock::setInstance(const Clock* clock) {
    current = clock ? clock : &systemClock;
}

bool LocalDate(std::int64_t unixSeconds, std::int64_t& year, unsigned& month, unsigned& day) {
    static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t would wrap in 2038");
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return false;
    year = std::int64_t{local.tm_year} + 1900;
    month = static_cast<unsigned>(local.tm_mon + 1);
    day = static_cast<unsigned>(local.tm_mday);
    return true;
}

} // namespace platform
