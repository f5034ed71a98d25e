#include "results/Sort.h"

#include "results/ResultModel.h"
#include "results/RowText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>

namespace results {
namespace {

// Rows between two calls of the pump while keys are computed, and the length
// of the runs sorted before they are merged.
constexpr std::size_t KeyChunk = 8192;
constexpr std::size_t RunLength = 16384;

inline unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

/// A stable merge sort of order under less that calls the pump after each
/// sorted run and each merge.
template <typename T, typename Less>
bool StableSort(std::vector<T>& order, const Less& less, const SortPump& pump) {
    const std::size_t n = order.size();
    for (std::size_t lo = 0; lo < n; lo += RunLength) {
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(lo),
                         order.begin() + static_cast<std::ptrdiff_t>(std::min(n, lo + RunLength)),
                         less);
        if (!pump())
            return false;
    }
    if (n <= RunLength)
        return true;
    std::vector<T> merged(n);
    for (std::size_t width = RunLength; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const auto first = order.begin() + static_cast<std::ptrdiff_t>(lo);
            const auto mid = order.begin() + static_cast<std::ptrdiff_t>(std::min(n, lo + width));
            const auto last =
                order.begin() + static_cast<std::ptrdiff_t>(std::min(n, lo + 2 * width));
            // std::merge takes from the first range on ties, which keeps it stable.
            std::merge(first, mid, mid, last, merged.begin() + static_cast<std::ptrdiff_t>(lo),
                       less);
            if (!pump())
                return false;
        }
        order.swap(merged);
    }
    return true;
}

/// A row's sort key: for texts the folded bytes that follow the prefix all
/// keys share, packed big-endian so that one integer comparison decides most
/// pairs; the text itself for the rest.
struct TextEntry {
    std::uint64_t Head;
    const char* Text;
    std::uint32_t Length;
    std::uint32_t Row;
};

struct NumberEntry {
    std::int64_t Key;
    std::uint32_t Row;
};

std::uint64_t FoldedHead(std::string_view text, std::size_t from) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = from + i;
        const unsigned char c = at < text.size() ? Fold(static_cast<unsigned char>(text[at])) : 0;
        head = (head << 8) | c;
    }
    return head;
}

/// Calls make(i) for every row in chunks, with the pump between them.
template <typename Make> bool ForEachRow(std::size_t n, const Make& make, const SortPump& pump) {
    for (std::size_t lo = 0; lo < n; lo += KeyChunk) {
        const std::size_t hi = std::min(n, lo + KeyChunk);
        for (std::size_t i = lo; i < hi; ++i)
            make(i);
        if (!pump())
            return false;
    }
    return true;
}

template <typename Entry> std::vector<std::uint32_t> Rows(const std::vector<Entry>& entries) {
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].Row;
    return order;
}

} // namespace

int CompareText(std::string_view A, std::string_view B) {
    const std::size_t n = std::min(A.size(), B.size());
    const char* a = A.data();
    const char* b = B.data();
    std::size_t i = 0;
    for (;;) {
        // Equal bytes are skipped eight at a time; only a difference needs folding.
        while (i + 8 <= n) {
            std::uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                break;
            i += 8;
        }
        while (i < n && a[i] == b[i])
            ++i;
        if (i == n)
            break;
        const unsigned char ca = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char cb = Fold(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        ++i;
    }
    if (A.size() == B.size())
        return 0;
    return A.size() < B.size() ? -1 : 1;
}

std::string_view FileNamePart(std::string_view Path) {
    const std::size_t sep = Path.find_last_of("\\/:");
    return sep == std::string_view::npos ? Path : Path.substr(sep + 1);
}

std::int64_t SizeValue(std::string_view Text) {
    const char* first = Text.data();
    const char* last = Text.data() + Text.size();
    if (first != last && *first == '+') {
        ++first;
        // A second sign makes it no number.
        if (first != last && (*first == '+' || *first == '-'))
            return 0;
    }
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last)
        return 0;
    return value;
}

int CompareRows(const TSortRule& Rule, TDateFormat& Dates, std::string_view CaptionA,
                std::string_view SizeA, std::string_view DateA, std::string_view CaptionB,
                std::string_view SizeB, std::string_view DateB, std::int64_t NowA,
                std::int64_t NowB) {
    int result = 0;
    switch (Rule.Column) {
    case SizeColumn: {
        const std::int64_t a = SizeValue(SizeA);
        const std::int64_t b = SizeValue(SizeB);
        result = a > b ? 1 : (a < b ? -1 : 0);
        break;
    }
    case NameColumn:
        result = Rule.NameSort ? CompareText(FileNamePart(CaptionA), FileNamePart(CaptionB))
                               : CompareText(CaptionA, CaptionB);
        break;
    case DateColumn: {
        const std::int64_t b = Dates.Parse(DateB).value_or(NowB);
        const std::int64_t a = Dates.Parse(DateA).value_or(NowA);
        // Moments less than a millisecond apart are equal.
        result = a == b ? 0 : (a < b ? -1 : 1);
        break;
    }
    default:
        return 0;
    }
    return Rule.Direction == 1 ? result : -result;
}

std::optional<std::vector<std::uint32_t>> SortOrder(const TResultModel& Model, int Count,
                                                    const TSortRule& Rule, TDateFormat& Dates,
                                                    std::int64_t Now, const SortPump& Pump) {
    const std::size_t n = static_cast<std::size_t>(std::max(0, std::min(Count, Model.Count())));
    if (n < 2 || Rule.Column < NameColumn || Rule.Column > DateColumn) {
        std::vector<std::uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        return order;
    }
    const bool ascending = Rule.Direction == 1;

    if (Rule.Column == NameColumn) {
        const bool names = Rule.NameSort;
        std::vector<TextEntry> entries(n);
        std::string_view first;
        std::size_t shared = std::string_view::npos;
        const bool ok = ForEachRow(
            n,
            [&](std::size_t i) {
                const std::string_view caption = Model.Caption(static_cast<int>(i));
                const std::string_view text = names ? FileNamePart(caption) : caption;
                entries[i] = {0, text.data(), static_cast<std::uint32_t>(text.size()),
                              static_cast<std::uint32_t>(i)};
                if (i == 0) {
                    first = text;
                    shared = text.size();
                    return;
                }
                const std::size_t limit = std::min(shared, text.size());
                std::size_t k = 0;
                while (k < limit && first[k] == text[k])
                    ++k;
                shared = k;
            },
            Pump);
        if (!ok)
            return std::nullopt;
        // Bytes every key shares cannot decide; the head starts after them.
        for (TextEntry& e : entries)
            e.Head = FoldedHead({e.Text, e.Length}, shared);
        const auto less = [shared, ascending](const TextEntry& a, const TextEntry& b) {
            if (a.Head != b.Head)
                return ascending ? a.Head < b.Head : a.Head > b.Head;
            const int c = CompareText(std::string_view(a.Text, a.Length).substr(shared),
                                      std::string_view(b.Text, b.Length).substr(shared));
            return ascending ? c < 0 : c > 0;
        };
        if (!StableSort(entries, less, Pump))
            return std::nullopt;
        return Rows(entries);
    }

    std::vector<NumberEntry> entries(n);
    const bool sizes = Rule.Column == SizeColumn;
    const bool ok = ForEachRow(
        n,
        [&](std::size_t i) {
            const int row = static_cast<int>(i);
            entries[i] = {sizes ? SizeValue(Model.SizeText(row))
                                : Dates.Parse(Model.DateText(row)).value_or(Now),
                          static_cast<std::uint32_t>(i)};
        },
        Pump);
    if (!ok)
        return std::nullopt;
    const auto less = [ascending](const NumberEntry& a, const NumberEntry& b) {
        return ascending ? a.Key < b.Key : a.Key > b.Key;
    };
    if (!StableSort(entries, less, Pump))
        return std::nullopt;
    return Rows(entries);
}

} // namespace results
