// SPDX-License-Identifier: GPL-3.0-or-later
// The content test: a file streamed in chunks and searched for one text.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileReader.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "search/LineSearcher.h"
#include "search/LiteralFinder.h"
#include "search/Pattern.h"
#include "search/TextDecoder.h"

namespace search {

/// How a content test ended.
enum class TContentOutcome {
    Found,
    NotFound,
    NotRegular, ///< not a regular file (folder, FIFO, socket, device): never opened
    Stopped,    ///< the caller asked to stop between two chunks
    Failed,     ///< the file could not be opened or read; Error holds errno
    TooComplex, ///< the pattern hit a limit of PCRE2's: not checked, counts as not found
};

/// A line that holds a match, as the companion's --matches lists it.
struct TMatchedLine {
    std::int64_t Number = 0; ///< from 1
    std::string_view Text;   ///< UTF-8, without its line end (LF, or CR LF)
    TSpan First;             ///< the line's first match, in Text
};

class TLineEvents;

struct TContentResult {
    TContentOutcome Outcome = TContentOutcome::NotFound;
    int Error = 0;
    bool Found() const { return Outcome == TContentOutcome::Found; }
};

/// Tests files for one search text. The file is taken as text: a byte-order
/// mark selects UTF-8, UTF-16 LE or UTF-16 BE and is dropped, anything else
/// is UTF-8; every line ends in CR LF. With case the text must occur exactly
/// (a byte sequence that is not UTF-8 equals U+FFFD); without case A-Z equal
/// a-z and nothing else is folded. Files are streamed in chunks of ChunkSize,
/// so memory does not grow with a file, and a text that straddles two chunks
/// is found. An empty search text is found nowhere.
///
/// As a whole word or a pattern (TTextOptions) the text is found within one
/// line, lines ending at LF: a line of up to LongestLine bytes is matched
/// whole, a longer one in windows of that size that overlap by LineOverlap
/// bytes. A pattern that does not compile is found nowhere.
class TContentMatcher {
public:
    static constexpr std::size_t ChunkSize = 256 * 1024;
    static constexpr std::size_t LongestLine = 1024 * 1024;
    static constexpr std::size_t LineOverlap = 64 * 1024;
    /// How far back a later window of a long line starts before the text it
    /// has not matched yet, so that \b and look-behinds see the bytes before.
    static constexpr std::size_t LineLookBack = 256;

    TContentMatcher(const QString& Text, bool CaseSensitive);
    /// Pattern, when given, is Text compiled with Options (PatternOf).
    TContentMatcher(const QString& Text, const TTextOptions& Options,
                    std::shared_ptr<const TPattern> Pattern = {});
    ~TContentMatcher();
    TContentMatcher(const TContentMatcher&) = delete;
    TContentMatcher& operator=(const TContentMatcher&) = delete;

    const QString& Text() const { return FText; }
    bool CaseSensitive() const { return FOptions.CaseSensitive; }
    const TTextOptions& Options() const { return FOptions; }

    /// Tests one file. KeepGoing, when given, is called between two chunks; the
    /// test ends with Stopped when it returns false.
    TContentResult Search(const std::string& Path, const std::function<bool()>& KeepGoing = {});
    /// Tests the file Name of the folder open as DirFd.
    /// KnownRegular says the entry was just seen as a regular file (by its
    /// listing or a state read), so it is opened without reading its state
    /// first; it is still checked once open. State, when given, receives the
    /// state of the file as opened, for every outcome but a failed open.
    TContentResult SearchAt(int DirFd, const std::string& Name,
                            const std::function<bool()>& KeepGoing = {}, bool KnownRegular = false,
                            platform::TEntryState* State = nullptr);

    /// Tests a whole file read already: Size bytes at Data, fewer than
    /// ChunkSize.
    TContentResult SearchLoaded(const char* Data, std::size_t Size);

    /// Called for every line that holds a match, in file order; false ends
    /// the search with Stopped.
    using TLineSink = std::function<bool(const TMatchedLine&)>;
    /// Lists the lines of the file at Path that hold a match; Found when
    /// there was one.
    TContentResult MatchLines(const std::string& Path, const TLineSink& OnLine,
                              const std::function<bool()>& KeepGoing = {});

    /// A line MatchContext hands on: one that holds a match, or one of the
    /// context around such a line.
    struct TContextLine {
        std::int64_t Number = 0; ///< from 1
        std::string_view Text;   ///< UTF-8, without its line end
        bool Match = false;
        /// Lines were left out between the line handed on before and this one.
        bool AfterGap = false;
        /// A matching line's every non-empty match, in Text, in order.
        const std::vector<TSpan>* Spans = nullptr;
    };
    /// Called for every line in file order; false ends the search with Stopped.
    using TContextSink = std::function<bool(const TContextLine&)>;
    /// Lists the matching lines of the file at Path with up to Context lines
    /// before and after each, every line once, as grep -C does. A context
    /// line longer than LongestLine is given by its first window.
    TContentResult MatchContext(const std::string& Path, int Context, const TContextSink& OnLine,
                                const std::function<bool()>& KeepGoing = {});

private:
    using File = platform::TChunkReader;
    /// Opens the file into f.Fd; a result when the test ends there.
    std::optional<TContentResult> Open(int DirFd, const std::string& Name, bool KnownRegular,
                                       platform::TEntryState* State, File& f);
    TContentResult ScanLines(const std::string& Path, const std::function<bool()>& KeepGoing,
                             TLineEvents& Events);
    TContentResult Scan(File& f, const std::function<bool()>& KeepGoing, TLineEvents* Sink);
    /// Scan once the first chunk (got bytes) is in the buffer.
    TContentResult ScanFrom(File& f, std::size_t got, const std::function<bool()>& KeepGoing,
                            TLineEvents* Sink);
    TContentResult SearchRaw(File& f, std::size_t got, std::size_t skip,
                             const std::function<bool()>& KeepGoing);
    TContentResult SearchDecoded(File& f, std::size_t got, std::size_t skip, TFileEncoding enc,
                                 const std::function<bool()>& KeepGoing);
    TContentResult SearchLines(File& f, std::size_t got, std::size_t skip, TFileEncoding enc,
                               const std::function<bool()>& KeepGoing, TLineEvents* Events);

    QString FText;
    TTextOptions FOptions;
    bool FValid = true; ///< false for a pattern that does not compile
    bool FByLine;       ///< whole word or pattern: matched within lines
    std::optional<TLineSearcher> FSearcher;
    std::string Needle;            ///< UTF-8, folded when case is ignored
    bool Fold;                     ///< fold the text's A-Z before comparing
    bool LineBreaks;               ///< the needle holds CR or LF: line ends must be CR LF
    bool DecodeUtf8;               ///< the needle holds U+FFFD: invalid UTF-8 must be decoded
    TLiteralFinder Finder;         ///< the needle in the file's own bytes
    std::size_t Headroom;          ///< room before each chunk for the carried-over tail
    platform::TLargeBuffer Buffer; ///< Headroom + ChunkSize bytes, page aligned
};

} // namespace search
