// The system's monotonic clock.
#include "platform/Clock.h"

#include <time.h>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    std::int64_t monotonicMs() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};

const SystemClock systemClock;
const Clock* current = &systemClock;

} // namespace

const Clock& Clock::instance() { return *current; }

void Clock::setInstance(const Clock* clock) { current = clock ? clock : &systemClock; }

} // namespace platform
