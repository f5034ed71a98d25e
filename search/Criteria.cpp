// The date filter and the content test.
#include "search/Criteria.h"

#include "platform/Clock.h"

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <fcntl.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace search {

namespace {

// Julian day number of 1970-01-01.
constexpr std::int64_t UnixEpochJulianDay = 2440588;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

/// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/// Turns A-Z into a-z in place and leaves every other byte alone. Written on
/// vectors of 16 signed bytes, as a byte loop is not vectorised at -O2 and
/// unsigned byte comparisons have no SSE2 instruction (bytes from 0x80 on are
/// negative here, so they are never taken for letters).
void FoldAscii(char* p, std::size_t n) {
    using V = signed char __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + sizeof(V) <= n; i += sizeof(V)) {
        V v;
        std::memcpy(&v, p + i, sizeof(V));
        const V upper =
            (v > static_cast<signed char>('A' - 1)) & (v < static_cast<signed char>('Z' + 1));
        v += upper & static_cast<signed char>(0x20);
        std::memcpy(p + i, &v, sizeof(V));
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (static_cast<unsigned char>(c - 'A') < 26)
            p[i] = static_cast<char>(c + 0x20);
    }
}

bool Contains(const char* data, std::size_t len, const std::string& needle) {
    return len >= needle.size() && ::memmem(data, len, needle.data(), needle.size()) != nullptr;
}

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
    const std::size_t n = FNeedle.size();
    if (n == 0 || Len < n)
        return false;
    if (!FIgnoreCase && n == 1)
        return std::memchr(Data, FNeedle[0], Len) != nullptr;
    // Candidates are the starts s in [0, last]; blocks of starts are tested
    // at once by comparing the bytes at s + FRare1 and s + FRare2.
    const std::size_t last = Len - n;
    std::size_t s = 0;
#if defined(__x86_64__)
    const auto c1 = static_cast<unsigned char>(FNeedle[FRare1]);
    const auto c2 = static_cast<unsigned char>(FNeedle[FRare2]);
    const unsigned char or1 = FIgnoreCase && IsAsciiLetter(c1) ? 0x20 : 0;
    const unsigned char or2 = FIgnoreCase && IsAsciiLetter(c2) ? 0x20 : 0;
    const auto verify = [&](std::size_t at) { return MatchesAt(Data + at); };
    const bool rarerFirst = Commonness(c1) <= Commonness(c2);
    s = HasAvx2 ? ScanAvx2(Data, last, FRare1, FRare2, c1, c2, or1, or2, rarerFirst, verify)
                : ScanSse2(Data, last, FRare1, FRare2, c1, c2, or1, or2, verify);
    if (s == std::string::npos)
        return true;
#endif
    for (; s <= last; ++s) {
        if (MatchesAt(Data + s))
            return true;
    }
    return false;
}

namespace {

/// Rewrites every line end (CR LF, LF or CR) as CR LF; PrevCR carries a CR at
/// the end of one piece over to the next.
void NormaliseLineEnds(std::string_view in, std::string& out, bool& PrevCR) {
    out.clear();
    out.reserve(in.size() + in.size() / 8);
    for (const char c : in) {
        if (c == '\r') {
            out += "\r\n";
            PrevCR = true;
        } else if (c == '\n') {
            if (!PrevCR)
                out += "\r\n";
            PrevCR = false;
        } else {
            out += c;
            PrevCR = false;
        }
    }
}

/// A decoder that tells how many bytes of an unfinished sequence it holds.
/// Decoding the whole file at once turns each of them into U+FFFD; a stream
/// has to do that itself once the file has ended.
class TStreamDecoder : public QStringDecoder {
public:
    using QStringDecoder::QStringDecoder;
    qsizetype HeldBytes() const { return state.remainingChars; }
};

} // namespace

std::int64_t DateToUnixSeconds(const QDateTime& Value, bool ApplyTimeZone) {
    const QDate date = Value.date();
    const QTime time = Value.time();
    // Days so far out that their seconds do not fit stay at the ends.
    std::int64_t count;
    const std::int64_t day = DayValue(date);
    if (__builtin_mul_overflow(day, 86400, &count))
        return day < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
    count += std::int64_t{time.hour()} * 3600 + std::int64_t{time.minute()} * 60 + time.second();
    if (ApplyTimeZone) {
        const QDateTime local(date, QTime(time.hour(), time.minute(), time.second()),
                              Qt::LocalTime);
        count -= local.offsetFromUtc();
    }
    return count;
}

std::int64_t DayValue(QDate Date) {
    if (!Date.isValid())
        return std::numeric_limits<std::int64_t>::min();
    return Date.toJulianDay() - UnixEpochJulianDay;
}

std::int64_t FileDay(platform::FileTime Time) {
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (platform::LocalDate(Time.Sec, year, month, day))
        return DaysFromCivil(year, month, day);
    return FloorDiv(Time.Sec, 86400);
}

bool DateVerdict(int DateMode, std::int64_t F, std::int64_t D1, std::int64_t D2) {
    switch (DateMode) {
    case dmBefore:
        return F <= D1;
    case dmAfter:
        return F >= D1;
    case dmOn:
        return F == D1;
    case dmBetween:
        return D1 <= F && F <= D2;
    default:
        return true;
    }
}

bool DateFilterActive(const TSearchCriteria& Criteria) {
    return Criteria.DateMode >= dmBefore && Criteria.DateMode <= dmBetween;
}

bool TestsContentFirst(int DirFd, platform::EntryType Listed, const TSearchCriteria& Criteria) {
    return DirFd >= 0 && Listed == platform::EntryType::Regular && !DateFilterActive(Criteria);
}

bool SettledByContent(const TContentResult& Result) {
    return Result.Outcome != TContentOutcome::NotRegular &&
           !(Result.Outcome == TContentOutcome::Failed && Result.Error == ENOENT);
}

bool DatePasses(const TSearchCriteria& Criteria, platform::FileTime LastChange) {
    // The file's day is only worked out when a mode needs it.
    if (!DateFilterActive(Criteria))
        return true;
    return DateVerdict(Criteria.DateMode, FileDay(LastChange), DayValue(Criteria.Date1),
                       DayValue(Criteria.Date2));
}

bool TextFilterActive(const QString& Text) {
    // Trimming drops every character up to the blank, control characters
    // included; anything else left over makes the filter active.
    return std::any_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() > 0x20; });
}

bool FolderPassesMasks(bool ValidDirectoryInclude, bool ValidDirectoryExclude) {
    return ValidDirectoryInclude && !ValidDirectoryExclude;
}

bool IsExistingFile(const std::optional<platform::EntryState>& State) {
    return State && !State->IsDirectory && !platform::IsDanglingLink(*State);
}

bool FileNamePasses(bool ValidMaskInclude, bool ValidMaskExclude) {
    return ValidMaskInclude && !ValidMaskExclude;
}

// --- TContentMatcher ---------------------------------------------------------

namespace {
std::string Utf8Of(const QString& Text) {
    const QByteArray utf8 = Text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}
} // namespace

TContentMatcher::TContentMatcher(const QString& Text, bool CaseSensitive)
    : FText(Text), FCaseSensitive(CaseSensitive), Needle(Utf8Of(Text)),
      Finder(Needle, !CaseSensitive) {
    Fold = !CaseSensitive;
    if (Fold)
        FoldAscii(Needle.data(), Needle.size());
    LineBreaks = Needle.find_first_of("\r\n") != std::string::npos;
    DecodeUtf8 = CaseSensitive && Text.contains(QChar(QChar::ReplacementCharacter));

    const std::size_t page = platform::PageSize();
    const std::size_t tail = Needle.empty() ? 0 : Needle.size() - 1;
    Headroom = (tail + page - 1) / page * page;
    Buffer = platform::AllocatePageAligned(Headroom + ChunkSize);
}

TContentMatcher::~TContentMatcher() = default;

TContentResult TContentMatcher::Search(const std::string& Path,
                                       const std::function<bool()>& KeepGoing) {
    return SearchAt(AT_FDCWD, Path, KeepGoing);
}

TContentResult TContentMatcher::SearchAt(int DirFd, const std::string& Name,
                                         const std::function<bool()>& KeepGoing, bool KnownRegular,
                                         platform::EntryState* State) {
    using O = TContentOutcome;
    if (Needle.empty())
        return {O::NotFound};

    // Only regular files are opened: opening a FIFO can block and opening a
    // device can have effects of its own.
    if (!KnownRegular) {
        int error = 0;
        if (!platform::IsRegularFileAt(DirFd, Name, error))
            return error != 0 ? TContentResult{O::Failed, error} : TContentResult{O::NotRegular};
    }

    const int fd = platform::OpenForReadingAt(DirFd, Name);
    if (fd < 0)
        return {O::Failed, errno};
    const platform::FdCloser closer(fd);
    // The entry may have been replaced since it was seen.
    platform::EntryState opened;
    if (!platform::GetOpenFileState(fd, opened))
        return {O::Failed, errno};
    if (State)
        *State = opened;
    if (!opened.IsRegular)
        return {O::NotRegular};

    File f;
    f.Fd = fd;
    f.Size = opened.Size;
    char* const chunk = Buffer.get() + Headroom;
    const std::ptrdiff_t got = f.Read(chunk, ChunkSize);
    if (got < 0)
        return {O::Failed, f.Error};

    const auto* b = reinterpret_cast<const unsigned char*>(chunk);
    Encoding enc = Encoding::Utf8;
    std::size_t skip = 0;
    if (got >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        skip = 3;
    } else if (got >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        enc = Encoding::Utf16LE;
        skip = 2;
    } else if (got >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        enc = Encoding::Utf16BE;
        skip = 2;
    }

    // A needle without CR, LF and U+FFFD cannot tell the file's bytes from the
    // decoded text with its CR LF line ends, so UTF-8 files are searched as
    // they are.
    if (enc == Encoding::Utf8 && !DecodeUtf8 && !LineBreaks)
        return SearchRaw(f, static_cast<std::size_t>(got), skip, KeepGoing);
    return SearchDecoded(f, static_cast<std::size_t>(got), skip, enc, KeepGoing);
}

TContentResult TContentMatcher::SearchRaw(File& f, std::size_t got, std::size_t skip,
                                          const std::function<bool()>& KeepGoing) {
    using O = TContentOutcome;
    const std::size_t n = Needle.size();
    char* const chunk = Buffer.get() + Headroom;
    std::size_t keep = 0; // bytes of the previous chunk's end, just before chunk
    for (;;) {
        char* const fresh = chunk + skip;
        char* const end = chunk + got;
        char* const begin = keep > 0 ? chunk - keep : fresh;
        const auto len = static_cast<std::size_t>(end - begin);
        if (Finder.Contains(begin, len))
            return {O::Found};
        if (got < ChunkSize)
            return {O::NotFound};

        keep = std::min(n - 1, len);
        std::memmove(chunk - keep, end - keep, keep);
        skip = 0;
        if (KeepGoing && !KeepGoing())
            return {O::Stopped};
        const std::ptrdiff_t r = f.Read(chunk, ChunkSize);
        if (r < 0)
            return {O::Failed, f.Error};
        if (r == 0)
            return {O::NotFound};
        got = static_cast<std::size_t>(r);
    }
}

TContentResult TContentMatcher::SearchDecoded(File& f, std::size_t got, std::size_t skip,
                                              Encoding enc,
                                              const std::function<bool()>& KeepGoing) {
    using O = TContentOutcome;
    const std::size_t n = Needle.size();
    char* const chunk = Buffer.get() + Headroom;

    // The byte-order mark is gone already; a second one is text.
    std::optional<TStreamDecoder> decoder;
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    if (enc == Encoding::Utf16LE)
        decoder.emplace(QStringConverter::Utf16LE, flags);
    else if (enc == Encoding::Utf16BE)
        decoder.emplace(QStringConverter::Utf16BE, flags);
    else if (DecodeUtf8)
        decoder.emplace(QStringConverter::Utf8, flags);

    QString pendingHigh;
    std::string window; // the tail of the text so far, then the new text
    std::string decoded;
    std::string normalised;
    bool prevCR = false;
    bool anyText = false;
    char lastChar = 0;
    for (;;) {
        std::string_view piece(chunk + skip, got - skip);
        if (decoder) {
            QString text = pendingHigh;
            text += (*decoder)(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
            // A pair cut by the border is encoded once both halves are there.
            pendingHigh.clear();
            if (got == ChunkSize && !text.isEmpty() && text.back().isHighSurrogate()) {
                pendingHigh = text.back();
                text.chop(1);
            }
            const QByteArray utf8 = text.toUtf8();
            decoded.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            piece = decoded;
        }
        if (!piece.empty()) {
            anyText = true;
            lastChar = piece.back();
        }
        if (LineBreaks) {
            NormaliseLineEnds(piece, normalised, prevCR);
            piece = normalised;
        }
        const std::size_t old = window.size();
        window.append(piece);
        if (Fold)
            FoldAscii(window.data() + old, window.size() - old);
        if (Contains(window.data(), window.size(), Needle))
            return {O::Found};
        window.erase(0, window.size() - std::min(n - 1, window.size()));

        if (got < ChunkSize)
            break;
        if (KeepGoing && !KeepGoing())
            return {O::Stopped};
        const std::ptrdiff_t r = f.Read(chunk, ChunkSize);
        if (r < 0)
            return {O::Failed, f.Error};
        if (r == 0)
            break;
        got = static_cast<std::size_t>(r);
        skip = 0;
    }

    QString rest = pendingHigh;
    if (decoder)
        rest += QString(decoder->HeldBytes(), QChar(QChar::ReplacementCharacter));
    if (!rest.isEmpty()) {
        const QByteArray utf8 = rest.toUtf8();
        window.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        anyText = true;
        lastChar = window.back();
        if (Contains(window.data(), window.size(), Needle))
            return {O::Found};
    }
    // The last line ends in CR LF too, whether or not the file ends with a
    // line end.
    if (LineBreaks && anyText && lastChar != '\r' && lastChar != '\n') {
        window += "\r\n";
        if (Contains(window.data(), window.size(), Needle))
            return {O::Found};
    }
    return {O::NotFound};
}

} // namespace search
