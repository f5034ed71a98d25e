// SPDX-License-Identifier: GPL-3.0-or-later
// The literal finder: one byte string in buffers, found with vector compares
// of the needle's two rarest bytes.
#include "search/LiteralFinder.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace search {

namespace {

/// How common a byte is in text and program files; the finder below tests the
/// needle's two rarest bytes first, so most of the text is passed over by
/// vector compares without ever comparing the whole needle.
int Commonness(unsigned char c) {
    static constexpr std::string_view ByFrequency = " etanoisrhldcumgfpwybvkzjxq";
    if (const std::size_t at = ByFrequency.find(static_cast<char>(c)); at != std::string_view::npos)
        return 255 - static_cast<int>(at);
    if (c == '\n' || c == 0)
        return 230;
    if (c >= 'A' && c <= 'Z')
        return 150;
    if (c >= '0' && c <= '9')
        return 120;
    if (c < 0x80)
        return 100;
    return 60;
}

unsigned char LowerAscii(unsigned char c) {
    return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<unsigned char>(c + 0x20) : c;
}

bool IsAsciiLetter(unsigned char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

} // namespace

TLiteralFinder::TLiteralFinder(std::string_view Needle, bool IgnoreCase)
    : FNeedle(Needle), FIgnoreCase(IgnoreCase) {
    if (FIgnoreCase) {
        for (char& c : FNeedle)
            c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
    }
    const auto rank = [&](std::size_t i) {
        return Commonness(static_cast<unsigned char>(FNeedle[i]));
    };
    for (std::size_t i = 1; i < FNeedle.size(); ++i) {
        if (rank(i) < rank(FRare1))
            FRare1 = i;
    }
    FRare2 = FRare1 == 0 && FNeedle.size() > 1 ? 1 : 0;
    for (std::size_t i = 0; i < FNeedle.size(); ++i) {
        if (i != FRare1 && rank(i) < rank(FRare2))
            FRare2 = i;
    }
    if (FRare2 < FRare1)
        std::swap(FRare1, FRare2);
}

bool TLiteralFinder::MatchesAt(const char* p) const {
    if (!FIgnoreCase)
        return std::memcmp(p, FNeedle.data(), FNeedle.size()) == 0;
    for (std::size_t i = 0; i < FNeedle.size(); ++i) {
        if (LowerAscii(static_cast<unsigned char>(p[i])) != static_cast<unsigned char>(FNeedle[i]))
            return false;
    }
    return true;
}

#if defined(__x86_64__)
namespace {

/// The starts s in [0, last] whose bytes at s + Rare1 and s + Rare2 may
/// begin the needle are tested 64 at a time; Verify decides about each.
/// Without case a letter is compared with its 0x20 bit set (Or1, Or2), which
/// makes its upper and lower case equal and nothing else. Returns the first
/// start not tested yet, or npos when Verify found the needle.
template <class F>
std::size_t ScanSse2(const char* Data, std::size_t last, std::size_t Rare1, std::size_t Rare2,
                     unsigned char C1, unsigned char C2, unsigned char Or1, unsigned char Or2,
                     F&& Verify) {
    const __m128i or1 = _mm_set1_epi8(static_cast<char>(Or1));
    const __m128i or2 = _mm_set1_epi8(static_cast<char>(Or2));
    const __m128i want1 = _mm_set1_epi8(static_cast<char>(C1));
    const __m128i want2 = _mm_set1_epi8(static_cast<char>(C2));
    const auto block = [&](std::size_t s) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + s + Rare1));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + s + Rare2));
        return _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, or1), want1),
                             _mm_cmpeq_epi8(_mm_or_si128(b, or2), want2));
    };
    std::size_t s = 0;
    for (; s + 64 <= last + 1; s += 64) {
        const __m128i h0 = block(s), h1 = block(s + 16), h2 = block(s + 32), h3 = block(s + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0)
            continue;
        const std::uint64_t mask =
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h0))) |
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h1))) << 16 |
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h2))) << 32 |
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h3))) << 48;
        for (std::uint64_t m = mask; m != 0; m &= m - 1) {
            if (Verify(s + static_cast<std::size_t>(__builtin_ctzll(m))))
                return std::string::npos;
        }
    }
    return s;
}

template <class F>
__attribute__((target("avx2"))) std::size_t
ScanAvx2(const char* Data, std::size_t last, std::size_t Rare1, std::size_t Rare2, unsigned char C1,
         unsigned char C2, unsigned char Or1, unsigned char Or2, bool RarerFirst, F&& Verify) {
    const __m256i or1 = _mm256_set1_epi8(static_cast<char>(Or1));
    const __m256i or2 = _mm256_set1_epi8(static_cast<char>(Or2));
    const __m256i want1 = _mm256_set1_epi8(static_cast<char>(C1));
    const __m256i want2 = _mm256_set1_epi8(static_cast<char>(C2));
    const auto block = [&](std::size_t s) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + s + Rare1));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + s + Rare2));
        return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, or1), want1),
                                _mm256_cmpeq_epi8(_mm256_or_si256(b, or2), want2));
    };
    // The rarer of the two bytes alone passes over most blocks of 128 starts
    // with one load and compare per 32; only a block where it occurs is
    // tested on both bytes.
    const std::size_t rarer = RarerFirst ? Rare1 : Rare2;
    const __m256i orRarer = RarerFirst ? or1 : or2;
    const __m256i wantRarer = RarerFirst ? want1 : want2;
    const auto rare = [&](std::size_t s) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + s + rarer));
        return _mm256_cmpeq_epi8(_mm256_or_si256(a, orRarer), wantRarer);
    };
    std::size_t s = 0;
    for (; s + 64 <= last + 1; s += 64) {
        if (s + 128 <= last + 1) {
            const __m256i any = _mm256_or_si256(_mm256_or_si256(rare(s), rare(s + 32)),
                                                _mm256_or_si256(rare(s + 64), rare(s + 96)));
            if (_mm256_testz_si256(any, any)) {
                s += 64;
                continue;
            }
        }
        const __m256i h0 = block(s), h1 = block(s + 32);
        if (_mm256_testz_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h0, h1)))
            continue;
        const std::uint64_t mask =
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(h0))) |
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(h1))) << 32;
        for (std::uint64_t m = mask; m != 0; m &= m - 1) {
            if (Verify(s + static_cast<std::size_t>(__builtin_ctzll(m))))
                return std::string::npos;
        }
    }
    return s;
}

const bool HasAvx2 = __builtin_cpu_supports("avx2");

} // namespace
#endif

bool TLiteralFinder::Contains(const char* Data, std::size_t Len) const {
    return Find(Data, Len) != std::string::npos;
}

std::size_t TLiteralFinder::Find(const char* Data, std::size_t Len) const {
    constexpr std::size_t none = std::string::npos;
    const std::size_t n = FNeedle.size();
    if (n == 0 || Len < n)
        return none;
    if (!FIgnoreCase && n == 1) {
        const void* at = std::memchr(Data, FNeedle[0], Len);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - Data) : none;
    }
    // Candidates are the starts s in [0, last]; blocks of starts are tested
    // at once by comparing the bytes at s + FRare1 and s + FRare2.
    const std::size_t last = Len - n;
    std::size_t s = 0;
#if defined(__x86_64__)
    const auto c1 = static_cast<unsigned char>(FNeedle[FRare1]);
    const auto c2 = static_cast<unsigned char>(FNeedle[FRare2]);
    const unsigned char or1 = FIgnoreCase && IsAsciiLetter(c1) ? 0x20 : 0;
    const unsigned char or2 = FIgnoreCase && IsAsciiLetter(c2) ? 0x20 : 0;
    std::size_t found = none;
    const auto verify = [&](std::size_t at) {
        if (!MatchesAt(Data + at))
            return false;
        found = at;
        return true;
    };
    const bool rarerFirst = Commonness(c1) <= Commonness(c2);
    s = HasAvx2 ? ScanAvx2(Data, last, FRare1, FRare2, c1, c2, or1, or2, rarerFirst, verify)
                : ScanSse2(Data, last, FRare1, FRare2, c1, c2, or1, or2, verify);
    if (s == none)
        return found;
#endif
    for (; s <= last; ++s) {
        if (MatchesAt(Data + s))
            return s;
    }
    return none;
}

} // namespace search
