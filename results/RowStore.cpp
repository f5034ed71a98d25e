// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/RowStore.h"

#include "results/RowText.h"
#include "results/Sort.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace results {

namespace {

// Texts are stored in blocks of this size, each on a huge page where the
// system offers them: a first touch of fresh memory costs a page fault per
// 4 KiB otherwise, more than the rest of adding a row. A row larger than a
// block gets a block of its own.
constexpr std::size_t BlockSize = std::size_t{2} << 20;

// Each byte holds seven bits, so lengths up to 127 take one byte and 300 takes two. The result
// must agree with what PutVarint writes, because Add reserves exactly this much.
std::size_t VarintSize(std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Writes the lowest seven bits first and sets the top bit on each byte that has a successor: 300
// becomes AC 02. Returns the position after the last byte.
char* PutVarint(char* p, std::size_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

// Undoes PutVarint: AC 02 gives 44 + (2 << 7) = 300. There is no end check, so p must point at a
// number PutVarint wrote.
const char* GetVarint(const char* p, std::size_t& v) {
    v = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        v |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return p;
        shift += 7;
    }
}

/// The three texts of a stored row and the bytes the row takes.
struct TDecoded {
    std::string_view Caption, Size, Date;
    std::size_t Bytes;
};

// Copies no text; the views point into the block. The path is stored last, hence its offset s + d.
// With lengths 10, 3 and 16 the row takes 3 + 29 = 32 bytes.
TDecoded Decode(const char* start) {
    std::size_t c = 0, s = 0, d = 0;
    const char* p = GetVarint(start, c);
    p = GetVarint(p, s);
    p = GetVarint(p, d);
    TDecoded out{{p + s + d, c}, {p, s}, {p + s, d}, 0};
    out.Bytes = static_cast<std::size_t>(p - start) + c + s + d;
    return out;
}

/// Spare scratch vectors kept of each kind: a sort and the reorder after it
/// use two at a time.
constexpr std::size_t MaxSpares = 2;

template <typename T> std::vector<T> TakeSpare(std::vector<std::vector<T>>& spares, std::size_t n) {
    std::vector<T> taken;
    if (!spares.empty()) {
        taken = std::move(spares.back());
        spares.pop_back();
    }
    // A reused vector keeps its old values here; only entries beyond its former size are zeroed.
    taken.resize(n);
    return taken;
}

template <typename T> void KeepSpare(std::vector<std::vector<T>>& spares, std::vector<T>&& given) {
    if (given.capacity() > 0 && spares.size() < MaxSpares)
        spares.push_back(std::move(given));
}

template <typename T> void Widen(std::uint64_t& to, const T& from) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::uint64_t));
    // A four-byte value fills just part of the word, so the rest is cleared first. Narrow copies
    // the same leading bytes back, which works in either byte order.
    to = 0;
    std::memcpy(&to, &from, sizeof(T));
}

template <typename T> void Narrow(T& to, const std::uint64_t& from) {
    std::memcpy(&to, &from, sizeof(T));
}

/// Puts the first order.size() entries of two columns into order (entry r
/// becomes old entry order[r]), gathering both in one pass so that their
/// cache misses overlap.
template <typename A, typename B>
void Reorder(std::vector<A>& a, std::vector<B>& b, const std::vector<std::uint32_t>& order,
             std::vector<std::uint64_t>& scratchA, std::vector<std::uint64_t>& scratchB) {
    // Everything is gathered before anything is written back, since a write in place could destroy
    // an entry a later r still needs. Order {2, 0, 1} turns {x, y, z} into {z, x, y}. Both scratch
    // vectors need at least n entries.
    const std::size_t n = order.size();
    for (std::size_t r = 0; r < n; ++r) {
        const std::uint32_t from = order[r];
        Widen(scratchA[r], a[from]);
        Widen(scratchB[r], b[from]);
    }
    for (std::size_t r = 0; r < n; ++r) {
        Narrow(a[r], scratchA[r]);
        Narrow(b[r], scratchB[r]);
    }
}

} // namespace

TRowStore::TRowStore() : Dates(&TDateFormat::Regional()) {}

TRowStore::RowView TRowStore::At(int i) const {
    const TDecoded d = Decode(Texts[static_cast<std::size_t>(i)]);
    return {d.Caption, d.Size, d.Date, ImageIndexes[static_cast<std::size_t>(i)]};
}

TRowStore::RowView TRowStore::TextsAt(const void* address) {
    const TDecoded d = Decode(static_cast<const char*>(address));
    return {d.Caption, d.Size, d.Date, -1};
}

const char* TRowStore::Store(std::size_t bytes) {
    if (bytes > BlockSize) {
        // Kept apart; the current block stays in use for the next rows.
        LargeBlocks.push_back(platform::AllocateLarge(bytes, false));
        BlockBytes += bytes;
        return LargeBlocks.back().get();
    }
    // A row never spans two blocks: when it does not fit, the rest of the current block stays
    // unused. A row of exactly FreeLeft bytes still fits.
    if (bytes > FreeLeft) {
        if (SpareBlocks.empty()) {
            Blocks.push_back(platform::AllocateLarge(BlockSize, true));
        } else {
            Blocks.push_back(std::move(SpareBlocks.back()));
            SpareBlocks.pop_back();
        }
        BlockBytes += BlockSize;
        Free = Blocks.back().get();
        FreeLeft = BlockSize;
    }
    char* p = Free;
    Free += bytes;
    FreeLeft -= bytes;
    return p;
}

int TRowStore::Add(std::string_view Caption, std::string_view Size, std::string_view Date,
                   int ImageIndex) {
    const std::size_t bytes = VarintSize(Caption.size()) + VarintSize(Size.size()) +
                              VarintSize(Date.size()) + Caption.size() + Size.size() + Date.size();
    char* start = const_cast<char*>(Store(bytes));
    char* p = PutVarint(start, Caption.size());
    p = PutVarint(p, Size.size());
    p = PutVarint(p, Date.size());
    // Size and date before the path: the sort keys share the first cache
    // line with the lengths.
    for (std::string_view s : {Size, Date, Caption}) {
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!s.empty())
            std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
    StoredBytes += bytes;
    // The four columns grow together, because one row index is used for all of them.
    Texts.push_back(start);
    ImageIndexes.push_back(ImageIndex);
    SizeKeys.push_back(SizeValue(Size));
    DateKeys.push_back(Dates->Parse(Date).value_or(NoDate));
    return Count() - 1;
}

void TRowStore::SetDateFormat(TDateFormat& format) {
    // Just the pointer is kept, so the format must live as long as the store uses it.
    Dates = &format;
    for (std::size_t i = 0; i < Texts.size(); ++i)
        DateKeys[i] = Dates->Parse(Decode(Texts[i]).Date).value_or(NoDate);
}

std::vector<std::uint64_t> TRowStore::TakeWords(std::size_t n) const {
    return TakeSpare(SpareWords, n);
}

void TRowStore::GiveBack(std::vector<std::uint64_t>&& words) const {
    KeepSpare(SpareWords, std::move(words));
}

std::vector<std::uint32_t> TRowStore::TakeRows(std::size_t n) const {
    return TakeSpare(SpareRows, n);
}

void TRowStore::GiveBack(std::vector<std::uint32_t>&& rows) const {
    KeepSpare(SpareRows, std::move(rows));
}

void TRowStore::ReleaseScratch() const {
    SpareWords.clear();
    SpareRows.clear();
    SpareBlocks.clear();
}

void TRowStore::Clear() {
    Texts.clear();
    // clear alone would keep the capacity of a long list.
    Texts.shrink_to_fit();
    ImageIndexes.clear();
    ImageIndexes.shrink_to_fit();
    SizeKeys.clear();
    SizeKeys.shrink_to_fit();
    DateKeys.clear();
    DateKeys.shrink_to_fit();
    // This must run before the blocks become spares, as it empties SpareBlocks too.
    ReleaseScratch();
    SpareBlocks = std::move(Blocks);
    Blocks.clear();
    LargeBlocks.clear();
    // The old position lies in a block that is now a spare; with no room left, the next Store has
    // to take a block first.
    Free = nullptr;
    FreeLeft = 0;
    StoredBytes = RemovedBytes = BlockBytes = 0;
}

void TRowStore::Reserve(std::size_t rows) {
    const std::size_t n = Texts.size() + rows;
    Texts.reserve(n);
    ImageIndexes.reserve(n);
    SizeKeys.reserve(n);
    DateKeys.reserve(n);
}

void TRowStore::RemoveRows(int first, int count) {
    // The lengths are read from the texts, so the bytes are counted before the pointers are
    // erased. The texts themselves stay in their blocks.
    for (int i = first; i < first + count; ++i)
        RemovedBytes += Decode(Texts[static_cast<std::size_t>(i)]).Bytes;
    Texts.erase(Texts.begin() + first, Texts.begin() + first + count);
    ImageIndexes.erase(ImageIndexes.begin() + first, ImageIndexes.begin() + first + count);
    SizeKeys.erase(SizeKeys.begin() + first, SizeKeys.begin() + first + count);
    DateKeys.erase(DateKeys.begin() + first, DateKeys.begin() + first + count);
    // Compacting copies all remaining texts, so it waits until more than 16 MiB and over half of
    // the stored bytes are dead. With 40 MiB stored, 18 MiB removed is not enough, but 21 MiB is.
    if (RemovedBytes > 8 * BlockSize && RemovedBytes > StoredBytes / 2)
        Compact();
}

// Copies the remaining texts in row order into other blocks and redirects the pointers. Addresses
// and views taken earlier become invalid. The old blocks are held in locals because the loop still
// reads from them; they are freed on return.
void TRowStore::Compact() {
    std::vector<platform::TLargeBuffer> old = std::move(Blocks);
    std::vector<platform::TLargeBuffer> oldLarge = std::move(LargeBlocks);
    Blocks.clear();
    LargeBlocks.clear();
    Free = nullptr;
    FreeLeft = 0;
    // Store and the loop below count the copied rows afresh, so the totals start from zero.
    StoredBytes = RemovedBytes = BlockBytes = 0;
    for (const char*& text : Texts) {
        const std::size_t bytes = Decode(text).Bytes;
        char* copy = const_cast<char*>(Store(bytes));
        std::memcpy(copy, text, bytes);
        StoredBytes += bytes;
        text = copy;
    }
}

// Moves the pointers and keys of each row, never its texts, so a row keeps its TextAddress. Order
// must name each row below its size once; a repeated number would duplicate one row and lose
// another.
void TRowStore::Permute(const std::vector<std::uint32_t>& Order) {
    const std::size_t n = Order.size();
    std::vector<std::uint64_t> a = TakeWords(n);
    std::vector<std::uint64_t> b = TakeWords(n);
    Reorder(Texts, SizeKeys, Order, a, b);
    // The second pass can reuse both vectors, since the first has already written its results
    // back.
    Reorder(DateKeys, ImageIndexes, Order, a, b);
    GiveBack(std::move(a));
    GiveBack(std::move(b));
}

std::size_t TRowStore::MemoryBytes() const {
    // Blocks count in full, including their unused ends; spare blocks and scratch vectors are left
    // out.
    return BlockBytes + Texts.capacity() * sizeof(const char*) +
           ImageIndexes.capacity() * sizeof(std::int32_t) +
           (SizeKeys.capacity() + DateKeys.capacity()) * sizeof(std::int64_t);
}

} // namespace results
