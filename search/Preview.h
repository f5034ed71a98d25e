// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of one row: the lines of its file that match the search text,
// with lines of context around them, or its first lines when there is no
// text; a single line saying why when there is nothing to show.
#pragma once

#include "search/Pattern.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace search {

/// The most matching lines a preview shows.
inline constexpr int PreviewMatchLines = 1000;
/// The lines shown of a file when there is no text to search for.
inline constexpr int PreviewHeadLines = 200;
/// A longer line is cut around its first match, which keeps this many
/// characters before it, so that it stands near the pane's left edge.
inline constexpr int PreviewLineChars = 2000;
inline constexpr int PreviewLeadChars = 40;
/// A NUL in the first bytes makes a file binary.
inline constexpr std::size_t PreviewBinaryProbe = 8192;
/// The most lines of context before and after a match.
inline constexpr int PreviewMostContext = 10;

struct TPreviewRequest {
    std::string Path;
    QString Text; ///< blank: no content search, the file's first lines
    TTextOptions Options;
    std::shared_ptr<const TPattern> Pattern; ///< Text compiled, with Options.Regex
    int Context = 2;
};

struct TPreviewLine {
    std::int64_t Number = 0;
    QString Text; ///< cut around its first match when longer than PreviewLineChars
    std::vector<std::pair<int, int>> Marks; ///< the matches in Text: start, length
    bool Match = false;
    bool AfterGap = false; ///< lines were left out right before it
};

struct TPreviewEnd {
    /// A line after the lines (or instead of them): why there are none, or
    /// that more follow. Empty when every line was shown.
    QString Message;
    bool Stopped = false; ///< KeepGoing ended it
};

/// Makes the preview of Request.Path. Lines are handed to OnLines in file
/// order, in batches as they are found (at the latest between two chunks of
/// the file), so a huge file shows its first matches at once. KeepGoing is
/// asked between chunks.
TPreviewEnd MakePreview(const TPreviewRequest& Request, const std::function<bool()>& KeepGoing,
                        const std::function<void(std::vector<TPreviewLine>&)>& OnLines);

/// A line as the preview shows it: Utf8 decoded, its Spans (byte offsets) as
/// marks, and a line longer than PreviewLineChars cut to at most that many
/// characters from PreviewLeadChars before its first match on, with "…"
/// where text was left out.
TPreviewLine ShownLine(std::int64_t Number, std::string_view Utf8, const std::vector<TSpan>& Spans,
                       bool Match, bool AfterGap);

} // namespace search
