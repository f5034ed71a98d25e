// SPDX-License-Identifier: GPL-3.0-or-later
// Finding one byte string in buffers, the inner loop of the content test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace search {

/// Finds one byte string in buffers, optionally with A-Z equal to a-z (and no
/// other byte folded), without copying or folding the buffer.
class TLiteralFinder {
public:
    TLiteralFinder(std::string_view Needle, bool IgnoreCase);
    /// Whether the needle occurs in Data[0, Len); an empty needle never does.
    bool Contains(const char* Data, std::size_t Len) const;
    /// Where the needle first occurs in Data[0, Len); npos when it does not.
    std::size_t Find(const char* Data, std::size_t Len) const;

private:
    bool MatchesAt(const char* p) const;
    std::string FNeedle; ///< lower case when case is ignored
    bool FIgnoreCase;
    std::size_t FRare1 = 0; ///< positions of the needle's two rarest bytes,
    std::size_t FRare2 = 0; ///< FRare1 <= FRare2
};

} // namespace search
