// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of one row.
#include "search/Preview.h"

#include "platform/FileReader.h"
#include "platform/FileSystem.h"
#include "search/ContentMatcher.h"
#include "search/Criteria.h"
#include "search/TextDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace search {

namespace {

// Builds the preview in three steps: a regular expression is compiled if the request brings none,
// the file is probed for reasons to show no lines, and a content matcher then walks it. Each line
// the matcher reports becomes a display line with marks and waits in a batch, which is handed over
// whenever the matcher asks whether to go on, and once more at the end. The matcher's outcome
// finally decides the closing message. The small helpers turn errno values into German text, so
// errno has to be read before another call can change it.
QString Reason(int error) {
    return QString::fromLocal8Bit(platform::ErrorText(error));
}

QString Unreadable(int error) {
    if (error == ENOENT)
        return QStringLiteral("Die Datei gibt es nicht mehr.");
    return QStringLiteral("Die Datei lässt sich nicht lesen: ") + Reason(error);
}

/// Why the file at Path gets no lines, or nothing when its lines can be shown.
QString NoLines(const std::string& Path) {
    // Cleared first so that a failure which sets no errno can be told apart; it is then reported
    // as a file that is gone.
    errno = 0;
    const std::optional<platform::TEntryState> state = platform::GetEntryState(Path);
    if (!state)
        return Unreadable(errno != 0 ? errno : ENOENT);
    if (state->IsDirectory)
        return QStringLiteral("Ein Ordner: keine Vorschau.");
    // This has to come before the open: opening a named pipe for reading can block until a writer
    // appears.
    if (!state->IsRegular)
        return QStringLiteral("Keine gewöhnliche Datei: keine Vorschau.");
    const int fd = platform::OpenForReadingAt(AT_FDCWD, Path);
    if (fd < 0)
        return Unreadable(errno);
    char head[PreviewBinaryProbe];
    std::size_t got = 0;
    int error = 0;
    // A read may return fewer bytes than asked for, so the loop goes on until the probe is full,
    // the file ends (0) or an error occurs. The error is kept in a variable because closing the
    // file may overwrite errno.
    while (got < sizeof head) {
        const std::ptrdiff_t n = platform::ReadSome(fd, head + got, sizeof head - got);
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    platform::CloseFile(fd);
    if (error != 0)
        return Unreadable(error);
    // UTF-16 text holds NUL bytes; there a NUL character makes it binary.
    std::size_t bom = 0;
    const std::string_view bytes(head, got);
    bool binary = false;
    if (DetectEncoding(bytes, bom) == TFileEncoding::Utf8) {
        binary = std::memchr(head, 0, got) != nullptr;
    } else {
        // Steps by whole code units. The little-endian bytes 41 00 00 01 hold two zeros side by
        // side, but they belong to different units, so the text is not binary. An odd last byte is
        // ignored.
        for (std::size_t i = bom; i + 1 < got && !binary; i += 2)
            binary = head[i] == 0 && head[i + 1] == 0;
    }
    if (binary)
        return QStringLiteral("Binärdatei: keine Vorschau.");
    return {};
}

} // namespace

TPreviewLine ShownLine(std::int64_t Number, std::string_view Utf8, const std::vector<TSpan>& Spans,
                       bool Match, bool AfterGap) {
    TPreviewLine line;
    line.Number = Number;
    line.Match = Match;
    line.AfterGap = AfterGap;
    // Appends to the text, so the text's size before and after a call gives a mark in QString
    // positions. For "äb" with a span of bytes 2 to 3 the mark is (1, 1), because "ä" takes two
    // bytes but one QChar.
    const auto decode = [&](std::size_t begin, std::size_t end) {
        line.Text += QString::fromUtf8(Utf8.data() + begin, static_cast<qsizetype>(end - begin));
    };
    std::size_t at = 0;
    for (const TSpan& span : Spans) {
        // Skips a span that overlaps the previous one or runs past the line; otherwise the length
        // decoded before it would wrap around.
        if (span.Begin < at || span.End > Utf8.size())
            continue;
        decode(at, span.Begin);
        const auto start = static_cast<int>(line.Text.size());
        decode(span.Begin, span.End);
        line.Marks.emplace_back(start, static_cast<int>(line.Text.size()) - start);
        at = span.End;
    }
    decode(at, Utf8.size());

    const auto size = static_cast<int>(line.Text.size());
    if (size <= PreviewLineChars)
        return line;
    // The first match stays in sight: a few characters of what leads to it,
    // then it and what follows, as far as the cut goes.
    int start = line.Marks.empty() ? 0 : std::max(0, line.Marks.front().first - PreviewLeadChars);
    // With a first match at 5000 in 9000 characters, the cut runs from 4960 to 6960. A match close
    // to the end leaves a shorter piece, as the start is not moved back to fill it.
    int end = std::min(size, start + PreviewLineChars);
    // No cut between the halves of a surrogate pair.
    if (start > 0 && line.Text[start].isLowSurrogate())
        ++start;
    if (end < size && line.Text[end].isLowSurrogate())
        --end;
    const QString ellipsis(QChar(0x2026));
    const QString before = start > 0 ? ellipsis : QString();
    QString cut = before + line.Text.mid(start, end - start);
    if (end < size)
        cut += ellipsis;
    std::vector<std::pair<int, int>> marks;
    // Marks move with the cut: start 4960 and a leading ellipsis turn (5000, 3) into (41, 3).
    // Marks reaching over an edge are trimmed, and those outside or empty are dropped.
    for (const auto& [first, length] : line.Marks) {
        const int b = std::max(first, start);
        const int e = std::min(first + length, end);
        if (b < e)
            marks.emplace_back(b - start + static_cast<int>(before.size()), e - b);
    }
    line.Text = cut;
    line.Marks = std::move(marks);
    return line;
}

TPreviewEnd MakePreview(const TPreviewRequest& Request, const std::function<bool()>& KeepGoing,
                        const std::function<void(std::vector<TPreviewLine>&)>& OnLines) {
    TPreviewEnd end;
    const bool withText = TextFilterActive(Request.Text);
    // A pattern is compiled once; only one that does not compile is checked
    // again, for its message.
    std::shared_ptr<const TPattern> pattern = Request.Pattern;
    if (withText && Request.Options.Regex && !pattern) {
        pattern = CompilePattern(Request.Text, Request.Options);
        if (!pattern) {
            const std::optional<TPatternError> error = CheckPattern(Request.Text, Request.Options);
            end.Message = error ? error->Message() : QString();
            return end;
        }
    }
    // Comes after the pattern check, so a bad pattern is reported without touching the file.
    if (QString why = NoLines(Request.Path); !why.isEmpty()) {
        end.Message = why;
        return end;
    }

    std::vector<TPreviewLine> batch;
    // OnLines may move the lines out of the batch; clear() then puts the vector back into a known
    // empty state.
    const auto flush = [&] {
        if (!batch.empty()) {
            OnLines(batch);
            batch.clear();
        }
    };
    // Flushes before asking, so lines already found are delivered even when the answer is to stop.
    // An empty KeepGoing means go on.
    const auto keepGoing = [&] {
        flush();
        return !KeepGoing || KeepGoing();
    };
    bool more = false;
    int shown = 0;
    const std::vector<TSpan> none;
    TContentResult r;
    if (withText) {
        TContentMatcher matcher(Request.Text, Request.Options, pattern);
        r = matcher.MatchContext(
            Request.Path, std::clamp(Request.Context, 0, PreviewMostContext),
            [&](const TContentMatcher::TContextLine& l) {
                // Only a further match stops the walk. Context after the 1000th match still gets
                // through, and a file with exactly 1000 matches does not claim that more follow.
                if (l.Match && shown == PreviewMatchLines) {
                    more = true;
                    return false;
                }
                shown += l.Match ? 1 : 0;
                batch.push_back(
                    ShownLine(l.Number, l.Text, l.Spans ? *l.Spans : none, l.Match, l.AfterGap));
                return true;
            },
            keepGoing);
    } else {
        // Every line start matches: the file's lines one by one.
        TContentMatcher matcher(QStringLiteral("^"), TTextOptions{true, true, false});
        r = matcher.MatchContext(
            Request.Path, 0,
            [&](const TContentMatcher::TContextLine& l) {
                if (shown == PreviewHeadLines) {
                    more = true;
                    return false;
                }
                ++shown;
                // Passes no spans and no match flag: the "^" hit only serves to list the line and
                // must not show as a result.
                batch.push_back(ShownLine(l.Number, l.Text, none, false, false));
                return true;
            },
            keepGoing);
    }
    // Delivers the lines gathered since the matcher last called keepGoing.
    flush();
    switch (r.Outcome) {
    case TContentOutcome::Found:
        break;
    case TContentOutcome::NotFound:
        end.Message = withText ? QStringLiteral("Keine passende Zeile in der Datei.")
                               : QStringLiteral("Die Datei ist leer.");
        break;
    case TContentOutcome::Stopped:
        // Tells reaching the line limit from a stop by KeepGoing. The numbers in the texts are
        // written out, so they have to change together with PreviewMatchLines and
        // PreviewHeadLines.
        if (more)
            end.Message = withText ? QStringLiteral("Weitere passende Zeilen folgen; gezeigt sind "
                                                    "die ersten 1.000.")
                                   : QStringLiteral("Die Datei geht weiter; gezeigt sind die "
                                                    "ersten 200 Zeilen.");
        else
            end.Stopped = true;
        break;
    case TContentOutcome::NotRegular:
        end.Message = QStringLiteral("Keine gewöhnliche Datei: keine Vorschau.");
        break;
    case TContentOutcome::Failed:
        end.Message = Unreadable(r.Error);
        break;
    case TContentOutcome::TooComplex:
        end.Message = QStringLiteral("Das Muster ist für diese Datei zu aufwendig.");
        break;
    }
    return end;
}

} // namespace search
