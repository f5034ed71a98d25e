// SPDX-License-Identifier: GPL-3.0-or-later
// Scanning key=value text: line ends and the byte-order marks of UTF-16,
// shared by the whole-file index and the two-pass reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace saved {

inline bool IsUtf16(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

/// Finds line ends (CR, LF or CR LF) with memchr. The next CR and the next LF
/// are kept once found, so text with one kind of line end is not searched
/// again for the other kind at every line.
class TLineEnds {
public:
    TLineEnds() = default;
    /// Nothing before begin is a line end.
    TLineEnds(const char* begin, const char* end)
        : End(end), Cr(Search(begin, '\r')), Lf(Search(begin, '\n')) {}
    /// The first CR or LF at or after p, or the end.
    const char* Find(const char* p) {
        if (Cr < p)
            Cr = Search(p, '\r');
        if (Lf < p)
            Lf = Search(p, '\n');
        return std::min(Cr, Lf);
    }

    /// Where the line that ends at lineEnd is followed by the next one.
    static const char* After(const char* lineEnd, const char* end) {
        if (lineEnd == end)
            return end;
        return lineEnd + ((*lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n') ? 2 : 1);
    }

private:
    const char* Search(const char* p, char c) const {
        const void* hit = std::memchr(p, c, static_cast<std::size_t>(End - p));
        return hit ? static_cast<const char*>(hit) : End;
    }
    const char* End = nullptr;
    const char* Cr = nullptr;
    const char* Lf = nullptr;
};

} // namespace saved
