#include "platform/Memory.h"

#include <new>

#include <sys/mman.h>

namespace platform {

LargeBlock AllocateLargeBlock(std::size_t Bytes) {
    const std::size_t size = (Bytes + LargePageBytes - 1) / LargePageBytes * LargePageBytes;
    void* p = std::aligned_alloc(LargePageBytes, size == 0 ? LargePageBytes : size);
    if (!p)
        throw std::bad_alloc();
    // Only a hint: without huge pages the block works the same.
    madvise(p, size, MADV_HUGEPAGE);
    return LargeBlock(static_cast<char*>(p));
}

} // namespace platform
