// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for large buffers that are filled front to back at once (the row
// texts of a long result list, a saved search read whole).
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

struct TFreeMemory {
    void operator()(char* p) const noexcept;
};

using TLargeBuffer = std::unique_ptr<char[], TFreeMemory>;

/// Uninitialised memory of at least bytes bytes; throws std::bad_alloc when
/// there is none. With hugePages, where the system offers them, the buffer
/// lies on 2 MiB pages: filling it then costs a page fault per 2 MiB rather
/// than per 4 KiB, and page faults are what filling a fresh buffer costs
/// most. Worth it only for buffers that will be filled, since each page
/// touched is wholly resident.
TLargeBuffer AllocateLarge(std::size_t bytes, bool hugePages);

/// The size of a memory page.
std::size_t PageSize();

/// Uninitialised memory of bytes bytes that starts on a page; throws
/// std::bad_alloc when there is none. Reads into such a buffer run several
/// times faster than into an unaligned one.
TLargeBuffer AllocatePageAligned(std::size_t bytes);

} // namespace platform
