// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Processors.h"

#include <sched.h>
#include <unistd.h>

namespace platform {

// Counts the CPUs in the calling thread's affinity mask; if that fails or yields none, takes the
// processors online, and at last 1.
int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

} // namespace platform
