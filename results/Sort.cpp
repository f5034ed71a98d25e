// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Sort.h"

#include "results/ResultModel.h"
#include "results/RowText.h"
#include "results/Selection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <numeric>

namespace results {
namespace {

// Rows between two calls of the pump while keys are computed or sorted.
constexpr std::size_t KeyChunk = 8192;
// After a sort, rows lie all over the store: their texts are fetched this
// many rows ahead.
constexpr std::size_t PrefetchRows = 16;
// Groups of equal heads up to this size are sorted by comparison; larger
// ones by radix passes.
constexpr std::size_t SmallGroup = 256;

inline unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

/// Calls the pump once per KeyChunk units of work.
class TPumpMeter {
public:
    explicit TPumpMeter(const TSortPump& pump) : Pump(pump) {}
    bool Step(std::size_t work) {
        Done += work;
        if (Done < KeyChunk)
            return true;
        Done = 0;
        return Pump();
    }
    bool Now() {
        Done = 0;
        return Pump();
    }

private:
    const TSortPump& Pump;
    std::size_t Done = 0;
};

/// A stable least-significant-digit radix sort of [first, last) by the
/// unsigned key key(entry), a byte at a time; bytes that are the same in
/// every key are skipped. buffer holds at least last - first entries. The
/// pump runs after each pass.
template <typename T, typename Key>
bool RadixSort(T* first, T* last, T* buffer, const Key& key, TPumpMeter& meter) {
    const std::size_t n = static_cast<std::size_t>(last - first);
    if (n < 2)
        return true;
    std::vector<std::array<std::uint32_t, 256>> counts(8);
    for (auto& c : counts)
        c.fill(0);
    for (T* e = first; e != last; ++e) {
        const std::uint64_t k = key(*e);
        for (int b = 0; b < 8; ++b)
            ++counts[static_cast<std::size_t>(b)][(k >> (8 * b)) & 0xff];
    }
    if (!meter.Step(n))
        return false;
    T* from = first;
    T* to = buffer;
    for (int b = 0; b < 8; ++b) {
        auto& count = counts[static_cast<std::size_t>(b)];
        // A byte every key shares does not move anything.
        if (std::find(count.begin(), count.end(), static_cast<std::uint32_t>(n)) != count.end())
            continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (T* e = from; e != from + n; ++e)
            to[count[(key(*e) >> (8 * b)) & 0xff]++] = *e;
        std::swap(from, to);
        if (!meter.Step(n))
            return false;
    }
    if (from != first)
        std::copy(from, from + n, first);
    return true;
}

/// A stable least-significant-digit radix sort of words by their bits
/// [from, from + bits), in as few passes of at most 11 bits as cover them;
/// the other bits travel along. buffer has the size of words; the two may
/// trade places.
bool RadixSortBits(std::vector<std::uint64_t>& words, std::vector<std::uint64_t>& buffer, int from,
                   int bits, TPumpMeter& meter) {
    const std::size_t n = words.size();
    if (n < 2 || bits <= 0)
        return meter.Step(n);
    constexpr int MaxDigit = 11;
    const int passes = (bits + MaxDigit - 1) / MaxDigit;
    const int digit = (bits + passes - 1) / passes;
    const std::size_t buckets = std::size_t{1} << digit;
    const std::uint64_t mask = buckets - 1;
    std::vector<std::uint32_t> counts(buckets * static_cast<std::size_t>(passes), 0);
    for (const std::uint64_t w : words)
        for (int p = 0; p < passes; ++p)
            ++counts[static_cast<std::size_t>(p) * buckets + ((w >> (from + p * digit)) & mask)];
    if (!meter.Step(n))
        return false;
    for (int p = 0; p < passes; ++p) {
        std::uint32_t* count = counts.data() + static_cast<std::size_t>(p) * buckets;
        const int shift = from + p * digit;
        // A digit every word shares does not move anything.
        if (std::find(count, count + buckets, static_cast<std::uint32_t>(n)) != count + buckets)
            continue;
        std::uint32_t sum = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::uint32_t here = count[b];
            count[b] = sum;
            sum += here;
        }
        for (const std::uint64_t w : words)
            buffer[count[(w >> shift) & mask]++] = w;
        words.swap(buffer);
        if (!meter.Step(n))
            return false;
    }
    return true;
}

struct TNumberEntry {
    std::uint64_t Key;
    std::uint32_t Row;
};

/// A row and where its texts lie.
struct TStoredRow {
    const char* Text;
    std::uint32_t Row;
};

/// The rows 0 to n-1 in the order their texts lie in the store. After a sort
/// rows point all over it; a pass over every row in this order reads memory
/// front to back, where row order would miss the caches at nearly every row.
std::optional<std::vector<TStoredRow>> StoreOrder(const TResultModel& model, std::size_t n,
                                                  TPumpMeter& meter) {
    std::vector<TStoredRow> rows(n);
    bool ordered = true;
    for (std::size_t i = 0; i < n; ++i) {
        rows[i] = {model.TextAddress(static_cast<int>(i)), static_cast<std::uint32_t>(i)};
        ordered = ordered && (i == 0 || rows[i].Text >= rows[i - 1].Text);
    }
    if (!ordered) {
        std::vector<TStoredRow> buffer(n);
        // Rows in one cache line need no order among them.
        if (!RadixSort(
                rows.data(), rows.data() + n, buffer.data(),
                [](const TStoredRow& r) { return reinterpret_cast<std::uintptr_t>(r.Text) >> 6; },
                meter))
            return std::nullopt;
    }
    return rows;
}

/// A row's text key: the folded bytes from some offset on, packed big-endian
/// so that one integer comparison orders eight bytes; the text itself for
/// the bytes after them.
struct TTextEntry {
    std::uint64_t Head;
    const char* Text;
    std::uint32_t Length;
    std::uint32_t Row;
};

/// Eight folded bytes of text from offset from on, zeros past its end. A zero
/// byte inside the text packs like the end; the lengths decide between them
/// once no more bytes differ.
std::uint64_t FoldedHead(const char* text, std::size_t length, std::size_t from) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = from + i;
        const unsigned char c = at < length ? Fold(static_cast<unsigned char>(text[at])) : 0;
        head = (head << 8) | c;
    }
    return head;
}

/// Sorts text entries that agree on their first offset bytes (folded) and
/// carry the eight bytes after them as their heads, stably
/// and by CompareText's order (reversed when descending): by eight bytes at a
/// time, each group of equal bytes in turn by the next eight, and texts that
/// agree to their end by length.
bool SortTexts(std::vector<TTextEntry>& entries, std::size_t offset, bool ascending,
               TPumpMeter& meter) {
    struct TRange {
        std::size_t First, Last, Offset;
    };
    std::vector<TTextEntry> buffer(entries.size());
    const std::uint64_t flip = ascending ? 0 : ~std::uint64_t{0};
    const auto headKey = [flip](const TTextEntry& e) { return e.Head ^ flip; };
    const auto lengthKey = [flip](const TTextEntry& e) { return std::uint64_t{e.Length} ^ flip; };
    // Entries start in row order, and every step keeps equal keys in the
    // order they are in; the row decides between equal keys in the small
    // groups sorted by comparison.
    const auto byHead = [&](const TTextEntry& a, const TTextEntry& b) {
        const std::uint64_t ka = headKey(a), kb = headKey(b);
        return ka != kb ? ka < kb : a.Row < b.Row;
    };
    const auto byLength = [&](const TTextEntry& a, const TTextEntry& b) {
        const std::uint64_t ka = lengthKey(a), kb = lengthKey(b);
        return ka != kb ? ka < kb : a.Row < b.Row;
    };
    std::vector<TRange> todo{{0, entries.size(), offset}};
    while (!todo.empty()) {
        const TRange r = todo.back();
        todo.pop_back();
        TTextEntry* const first = entries.data() + r.First;
        TTextEntry* const last = entries.data() + r.Last;
        const std::size_t n = r.Last - r.First;
        bool longer = false;
        for (TTextEntry* e = first; e != last; ++e) {
            // The first heads come with the entries.
            if (r.Offset != offset) {
                if (last - e > static_cast<std::ptrdiff_t>(PrefetchRows))
                    __builtin_prefetch(e[PrefetchRows].Text + r.Offset);
                e->Head = FoldedHead(e->Text, e->Length, r.Offset);
            }
            longer = longer || e->Length > r.Offset + 8;
        }
        if (n <= SmallGroup) {
            std::sort(first, last, byHead);
        } else if (!RadixSort(first, last, buffer.data(), headKey, meter)) {
            return false;
        }
        if (!meter.Step(n))
            return false;
        for (TTextEntry* lo = first; lo != last;) {
            TTextEntry* hi = lo + 1;
            while (hi != last && hi->Head == lo->Head)
                ++hi;
            if (hi - lo > 1) {
                if (longer) {
                    todo.push_back({static_cast<std::size_t>(lo - entries.data()),
                                    static_cast<std::size_t>(hi - entries.data()), r.Offset + 8});
                } else {
                    // Every text ends within these bytes: the shorter is the
                    // smaller.
                    std::sort(lo, hi, byLength);
                }
            }
            lo = hi;
        }
    }
    return true;
}

/// Calls make(row, texts) for every row of order in chunks, with the pump
/// between them.
template <typename Make>
bool ForEachRow(const std::vector<TStoredRow>& order, const Make& make, const TSortPump& pump) {
    const std::size_t n = order.size();
    for (std::size_t lo = 0; lo < n; lo += KeyChunk) {
        const std::size_t hi = std::min(n, lo + KeyChunk);
        for (std::size_t i = lo; i < hi; ++i)
            make(order[i].Row, TResultModel::TextsAt(order[i].Text));
        if (!pump())
            return false;
    }
    return true;
}

template <typename TEntry> std::vector<std::uint32_t> Rows(const std::vector<TEntry>& entries) {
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
    return EntryName(Path);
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

namespace {

/// The rows in the order of their names (NameSort) or whole paths.
std::optional<std::vector<std::uint32_t>> SortByText(const TResultModel& Model, std::size_t n,
                                                     bool names, bool ascending, TPumpMeter& meter,
                                                     const TSortPump& Pump) {
    const auto storeOrder = StoreOrder(Model, n, meter);
    if (!storeOrder)
        return std::nullopt;
    const auto textOf = [names](const TResultModel::RowView& texts) {
        return names ? FileNamePart(texts.Caption) : texts.Caption;
    };
    // Bytes every key shares cannot decide; the sort starts after them.
    const std::string_view first = textOf(Model.At(0));
    std::size_t shared = first.size();
    if (!ForEachRow(
            *storeOrder,
            [&](std::uint32_t, const TResultModel::RowView& texts) {
                const std::string_view text = textOf(texts);
                const std::size_t limit = std::min(shared, text.size());
                std::size_t k = 0;
                while (k < limit && first[k] == text[k])
                    ++k;
                shared = k;
            },
            Pump))
        return std::nullopt;
    std::vector<TTextEntry> entries(n);
    if (!ForEachRow(
            *storeOrder,
            [&](std::uint32_t row, const TResultModel::RowView& texts) {
                const std::string_view text = textOf(texts);
                entries[row] = {FoldedHead(text.data(), text.size(), shared), text.data(),
                                static_cast<std::uint32_t>(text.size()), row};
            },
            Pump))
        return std::nullopt;
    if (!SortTexts(entries, shared, ascending, meter))
        return std::nullopt;
    return Rows(entries);
}

/// The rows in the order of their sizes or dates: radix sorts of integer
/// keys, taken from the model where it holds them.
std::optional<std::vector<std::uint32_t>> SortByNumber(const TResultModel& Model, std::size_t n,
                                                       bool sizes, bool ascending,
                                                       TDateFormat& Dates, std::int64_t Now,
                                                       TPumpMeter& meter, const TSortPump& Pump) {
    // The model holds every row's key when it reads dates as Dates does;
    // otherwise they are read from the texts.
    const bool keyed = &Dates == &Model.DateFormat();
    // Signed keys as unsigned ones in the same order; descending reverses
    // them, so that equal keys keep their order either way.
    const std::uint64_t flip = ascending ? std::uint64_t{1} << 63 : ~(std::uint64_t{1} << 63);
    // Scratch memory comes from the model, which keeps it between sorts.
    struct TLent {
        const TResultModel& Model;
        std::vector<std::uint64_t> Words;
        ~TLent() { Model.GiveBack(std::move(Words)); }
    };
    TLent keys{Model, Model.TakeWords(n)};
    std::uint64_t low = ~std::uint64_t{0}, high = 0;
    for (std::size_t lo = 0; lo < n; lo += KeyChunk) {
        const std::size_t hi = std::min(n, lo + KeyChunk);
        for (std::size_t i = lo; i < hi; ++i) {
            const int row = static_cast<int>(i);
            std::int64_t key = 0;
            if (keyed) {
                key = sizes ? Model.SizeKey(row) : Model.DateKey(row);
                if (!sizes && key == TResultModel::NoDate)
                    key = Now;
            } else {
                // Rows point all over the store after a sort; fetching ahead
                // keeps several misses in flight.
                if (i + PrefetchRows < n)
                    __builtin_prefetch(Model.TextAddress(row + static_cast<int>(PrefetchRows)));
                const TResultModel::RowView texts = TResultModel::TextsAt(Model.TextAddress(row));
                key = sizes ? SizeValue(texts.Size) : Dates.Parse(texts.Date).value_or(Now);
            }
            const std::uint64_t k = static_cast<std::uint64_t>(key) ^ flip;
            keys.Words[i] = k;
            low = std::min(low, k);
            high = std::max(high, k);
        }
        if (!Pump())
            return std::nullopt;
    }
    const int keyBits = std::bit_width(high - low);
    const int rowBits = std::bit_width(n - 1);
    if (keyBits + rowBits <= 64) {
        // Key and row packed in one word, the row in the low bits: half the
        // memory to move, and only the key's bits are sorted by.
        const std::uint64_t rowMask = (std::uint64_t{1} << rowBits) - 1;
        for (std::size_t i = 0; i < n; ++i)
            keys.Words[i] = ((keys.Words[i] - low) << rowBits) | i;
        TLent buffer{Model, Model.TakeWords(n)};
        if (!RadixSortBits(keys.Words, buffer.Words, rowBits, keyBits, meter))
            return std::nullopt;
        std::vector<std::uint32_t> order = Model.TakeRows(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = static_cast<std::uint32_t>(keys.Words[i] & rowMask);
        return order;
    }
    std::vector<TNumberEntry> entries(n);
    for (std::size_t i = 0; i < n; ++i)
        entries[i] = {keys.Words[i], static_cast<std::uint32_t>(i)};
    std::vector<TNumberEntry> buffer(n);
    if (!RadixSort(
            entries.data(), entries.data() + n, buffer.data(),
            [](const TNumberEntry& e) { return e.Key; }, meter))
        return std::nullopt;
    return Rows(entries);
}

} // namespace

std::optional<std::vector<std::uint32_t>> SortOrder(const TResultModel& Model, int Count,
                                                    const TSortRule& Rule, TDateFormat& Dates,
                                                    std::int64_t Now, const TSortPump& Pump) {
    const std::size_t n = static_cast<std::size_t>(std::max(0, std::min(Count, Model.Count())));
    if (n < 2 || Rule.Column < NameColumn || Rule.Column > DateColumn) {
        std::vector<std::uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        return order;
    }
    const bool ascending = Rule.Direction == 1;
    TPumpMeter meter(Pump);

    if (Rule.Column == NameColumn)
        return SortByText(Model, n, Rule.NameSort, ascending, meter, Pump);
    return SortByNumber(Model, n, Rule.Column == SizeColumn, ascending, Dates, Now, meter, Pump);
}

} // namespace results
