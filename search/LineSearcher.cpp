// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the search text within lines.
#include "search/LineSearcher.h"

#include "search/TextDecoder.h"

#include <QList>
#include <cstring>

namespace search {

namespace {

// Finds a literal or a pattern in UTF-8 text so that a match never runs over a line end. The
// constructor sets up finder and matcher once, and Find picks the route from them: FindLiteral
// without a matcher, FindInBlock for a block-safe pattern without prefilter, FindByLine otherwise.
// Both pattern routes hand single lines to FindInLine, which turns a match back into positions in
// the whole text. A result other than Found and NotFound ends the search and reaches the caller.
constexpr std::size_t npos = std::string::npos;

/// A pattern's literal shorter than this finds too many candidates for the
/// line-by-line match it triggers; the block match is faster then.
constexpr std::size_t ShortestPrefilter = 3;

/// Whether the bytes [Begin, End) of s decode to one word character; an
/// invalid sequence is none.
bool IsWordSequence(std::string_view s, std::size_t Begin, std::size_t End) {
    // toUcs4 joins surrogate pairs, so a character of four bytes still counts as one.
    const QList<uint> u =
        QString::fromUtf8(s.data() + Begin, static_cast<qsizetype>(End - Begin)).toUcs4();
    return u.size() == 1 && u[0] != QChar::ReplacementCharacter &&
           IsWordChar(static_cast<char32_t>(u[0]));
}

bool WordCharBefore(std::string_view s, std::size_t At) {
    const auto c = static_cast<unsigned char>(s[At - 1]);
    if (c < 0x80)
        return IsWordChar(c);
    std::size_t b = At - 1;
    // Goes back over continuation bytes to the lead byte, four bytes at most: after C3 A9 (é), b
    // moves from A9 to C3 and both bytes are decoded.
    while (b > 0 && At - b < 4 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80)
        --b;
    return IsWordSequence(s, b, At);
}

bool WordCharAt(std::string_view s, std::size_t At) {
    const auto c = static_cast<unsigned char>(s[At]);
    if (c < 0x80)
        return IsWordChar(c);
    // The lead byte gives the length, such as 3 for E2; a stray continuation byte gives 1 and is
    // no word character.
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return n > 1 && At + n <= s.size() && IsWordSequence(s, At, At + n);
}

/// Whether a word character stands right before Begin or right after End.
bool WordAround(std::string_view s, std::size_t Begin, std::size_t End) {
    return (Begin > 0 && WordCharBefore(s, Begin)) || (End < s.size() && WordCharAt(s, End));
}

std::size_t LineStart(std::string_view s, std::size_t At) {
    // Looks only before At, so an LF at At belongs to the line it ends: in ab LF cd, At 2 gives 0
    // and At 3 gives 3.
    const void* lf = At > 0 ? ::memrchr(s.data(), '\n', At) : nullptr;
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s.data()) + 1 : 0;
}

std::size_t LineEnd(std::string_view s, std::size_t At) {
    const void* lf = At < s.size() ? std::memchr(s.data() + At, '\n', s.size() - At) : nullptr;
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s.data()) : s.size();
}

} // namespace

TLineSearcher::TLineSearcher(const QString& Text, const TTextOptions& Options,
                             std::shared_ptr<const TPattern> Pattern)
    : FOptions(Options) {
    if (!Options.Regex) {
        FNeedle = Utf8Of(Text);
        // Lines end at LF here, so a text holding a line break is in no line.
        if (!FNeedle.empty() && FNeedle.find_first_of("\r\n") == npos)
            FFinder.emplace(FNeedle, !Options.CaseSensitive);
        // FMatcher stays empty, which is how Find tells a literal search from a pattern.
        return;
    }
    if (!Pattern)
        Pattern = std::make_shared<const TPattern>(Text, Options);
    FNeedle = Pattern->RequiredLiteral();
    // A literal of two bytes filters only when the pattern must go line by line anyway; with a
    // block-safe pattern FPrefilter is false and the block is matched.
    FPrefilter = !FNeedle.empty() && (FNeedle.size() >= ShortestPrefilter || !Pattern->BlockSafe());
    if (FPrefilter)
        FFinder.emplace(FNeedle, Pattern->IgnoreCase());
    FMatcher.emplace(std::move(Pattern));
}

TFindResult TLineSearcher::Find(std::string_view Text, std::size_t From, bool AtLineStart,
                                bool AtLineEnd, TSpan& Match) {
    if (From > Text.size())
        return TFindResult::NotFound;
    if (!FMatcher)
        return FindLiteral(Text, From, AtLineStart, AtLineEnd, Match);
    if (!FPrefilter && FMatcher->Pattern().BlockSafe())
        return FindInBlock(Text, From, AtLineStart, AtLineEnd, Match);
    return FindByLine(Text, From, AtLineStart, AtLineEnd, Match);
}

TFindResult TLineSearcher::FindLiteral(std::string_view Text, std::size_t From, bool, bool,
                                       TSpan& Match) const {
    // No finder was made for an empty text or one with a line break.
    if (!FFinder)
        return TFindResult::NotFound;
    while (From < Text.size()) {
        const std::size_t at = FFinder->Find(Text.data() + From, Text.size() - From);
        if (at == npos)
            return TFindResult::NotFound;
        const std::size_t begin = From + at;
        const std::size_t end = begin + FNeedle.size();
        if (!FOptions.WholeWord || !WordAround(Text, begin, end)) {
            Match = {begin, end};
            return TFindResult::Found;
        }
        // Moves on by one byte, not by the needle's length, as a rejected hit may overlap a good
        // one: the whole word "a a" in "xa a a" fails at 1 and is found at 3.
        From = begin + 1;
    }
    return TFindResult::NotFound;
}

TFindResult TLineSearcher::FindInLine(std::string_view Text, std::size_t At, std::size_t From,
                                      bool AtLineStart, bool AtLineEnd, TSpan& Match,
                                      std::size_t& End) {
    const std::size_t begin = LineStart(Text, At);
    End = LineEnd(Text, At);
    // An edge made by an LF is a real line edge; only the outer edges of Text depend on the
    // caller's flags.
    const TFindResult r =
        FMatcher->Find(Text.substr(begin, End - begin), From > begin ? From - begin : 0,
                       begin > 0 || AtLineStart, End < Text.size() || AtLineEnd, Match);
    if (r == TFindResult::Found) {
        Match.Begin += begin;
        Match.End += begin;
    }
    return r;
}

TFindResult TLineSearcher::FindInBlock(std::string_view Text, std::size_t From, bool AtLineStart,
                                       bool AtLineEnd, TSpan& Match) {
    while (From <= Text.size()) {
        const TFindResult r = FMatcher->Find(Text, From, AtLineStart, AtLineEnd, Match);
        if (r != TFindResult::Found)
            return r;
        if (std::memchr(Text.data() + Match.Begin, '\n', Match.End - Match.Begin) == nullptr)
            return r;
        // The match runs over a line end: what its first line holds alone decides.
        std::size_t end = 0;
        const TFindResult line =
            FindInLine(Text, Match.Begin, From, AtLineStart, AtLineEnd, Match, end);
        if (line != TFindResult::NotFound)
            return line;
        // end is at the LF, so this is the next line's start; after the last line it is
        // Text.size() + 1 and ends the loop.
        From = end + 1;
    }
    return TFindResult::NotFound;
}

TFindResult TLineSearcher::FindByLine(std::string_view Text, std::size_t From, bool AtLineStart,
                                      bool AtLineEnd, TSpan& Match) {
    while (From <= Text.size()) {
        // With a required literal only the lines that hold it are matched.
        std::size_t at = 0;
        if (FPrefilter) {
            at = FFinder->Find(Text.data() + From, Text.size() - From);
            if (at == npos)
                return TFindResult::NotFound;
        }
        std::size_t end = 0;
        const TFindResult r = FindInLine(Text, From + at, From, AtLineStart, AtLineEnd, Match, end);
        if (r != TFindResult::NotFound)
            return r;
        // One failed match settles the line, however often it holds the literal.
        From = end + 1;
    }
    return TFindResult::NotFound;
}

} // namespace search
