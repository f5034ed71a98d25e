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

class TSystemClock final : public TClock {
public:
    std::int64_t MonotonicMs() const override {
        static const clockid_t id = PumpClock();
        timespec ts{};
        clock_gettime(id, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};

const TSystemClock systemClock;
const TClock* current = &systemClock;

} // namespace

const TClock& TClock::Instance() {
    return *current;
}

void TClock::SetInstance(const TClock* clock) {
    current = clock ? clock : &systemClock;
}

bool LocalTimeOf(std::int64_t UnixSeconds, TLocalDateTime& Local) {
    static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t would wrap in 2038");
    const std::time_t t = static_cast<std::time_t>(UnixSeconds);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return false;
    Local.Year = std::int64_t{local.tm_year} + 1900;
    Local.Month = static_cast<unsigned>(local.tm_mon + 1);
    Local.Day = static_cast<unsigned>(local.tm_mday);
    Local.SecondOfDay =
        local.tm_hour * 3600 + local.tm_min * 60 + (local.tm_sec < 59 ? local.tm_sec : 59);
    return true;
}

bool LocalDate(std::int64_t unixSeconds, std::int64_t& year, unsigned& month, unsigned& day) {
    TLocalDateTime local;
    if (!LocalTimeOf(unixSeconds, local))
        return false;
    year = local.Year;
    month = local.Month;
    day = local.Day;
    return true;
}

void ReadTimeZone() {
    ::tzset();
}

} // namespace platform
