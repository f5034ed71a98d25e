// SPDX-License-Identifier: GPL-3.0-or-later
// TRowStore: the data of the result rows, with no view in it. A row is its
// three texts (path, size, date) and its image index, nothing else. The texts
// of all rows lie back to back in large blocks, so a million rows cost a few
// allocations. Beside the texts the store keeps what the size and date texts
// read as, so that a sort by them never reads the texts again.
#pragma once

#include "platform/Memory.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace results {

class TDateFormat;

class TRowStore {
public:
    /// A row's texts as views into the store; valid until rows are removed.
    struct RowView {
        std::string_view Caption; ///< full path, bytes as the system gave them
        std::string_view Size;    ///< plain decimal digits
        std::string_view Date;    ///< regional date and time
        int ImageIndex = -1;
    };
    /// A row to append.
    struct Row {
        std::string Caption;
        std::string Size;
        std::string Date;
        int ImageIndex = -1;
    };
    static constexpr std::int64_t NoDate = INT64_MIN;

    TRowStore();
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;

    int Count() const { return static_cast<int>(Texts.size()); }
    RowView At(int i) const;
    /// The texts stored at a row's TextAddress (its image index left at -1).
    static RowView TextsAt(const void* address);
    int ImageIndex(int i) const { return ImageIndexes[static_cast<std::size_t>(i)]; }
    void SetImageIndex(int i, int image) { ImageIndexes[static_cast<std::size_t>(i)] = image; }
    /// Where row i's texts lie: rows whose addresses are close are cheap to
    /// visit one after the other.
    const char* TextAddress(int i) const { return Texts[static_cast<std::size_t>(i)]; }

    /// The format the date keys are read with: the user's regional one
    /// unless set. Setting another reads every row's date text again.
    void SetDateFormat(TDateFormat& format);
    TDateFormat& DateFormat() const { return *Dates; }
    /// What row i's size text reads as (results::SizeValue).
    std::int64_t SizeKey(int i) const { return SizeKeys[static_cast<std::size_t>(i)]; }
    /// The moment row i's date text reads as with DateFormat() (on the
    /// LocalMs scale), NoDate when it cannot be read.
    std::int64_t DateKey(int i) const { return DateKeys[static_cast<std::size_t>(i)]; }

    /// Appends a row at the end and returns its index.
    int Add(std::string_view Caption, std::string_view Size, std::string_view Date,
            int ImageIndex = -1);
    /// Removes every row. The text blocks stay as spares for the next rows
    /// until ReleaseScratch: a list that replaces another costs no fresh
    /// memory.
    void Clear();
    /// Room for rows more rows, taken at once: a list that grows by a known
    /// count copies and touches its fixed fields once instead of at every
    /// doubling.
    void Reserve(std::size_t rows);
    /// Removes count rows from first on; the caller has checked the range.
    void RemoveRows(int first, int count);
    /// Puts the rows [0, Order.size()) into a new order: new row r is old row
    /// Order[r]; later rows stay. The caller has checked the order's size.
    void Permute(const std::vector<std::uint32_t>& Order);

    /// Scratch memory for sorting and reordering the rows, lent out and
    /// given back: fresh memory for a million rows costs thousands of page
    /// faults, more than the sort itself. Its contents are whatever the last
    /// user left.
    std::vector<std::uint64_t> TakeWords(std::size_t n) const;
    void GiveBack(std::vector<std::uint64_t>&& words) const;
    std::vector<std::uint32_t> TakeRows(std::size_t n) const;
    void GiveBack(std::vector<std::uint32_t>&& rows) const;
    /// Frees the scratch memory, and the text blocks that Clear left for the
    /// next rows to reuse.
    void ReleaseScratch() const;

    /// Bytes held by the rows.
    std::size_t MemoryBytes() const;
    /// Bytes of the texts of the rows there are (a little more, in truth).
    std::size_t TextBytes() const { return StoredBytes - RemovedBytes; }

private:
    const char* Store(std::size_t bytes);
    void Compact();

    /// Per row: where its texts begin. Each starts with the three lengths,
    /// then the size, the date and the path.
    std::vector<const char*> Texts;
    std::vector<std::int32_t> ImageIndexes;
    std::vector<std::int64_t> SizeKeys;
    std::vector<std::int64_t> DateKeys;
    TDateFormat* Dates;
    /// Blocks of BlockSize bytes, and the rows larger than that.
    std::vector<platform::TLargeBuffer> Blocks;
    std::vector<platform::TLargeBuffer> LargeBlocks;
    /// Blocks of an emptied list, taken again before new ones are made.
    mutable std::vector<platform::TLargeBuffer> SpareBlocks;
    char* Free = nullptr;
    std::size_t FreeLeft = 0;
    std::size_t StoredBytes = 0;  ///< text bytes of every row ever stored
    std::size_t RemovedBytes = 0; ///< of those, the bytes of removed rows
    std::size_t BlockBytes = 0;
    mutable std::vector<std::vector<std::uint64_t>> SpareWords;
    mutable std::vector<std::vector<std::uint32_t>> SpareRows;
};

} // namespace results
