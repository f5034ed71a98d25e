// SPDX-License-Identifier: GPL-3.0-or-later
// Time sources, behind one small interface so that tests can replace them,
// and the local calendar date of a point in time.
#pragma once

#include <cstdint>

namespace platform {

class TClock {
public:
    virtual ~TClock() = default;
    /// Milliseconds of a monotonic clock.
    virtual std::int64_t MonotonicMs() const = 0;
    /// The millisecond tick counter: an unsigned 32-bit count widened to 64 bits.
    std::int64_t TickCount() const {
        return static_cast<std::int64_t>(static_cast<std::uint32_t>(MonotonicMs()));
    }

    /// The clock in use; the system's unless a test has set another.
    static const TClock& Instance();
    /// Replaces the clock in use (nullptr restores the system's). The caller
    /// keeps ownership.
    static void SetInstance(const TClock* clock);
};

/// The local calendar date of a time in seconds since 1970-01-01 UTC, with
/// the zone's rules for that date; false when it cannot be worked out.
bool LocalDate(std::int64_t unixSeconds, std::int64_t& year, unsigned& month, unsigned& day);

/// A point in time on the local calendar and clock.
struct TLocalDateTime {
    std::int64_t Year = 0;
    unsigned Month = 0;  ///< 1 to 12
    unsigned Day = 0;    ///< 1 to 31
    int SecondOfDay = 0; ///< 0 to 86,399; a leap second counts as the one before
};

/// The local date and time of a time in seconds since 1970-01-01 UTC, with the
/// zone's rules for that date; false when it cannot be worked out.
bool LocalTimeOf(std::int64_t UnixSeconds, TLocalDateTime& Local);

/// Reads the time zone in force now (TZ, /etc/localtime): the local times
/// that follow use it; the system reads it only once by itself.
void ReadTimeZone();

} // namespace platform
