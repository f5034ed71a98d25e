// SPDX-License-Identifier: GPL-3.0-or-later
// The content test: a file streamed in chunks and searched for one text.
#include "search/ContentMatcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace search {

namespace {

/// Turns A-Z into a-z in place and leaves every other byte alone. Written on
/// vectors of 16 signed bytes, as a byte loop is not vectorised at -O2 and
/// unsigned byte comparisons have no SSE2 instruction (bytes from 0x80 on are
/// negative here, so they are never taken for letters).
void FoldAscii(char* p, std::size_t n) {
    using V = signed char __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + sizeof(V) <= n; i += sizeof(V)) {
        V v;
        std::memcpy(&v, p + i, sizeof(V));
        const V upper =
            (v > static_cast<signed char>('A' - 1)) & (v < static_cast<signed char>('Z' + 1));
        v += upper & static_cast<signed char>(0x20);
        std::memcpy(p + i, &v, sizeof(V));
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (static_cast<unsigned char>(c - 'A') < 26)
            p[i] = static_cast<char>(c + 0x20);
    }
}

bool Contains(const char* data, std::size_t len, const std::string& needle) {
    return len >= needle.size() && ::memmem(data, len, needle.data(), needle.size()) != nullptr;
}

/// Rewrites every line end (CR LF, LF or CR) as CR LF; PrevCR carries a CR at
/// the end of one piece over to the next.
void NormaliseLineEnds(std::string_view in, std::string& out, bool& PrevCR) {
    out.clear();
    out.reserve(in.size() + in.size() / 8);
    for (const char c : in) {
        if (c == '\r') {
            out += "\r\n";
            PrevCR = true;
        } else if (c == '\n') {
            if (!PrevCR)
                out += "\r\n";
            PrevCR = false;
        } else {
            out += c;
            PrevCR = false;
        }
    }
}

} // namespace

namespace {

/// Hands the chunks of a file, from the one in hand (got bytes, the first skip
/// of them a byte-order mark) on, to Piece with whether more may follow; a
/// result from Piece ends the test. Between two chunks KeepGoing may stop it.
/// Nothing once the file has ended.
template <class F>
std::optional<TContentResult> EachChunk(platform::TChunkReader& f, char* chunk, std::size_t got,
                                        std::size_t skip, const std::function<bool()>& KeepGoing,
                                        F&& Piece) {
    constexpr std::size_t size = TContentMatcher::ChunkSize;
    for (;;) {
        if (std::optional<TContentResult> r =
                Piece(std::string_view(chunk + skip, got - skip), got == size))
            return r;
        if (got < size)
            return std::nullopt;
        if (KeepGoing && !KeepGoing())
            return TContentResult{TContentOutcome::Stopped};
        const std::ptrdiff_t n = f.Read(chunk, size);
        if (n < 0)
            return TContentResult{TContentOutcome::Failed, f.Error};
        if (n == 0)
            return std::nullopt;
        got = static_cast<std::size_t>(n);
        skip = 0;
    }
}

} // namespace

TContentMatcher::TContentMatcher(const QString& Text, bool CaseSensitive)
    : TContentMatcher(Text, TTextOptions{CaseSensitive, false, false}) {}

TContentMatcher::TContentMatcher(const QString& Text, const TTextOptions& Options,
                                 std::shared_ptr<const TPattern> Pattern)
    : FText(Text), FOptions(Options), Needle(Options.Regex ? std::string() : Utf8Of(Text)),
      Finder(Needle, !Options.CaseSensitive) {
    FByLine = Options.Regex || Options.WholeWord;
    Fold = !Options.CaseSensitive;
    if (Fold)
        FoldAscii(Needle.data(), Needle.size());
    LineBreaks = Needle.find_first_of("\r\n") != std::string::npos;
    DecodeUtf8 = Options.CaseSensitive && !Options.Regex &&
                 Text.contains(QChar(QChar::ReplacementCharacter));
    if (Options.Regex && !Pattern)
        Pattern = CompilePattern(Text, Options);
    FValid = !Options.Regex || Pattern;
    if (FValid && FByLine)
        FSearcher.emplace(Text, Options, std::move(Pattern));

    const std::size_t page = platform::PageSize();
    const std::size_t tail = Needle.empty() ? 0 : Needle.size() - 1;
    Headroom = (tail + page - 1) / page * page;
    Buffer = platform::AllocatePageAligned(Headroom + ChunkSize);
}

TContentMatcher::~TContentMatcher() = default;

TContentResult TContentMatcher::Search(const std::string& Path,
                                       const std::function<bool()>& KeepGoing) {
    return SearchAt(AT_FDCWD, Path, KeepGoing);
}

std::optional<TContentResult> TContentMatcher::Open(int DirFd, const std::string& Name,
                                                    bool KnownRegular, platform::TEntryState* State,
                                                    File& f) {
    using O = TContentOutcome;
    // Only regular files are opened: opening a FIFO can block and opening a
    // device can have effects of its own.
    if (!KnownRegular) {
        int error = 0;
        if (!platform::IsRegularFileAt(DirFd, Name, error))
            return error != 0 ? TContentResult{O::Failed, error} : TContentResult{O::NotRegular};
    }

    const int fd = platform::OpenForReadingAt(DirFd, Name);
    if (fd < 0)
        return TContentResult{O::Failed, errno};
    f.Fd = fd;
    // The entry may have been replaced since it was seen.
    platform::TEntryState opened;
    if (!platform::GetOpenFileState(fd, opened))
        return TContentResult{O::Failed, errno};
    if (State)
        *State = opened;
    if (!opened.IsRegular)
        return TContentResult{O::NotRegular};
    f.Size = opened.Size;
    return std::nullopt;
}

TContentResult TContentMatcher::SearchAt(int DirFd, const std::string& Name,
                                         const std::function<bool()>& KeepGoing, bool KnownRegular,
                                         platform::TEntryState* State) {
    if ((Needle.empty() && !FSearcher) || !FValid)
        return {TContentOutcome::NotFound};
    File f;
    const std::optional<TContentResult> early = Open(DirFd, Name, KnownRegular, State, f);
    const platform::TFdCloser closer(f.Fd);
    if (early)
        return *early;
    return Scan(f, KeepGoing, nullptr);
}

TContentResult TContentMatcher::Scan(File& f, const std::function<bool()>& KeepGoing,
                                     TLineEvents* Sink) {
    char* const chunk = Buffer.get() + Headroom;
    const std::ptrdiff_t got = f.Read(chunk, ChunkSize);
    if (got < 0)
        return {TContentOutcome::Failed, f.Error};
    return ScanFrom(f, static_cast<std::size_t>(got), KeepGoing, Sink);
}

TContentResult TContentMatcher::SearchLoaded(const char* Data, std::size_t Size) {
    if ((Needle.empty() && !FSearcher) || !FValid)
        return {TContentOutcome::NotFound};
    // The whole file is in hand, so nothing more is read.
    File none;
    std::memcpy(Buffer.get() + Headroom, Data, std::min(Size, ChunkSize - 1));
    return ScanFrom(none, std::min(Size, ChunkSize - 1), {}, nullptr);
}

TContentResult TContentMatcher::ScanFrom(File& f, std::size_t n,
                                         const std::function<bool()>& KeepGoing,
                                         TLineEvents* Sink) {
    char* const chunk = Buffer.get() + Headroom;
    std::size_t skip = 0;
    const TFileEncoding enc = DetectEncoding(std::string_view(chunk, n), skip);
    if (FByLine || Sink)
        return SearchLines(f, n, skip, enc, KeepGoing, Sink);
    // A needle without CR, LF and U+FFFD cannot tell the file's bytes from the
    // decoded text with its CR LF line ends, so UTF-8 files are searched as
    // they are.
    if (enc == TFileEncoding::Utf8 && !DecodeUtf8 && !LineBreaks)
        return SearchRaw(f, n, skip, KeepGoing);
    return SearchDecoded(f, n, skip, enc, KeepGoing);
}
TContentResult TContentMatcher::SearchRaw(File& f, std::size_t got, std::size_t skip,
                                          const std::function<bool()>& KeepGoing) {
    using O = TContentOutcome;
    const std::size_t n = Needle.size();
    char* const chunk = Buffer.get() + Headroom;
    std::size_t keep = 0; // bytes of the previous chunk's end, just before chunk
    for (;;) {
        char* const fresh = chunk + skip;
        char* const end = chunk + got;
        char* const begin = keep > 0 ? chunk - keep : fresh;
        const auto len = static_cast<std::size_t>(end - begin);
        if (Finder.Contains(begin, len))
            return {O::Found};
        if (got < ChunkSize)
            return {O::NotFound};

        keep = std::min(n - 1, len);
        std::memmove(chunk - keep, end - keep, keep);
        skip = 0;
        if (KeepGoing && !KeepGoing())
            return {O::Stopped};
        const std::ptrdiff_t r = f.Read(chunk, ChunkSize);
        if (r < 0)
            return {O::Failed, f.Error};
        if (r == 0)
            return {O::NotFound};
        got = static_cast<std::size_t>(r);
    }
}

TContentResult TContentMatcher::SearchDecoded(File& f, std::size_t got, std::size_t skip,
                                              TFileEncoding enc,
                                              const std::function<bool()>& KeepGoing) {
    using O = TContentOutcome;
    const std::size_t n = Needle.size();
    char* const chunk = Buffer.get() + Headroom;
    TTextDecoder decoder(enc, DecodeUtf8);

    std::string window; // the tail of the text so far, then the new text
    std::string normalised;
    bool prevCR = false;
    bool anyText = false;
    char lastChar = 0;
    const auto search = [&](std::string_view bytes, bool more) -> std::optional<TContentResult> {
        std::string_view piece = decoder.Decode(bytes, more);
        if (!piece.empty()) {
            anyText = true;
            lastChar = piece.back();
        }
        if (LineBreaks) {
            NormaliseLineEnds(piece, normalised, prevCR);
            piece = normalised;
        }
        const std::size_t old = window.size();
        window.append(piece);
        if (Fold)
            FoldAscii(window.data() + old, window.size() - old);
        if (Contains(window.data(), window.size(), Needle))
            return TContentResult{O::Found};
        window.erase(0, window.size() - std::min(n - 1, window.size()));
        return std::nullopt;
    };
    if (const auto r = EachChunk(f, chunk, got, skip, KeepGoing, search))
        return *r;

    const std::string_view rest = decoder.Finish();
    if (!rest.empty()) {
        window.append(rest);
        anyText = true;
        lastChar = window.back();
        if (Contains(window.data(), window.size(), Needle))
            return {O::Found};
    }
    // The last line ends in CR LF too, whether or not the file ends with a
    // line end.
    if (LineBreaks && anyText && lastChar != '\r' && lastChar != '\n') {
        window += "\r\n";
        if (Contains(window.data(), window.size(), Needle))
            return {O::Found};
    }
    return {O::NotFound};
}

namespace {

/// Where a cut of a long line may fall: not inside a UTF-8 sequence.
std::size_t CharBoundaryBefore(std::string_view s, std::size_t at) {
    for (std::size_t k = 0; k < 3 && at > 0; ++k, --at) {
        if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80)
            break;
    }
    return at;
}

} // namespace

/// What the line scan hands on: the lines that hold a match, and the lines
/// between them for whoever shows context.
class TLineEvents {
public:
    virtual ~TLineEvents() = default;
    /// Whether Match needs every match of its line (Spans), not the first only.
    virtual bool WantsSpans() const { return false; }
    /// A line that holds a match; false stops the file.
    virtual bool Match(const TMatchedLine& Line, const std::vector<TSpan>& Spans) = 0;
    /// Lines without a match, the first numbered First, each ending at LF but
    /// the file's unfinished last one. ContinuesCut: the text begins with the
    /// rest of a cut long line whose start came before. Unfinished: its last
    /// line goes on in the next window. False stops the file.
    virtual bool Between(std::string_view, std::int64_t, bool, bool) { return true; }
};

namespace {

/// The lines of a file as they come, searched a block of whole lines at a
/// time; the unfinished last line waits for the next piece, a long one is
/// searched in overlapping windows.
class TLineScan {
public:
    TLineScan(TLineSearcher& searcher, TLineEvents* events) : Searcher(searcher), Events(events) {}

    bool AnyLine = false; ///< a line was handed to the sink

    /// Feeds the next piece of text; Found (a match without a sink),
    /// TooComplex or Stopped end the file, NotFound asks for more.
    TContentOutcome Feed(std::string_view Piece) {
        std::string_view text = Piece;
        if (!Pending.empty()) {
            Pending.append(Piece);
            text = Pending;
        }
        // What is pending holds no LF: only the new piece may end a line.
        const std::size_t fresh = text.size() - Piece.size();
        const void* lf =
            Piece.empty() ? nullptr : ::memrchr(text.data() + fresh, '\n', Piece.size());
        if (lf) {
            const auto cut = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
            const TContentOutcome o = Block(text.substr(0, cut), true, true);
            if (o != TContentOutcome::NotFound)
                return o;
            if (!Skip(text.substr(CountedTo, cut + 1 - CountedTo)))
                return TContentOutcome::Stopped;
            std::string rest(text.substr(cut + 1));
            Pending.swap(rest);
            From = 0;
            CountedTo = 0;
            LineCut = false;
            LineShown = false;
        } else if (Pending.empty()) {
            Pending.assign(Piece);
        }
        while (Pending.size() > TContentMatcher::LongestLine) {
            const std::size_t cut = CharBoundaryBefore(Pending, TContentMatcher::LongestLine);
            const std::string_view window = std::string_view(Pending).substr(0, cut);
            const TContentOutcome o = Block(window, false, false);
            if (o != TContentOutcome::NotFound)
                return o;
            // The start of a long line is handed on once, with its first window.
            if (!LineCut && CountedTo < window.size() && Events &&
                !Events->Between(window.substr(CountedTo), Line, false, true))
                return TContentOutcome::Stopped;
            Pending.erase(0, CharBoundaryBefore(Pending, cut - TContentMatcher::LineOverlap));
            // The start of the overlap was searched with the text after it.
            From = CharBoundaryBefore(Pending, TContentMatcher::LineLookBack);
            CountedTo = 0;
            LineCut = true;
        }
        return TContentOutcome::NotFound;
    }

    /// The last line, which has no LF after it.
    TContentOutcome Finish() {
        if (Pending.empty() && !LineCut)
            return TContentOutcome::NotFound;
        const TContentOutcome o = Block(Pending, true, false);
        if (o != TContentOutcome::NotFound)
            return o;
        return Skip(std::string_view(Pending).substr(CountedTo)) ? o : TContentOutcome::Stopped;
    }

private:
    /// Searches whole lines from From on (the first one cut when LineCut);
    /// AtEnd says whether the last one ends there, FollowedByLf whether an LF
    /// ends it.
    TContentOutcome Block(std::string_view Text, bool AtEnd, bool FollowedByLf) {
        std::size_t from = From;
        for (;;) {
            TSpan m;
            switch (Searcher.Find(Text, from, !LineCut, AtEnd, m)) {
            case TFindResult::NotFound:
                return TContentOutcome::NotFound;
            case TFindResult::TooComplex:
                return TContentOutcome::TooComplex;
            case TFindResult::Found:
                break;
            }
            if (!Events)
                return TContentOutcome::Found;
            const std::size_t lineBegin =
                m.Begin == 0 ? 0 : Text.rfind('\n', m.Begin - 1) + 1; // npos + 1 == 0
            std::size_t lineEnd = Text.find('\n', m.Begin);
            if (lineEnd == std::string_view::npos)
                lineEnd = Text.size();
            // A line of a block never begins before where the last one ended.
            if (lineBegin > CountedTo && !Skip(Text.substr(CountedTo, lineBegin - CountedTo)))
                return TContentOutcome::Stopped;
            // A cut long line is listed once, at its first match.
            const bool cutLine = LineCut && lineBegin == 0;
            const bool goesOn = lineEnd >= Text.size() && !AtEnd;
            if (!(cutLine && LineShown)) {
                std::string_view line = Text.substr(lineBegin, lineEnd - lineBegin);
                const bool lf = lineEnd < Text.size() || FollowedByLf;
                if (lf && !line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                TMatchedLine l;
                l.Number = Line;
                l.Text = line;
                l.First.Begin = std::min(m.Begin - lineBegin, line.size());
                l.First.End = std::min(m.End - lineBegin, line.size());
                AnyLine = true;
                if (Events->WantsSpans())
                    AllSpans(Text, lineBegin, lineEnd, line.size(), m, AtEnd);
                if (!Events->Match(l, Spans))
                    return TContentOutcome::Stopped;
                LineShown = goesOn;
            }
            // The rest of a cut line is searched with the next window.
            if (lineEnd >= Text.size()) {
                // An LF right after the block ends this line: counted with it.
                CountedTo = Text.size() + (FollowedByLf ? 1 : 0);
                Line += FollowedByLf ? 1 : 0;
                return TContentOutcome::NotFound;
            }
            CountedTo = lineEnd + 1;
            ++Line;
            from = lineEnd + 1;
        }
    }

    /// Every non-empty match of the line [Begin, End) of Text, the first
    /// being First, relative to the line and within its Shown bytes.
    void AllSpans(std::string_view Text, std::size_t Begin, std::size_t End, std::size_t Shown,
                  TSpan First, bool AtEnd) {
        Spans.clear();
        TSpan m = First;
        for (;;) {
            if (m.End > m.Begin && m.Begin - Begin < Shown)
                Spans.push_back({m.Begin - Begin, std::min(m.End - Begin, Shown)});
            std::size_t next = m.End;
            if (m.End == m.Begin) { // an empty match: on to the next character
                if (next >= End)
                    return;
                ++next;
                while (next < End && (static_cast<unsigned char>(Text[next]) & 0xC0) == 0x80)
                    ++next;
            }
            if (next > End || Searcher.Find(Text, next, !LineCut, AtEnd, m) != TFindResult::Found ||
                m.Begin >= End)
                return;
        }
    }

    /// Hands the lines of Text, which begins at CountedTo, on as lines
    /// without a match and counts them.
    bool Skip(std::string_view Text) {
        if (!Events)
            return true;
        const bool continues = LineCut && CountedTo == 0;
        if (!Text.empty() && !Events->Between(Text, Line, continues, false))
            return false;
        AdvanceLines(Text);
        return true;
    }

    /// Counts the line ends in Text towards the current line number.
    void AdvanceLines(std::string_view Text) { Line += std::count(Text.begin(), Text.end(), '\n'); }

    TLineSearcher& Searcher;
    TLineEvents* Events;
    std::vector<TSpan> Spans;  ///< every match of the line listed last, when wanted
    std::string Pending;       ///< the last line so far, without its LF
    std::size_t From = 0;      ///< where in Pending the search goes on
    std::size_t CountedTo = 0; ///< line ends before this offset are counted
    std::int64_t Line = 1;     ///< the number of the line at CountedTo
    bool LineCut = false;      ///< Pending begins inside a long line
    bool LineShown = false;    ///< that long line was listed already
};

/// The lines MatchLines lists: the matching ones alone.
class TMatchedLines final : public TLineEvents {
public:
    explicit TMatchedLines(const TContentMatcher::TLineSink& sink) : Sink(sink) {}
    bool Match(const TMatchedLine& Line, const std::vector<TSpan>&) override { return Sink(Line); }

private:
    const TContentMatcher::TLineSink& Sink;
};

/// Matching lines with Context lines before and after each, as grep -C
/// gives them: lines are handed on once, in order, and a gap between two
/// groups is marked on the line after it.
class TContextLines final : public TLineEvents {
public:
    TContextLines(int context, const TContentMatcher::TContextSink& sink)
        : Context(std::max(context, 0)), Sink(sink) {}

    bool WantsSpans() const override { return true; }

    bool Match(const TMatchedLine& Line, const std::vector<TSpan>& Spans) override {
        if (Partial && Partial->first != Line.Number && !Plain(Partial->first, Partial->second))
            return false;
        Partial.reset();
        for (const auto& [number, text] : Before) {
            if (!Emit(number, text, false, nullptr))
                return false;
        }
        Before.clear();
        AfterLeft = Context;
        return Emit(Line.Number, Line.Text, true, &Spans);
    }

    bool Between(std::string_view Text, std::int64_t First, bool ContinuesCut,
                 bool Unfinished) override {
        std::size_t pos = 0;
        std::int64_t number = First;
        if (ContinuesCut) {
            // The rest of a long line whose start came before: that start
            // stands for the whole line.
            if (Partial) {
                const auto [n, text] = std::move(*Partial);
                Partial.reset();
                if (!Plain(n, text))
                    return false;
            }
            const std::size_t lf = Text.find('\n');
            if (lf == std::string_view::npos)
                return true;
            pos = lf + 1;
            ++number;
        }
        std::size_t end = Text.size();
        if (Unfinished) {
            const std::size_t lf = Text.rfind('\n');
            end = lf == std::string_view::npos || lf < pos ? pos : lf + 1;
        }
        // The lines due after the last match.
        while (AfterLeft > 0 && pos < end) {
            const std::size_t e = LineEnd(Text, pos, end);
            if (!Plain(number++, Shown(Text, pos, e)))
                return false;
            pos = std::min(e + 1, end);
        }
        // Of the rest, only the last lines can come before a later match.
        if (Context > 0 && pos < end) {
            std::size_t start = end;
            int lines = 0;
            while (start > pos && lines < Context) {
                const void* lf =
                    start - 1 > pos ? ::memrchr(Text.data() + pos, '\n', start - 1 - pos) : nullptr;
                start =
                    lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - Text.data()) + 1
                       : pos;
                ++lines;
            }
            number += std::count(Text.begin() + static_cast<std::ptrdiff_t>(pos),
                                 Text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
            if (start > pos)
                Before.clear();
            for (std::size_t p = start; p < end;) {
                const std::size_t e = LineEnd(Text, p, end);
                Keep(number++, Shown(Text, p, e));
                p = e + 1;
            }
        } else {
            number += std::count(Text.begin() + static_cast<std::ptrdiff_t>(pos),
                                 Text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
        }
        if (Unfinished && end < Text.size())
            Partial.emplace(number, std::string(Text.substr(end)));
        return true;
    }

private:
    /// Where the line from Pos on ends: its LF, or End.
    static std::size_t LineEnd(std::string_view Text, std::size_t Pos, std::size_t End) {
        const void* lf = std::memchr(Text.data() + Pos, '\n', End - Pos);
        return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - Text.data()) : End;
    }

    /// The line [Begin, End) as shown: a CR before its LF belongs to the line end.
    static std::string_view Shown(std::string_view Text, std::size_t Begin, std::size_t End) {
        std::string_view line = Text.substr(Begin, End - Begin);
        if (End < Text.size() && Text[End] == '\n' && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }

    /// A line without a match: after a match it is shown, else kept in case
    /// a match follows.
    bool Plain(std::int64_t Number, std::string_view Text) {
        if (AfterLeft > 0) {
            --AfterLeft;
            return Emit(Number, Text, false, nullptr);
        }
        Keep(Number, Text);
        return true;
    }

    void Keep(std::int64_t Number, std::string_view Text) {
        if (Context == 0)
            return;
        if (static_cast<int>(Before.size()) == Context)
            Before.pop_front();
        Before.emplace_back(Number, std::string(Text));
    }

    bool Emit(std::int64_t Number, std::string_view Text, bool Match,
              const std::vector<TSpan>* Spans) {
        TContentMatcher::TContextLine l;
        l.Number = Number;
        l.Text = Text;
        l.Match = Match;
        l.AfterGap = Last > 0 && Number > Last + 1;
        l.Spans = Spans;
        Last = Number;
        return Sink(l);
    }

    const int Context;
    const TContentMatcher::TContextSink& Sink;
    std::deque<std::pair<std::int64_t, std::string>> Before;     ///< right before the next line
    std::optional<std::pair<std::int64_t, std::string>> Partial; ///< a long line's start
    int AfterLeft = 0;     ///< lines still to show after the last match
    std::int64_t Last = 0; ///< the number of the line handed on last
};

} // namespace

TContentResult TContentMatcher::SearchLines(File& f, std::size_t got, std::size_t skip,
                                            TFileEncoding enc,
                                            const std::function<bool()>& KeepGoing,
                                            TLineEvents* Events) {
    using O = TContentOutcome;
    char* const chunk = Buffer.get() + Headroom;
    TTextDecoder decoder(enc, DecodeUtf8);
    TLineScan scan(*FSearcher, Events);
    // Found without a sink, TooComplex or Stopped end the file.
    const auto ended = [](O o) -> std::optional<TContentResult> {
        return o == O::NotFound ? std::nullopt : std::optional(TContentResult{o});
    };
    const auto feed = [&](std::string_view bytes, bool more) {
        return ended(scan.Feed(decoder.Decode(bytes, more)));
    };
    if (const auto r = EachChunk(f, chunk, got, skip, KeepGoing, feed))
        return *r;
    if (const auto r = ended(scan.Feed(decoder.Finish())))
        return *r;
    if (const auto r = ended(scan.Finish()))
        return *r;
    return {scan.AnyLine ? O::Found : O::NotFound};
}

TContentResult TContentMatcher::MatchLines(const std::string& Path, const TLineSink& OnLine,
                                           const std::function<bool()>& KeepGoing) {
    TMatchedLines lines(OnLine);
    return ScanLines(Path, KeepGoing, lines);
}

TContentResult TContentMatcher::MatchContext(const std::string& Path, int Context,
                                             const TContextSink& OnLine,
                                             const std::function<bool()>& KeepGoing) {
    TContextLines lines(Context, OnLine);
    return ScanLines(Path, KeepGoing, lines);
}

TContentResult TContentMatcher::ScanLines(const std::string& Path,
                                          const std::function<bool()>& KeepGoing,
                                          TLineEvents& Events) {
    if (!FSearcher && FValid && !Needle.empty())
        FSearcher.emplace(FText, FOptions);
    if (!FSearcher)
        return {TContentOutcome::NotFound};
    File f;
    const std::optional<TContentResult> early = Open(AT_FDCWD, Path, false, nullptr, f);
    const platform::TFdCloser closer(f.Fd);
    if (early)
        return *early;
    return Scan(f, KeepGoing, &Events);
}

} // namespace search
