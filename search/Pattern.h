// SPDX-License-Identifier: GPL-3.0-or-later
// Regular expressions for the content search, through PCRE2: checking a
// pattern, compiling it once per search and matching it within one line.
#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace search {

/// How the search text is taken.
struct TTextOptions {
    bool CaseSensitive = false;
    bool Regex = false;     ///< the text is a Perl-style pattern
    bool WholeWord = false; ///< a hit needs no word character right before and after it
    bool operator==(const TTextOptions&) const = default;
};

/// Why a pattern cannot be used: where PCRE2 stopped, as a position in the
/// text's QString (for the cursor) and as a count of characters before it,
/// and what is wrong, in German.
struct TPatternError {
    int Position = 0;
    int Character = 0;
    QString Reason;
    /// "Ungültiger regulärer Ausdruck bei Zeichen N: ..." with N from 1.
    QString Message() const;
};

/// Whether a pattern compiles with the options of a search; nothing when it
/// does (or when the options take the text literally).
std::optional<TPatternError> CheckPattern(const QString& Text, const TTextOptions& Options);

/// A word character as whole-word matching sees it: a Unicode letter, digit
/// or combining mark (so a decomposed "é" stays inside its word), or '_', as
/// grep -w and rg -w count them.
bool IsWordChar(char32_t c);

/// How one match attempt ended.
enum class TFindResult { Found, NotFound, TooComplex };

/// A match as byte offsets into the text searched.
struct TSpan {
    std::size_t Begin = 0;
    std::size_t End = 0;
};

/// A compiled pattern with what a search needs to run it: a literal every
/// match contains (to skip text cheaply) and whether a block of several lines
/// may be matched at once. Immutable once made; shared between threads.
class TPattern {
public:
    /// Compiles a pattern that CheckPattern accepted; throws
    /// std::invalid_argument otherwise.
    TPattern(const QString& Text, const TTextOptions& Options);
    ~TPattern();
    TPattern(const TPattern&) = delete;
    TPattern& operator=(const TPattern&) = delete;

    /// Bytes (UTF-8) that every match contains; compared with A-Z equal to
    /// a-z when IgnoreCase() says so. Empty when none is known.
    const std::string& RequiredLiteral() const { return FLiteral; }
    bool IgnoreCase() const { return FIgnoreCase; }
    /// Whether matching a block of lines at once finds the same first line as
    /// matching each line alone, once a match that spans a line end is
    /// checked again within its line.
    bool BlockSafe() const { return FBlockSafe; }

    struct TCode;
    const TCode& Code() const { return *FCode; }

private:
    std::unique_ptr<TCode> FCode;
    std::string FLiteral;
    bool FIgnoreCase = false;
    bool FBlockSafe = false;
};

/// Text compiled with Options, or nothing when it does not compile.
std::shared_ptr<const TPattern> CompilePattern(const QString& Text, const TTextOptions& Options);

/// Runs a TPattern on one thread: its match data, limits and JIT stack.
class TPatternMatcher {
public:
    explicit TPatternMatcher(std::shared_ptr<const TPattern> Pattern);
    ~TPatternMatcher();
    TPatternMatcher(const TPatternMatcher&) = delete;
    TPatternMatcher& operator=(const TPatternMatcher&) = delete;

    const TPattern& Pattern() const { return *FPattern; }

    /// The first match in Text at or after From. AtLineStart and AtLineEnd
    /// say whether Text begins and ends a line (a cut long line does not);
    /// Text may hold several lines separated by LF.
    TFindResult Find(std::string_view Text, std::size_t From, bool AtLineStart, bool AtLineEnd,
                     TSpan& Match);

private:
    struct TState;
    std::shared_ptr<const TPattern> FPattern;
    std::unique_ptr<TState> FState;
};

} // namespace search
