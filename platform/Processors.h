// SPDX-License-Identifier: GPL-3.0-or-later
// How many processors the process may run on.
#pragma once

namespace platform {

/// The processors of the process's affinity mask (what taskset or a
/// container allows), at least 1.
int UsableProcessors();

} // namespace platform
