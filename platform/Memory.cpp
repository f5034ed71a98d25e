// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Memory.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

// Both allocators take their block from the C heap and wrap it in a TLargeBuffer, whose deleter
// gives it back with free; failure surfaces as std::bad_alloc.
constexpr std::size_t HugePage = std::size_t{2} << 20;

} // namespace

void TFreeMemory::operator()(char* p) const noexcept {
    std::free(p);
}

TLargeBuffer AllocateLarge(std::size_t bytes, bool hugePages) {
    void* p = nullptr;
#ifdef MADV_HUGEPAGE
    if (hugePages && bytes >= HugePage) {
        // Rounded up so that the size is a multiple of the alignment and the advice covers whole
        // huge pages: 3 MiB becomes 4 MiB.
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        p = std::aligned_alloc(HugePage, rounded);
        // Only advice: without huge pages the buffer works as any other.
        if (p)
            ::madvise(p, rounded, MADV_HUGEPAGE);
    }
#endif
    // Also reached when aligned_alloc failed. One byte stands in for zero, since malloc(0) may
    // return null.
    if (!p)
        p = std::malloc(bytes > 0 ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return TLargeBuffer(static_cast<char*>(p));
}

std::size_t PageSize() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

TLargeBuffer AllocatePageAligned(std::size_t bytes) {
    void* p = nullptr;
    if (::posix_memalign(&p, PageSize(), bytes) != 0)
        throw std::bad_alloc();
    return TLargeBuffer(static_cast<char*>(p));
}

} // namespace platform
