// Memory for large arrays that are filled once and kept.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace platform {

struct FreeMemory {
    void operator()(char* p) const { std::free(p); }
};
using LargeBlock = std::unique_ptr<char[], FreeMemory>;

/// Bytes uninitialised, on whole huge pages where the system offers them:
/// touching fresh memory costs a fault per 4 KiB page otherwise, which on
/// virtual machines can cost more than filling the page. Throws
/// std::bad_alloc when there is no memory.
LargeBlock AllocateLargeBlock(std::size_t Bytes);

/// The size of the huge pages AllocateLargeBlock aligns to.
constexpr std::size_t LargePageBytes = std::size_t{2} << 20;

} // namespace platform
