// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the search text within lines: a literal (with or without case, as
// a whole word or not) or a pattern, in UTF-8 text whose lines end at LF.
#pragma once

#include "search/LiteralFinder.h"
#include "search/Pattern.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace search {

/// Finds the first match that lies within one line. One per thread; the
/// compiled pattern may be shared.
class TLineSearcher {
public:
    /// A literal search for Text (A-Z equal to a-z without case, nothing else
    /// folded), or with Options.Regex the pattern, which must compile.
    TLineSearcher(const QString& Text, const TTextOptions& Options,
                  std::shared_ptr<const TPattern> Pattern = {});

    /// The first match at or after From in Text, which holds whole lines
    /// separated by LF (no LF after the last). AtLineStart and AtLineEnd say
    /// whether Text's first line begins and its last line ends there; a long
    /// line cut in windows does not.
    TFindResult Find(std::string_view Text, std::size_t From, bool AtLineStart, bool AtLineEnd,
                     TSpan& Match);

private:
    TFindResult FindLiteral(std::string_view Text, std::size_t From, bool AtLineStart,
                            bool AtLineEnd, TSpan& Match) const;
    TFindResult FindInBlock(std::string_view Text, std::size_t From, bool AtLineStart,
                            bool AtLineEnd, TSpan& Match);
    /// Each line alone, or with a required literal each line that holds it.
    TFindResult FindByLine(std::string_view Text, std::size_t From, bool AtLineStart,
                           bool AtLineEnd, TSpan& Match);
    /// Matches the line of Text that holds At on its own, from From on where
    /// From lies in it; LineEnd receives where that line ends.
    TFindResult FindInLine(std::string_view Text, std::size_t At, std::size_t From,
                           bool AtLineStart, bool AtLineEnd, TSpan& Match, std::size_t& LineEnd);

    TTextOptions FOptions;
    std::string FNeedle; ///< the literal text, or a literal every match contains
    std::optional<TLiteralFinder> FFinder;
    std::optional<TPatternMatcher> FMatcher;
    bool FPrefilter = false; ///< the pattern's literal picks the lines to match
};

} // namespace search
