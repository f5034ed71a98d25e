// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the result rows: the compare rule of the list and a sort that gives
// the same order from keys computed once per row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace results {

class TResultModel;

class TDateFormat;

/// Column indexes of the result list.
inline constexpr int NameColumn = 0;
inline constexpr int SizeColumn = 1;
inline constexpr int DateColumn = 2;

/// Byte-wise comparison of two UTF-8 texts in which only the ASCII letters a
/// to z count as their capitals: at the first differing byte the difference
/// of the (mapped) byte values; a text that is a prefix of the other is the
/// smaller (-1 or 1); equal texts give 0.
int CompareText(std::string_view A, std::string_view B);

/// The name that a name sort compares: the part of a path after its last "/"
/// (the whole path when it holds none). ":" and "\" are parts of a name here.
std::string_view FileNamePart(std::string_view Path);

/// The size a size text stands for: a decimal integer with an optional sign;
/// 0 for any text that is not a valid 64-bit integer.
std::int64_t SizeValue(std::string_view Text);

/// What a sort orders by.
struct TSortRule {
    int Column = NameColumn;
    bool NameSort = false; ///< column 0 compares bare file names
    int Direction = 1;     ///< 1 ascending, any other value descending
};

/// The list's compare rule for two rows' texts: negative when row A goes
/// first, positive when row B does, 0 when they are equal. Dates that cannot
/// be read count as NowA and NowB respectively (moments on the LocalMs scale).
int CompareRows(const TSortRule& Rule, TDateFormat& Dates, std::string_view CaptionA,
                std::string_view SizeA, std::string_view DateA, std::string_view CaptionB,
                std::string_view SizeB, std::string_view DateB, std::int64_t NowA,
                std::int64_t NowB);

/// Keeps a long sort responsive: called between steps of work; returns false
/// to give the sort up.
using TSortPump = std::function<bool()>;

/// The stable order of the model's first Count rows under Rule: entry r is
/// the row that goes to place r. Every row's key is computed once, with one
/// Now for all dates that cannot be read, so the order is what the compare
/// rule gives wherever that rule is consistent. Nothing when Pump gives up.
std::optional<std::vector<std::uint32_t>> SortOrder(const TResultModel& Model, int Count,
                                                    const TSortRule& Rule, TDateFormat& Dates,
                                                    std::int64_t Now, const TSortPump& Pump);

} // namespace results
