// SPDX-License-Identifier: GPL-3.0-or-later
// The two-pass reader of key=value files that are mostly one numbered list.
#include "saved/NumberedFileReader.h"

#include "platform/FileReader.h"
#include "platform/FileSystem.h"
#include "saved/TextScan.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace saved {
namespace {

// Bytes of rows read at once while they are added to the list.
constexpr std::size_t SecondPassStep = std::size_t{64} << 10;

} // namespace

/// The lines of a range of an open file, read through one buffer that is
/// kept from range to range.
class TNumberedFileReader::TChunkedLines {
public:
    explicit TChunkedLines(std::size_t chunk) : Capacity(std::max<std::size_t>(chunk, 2)) {
        Buffer = platform::AllocateLarge(Capacity, true);
    }

    /// Starts at byte from, up to byte to (or the end of the file when to is
    /// negative).
    void Start(int fd, std::int64_t from, std::int64_t to, std::size_t step) {
        Fd = fd;
        Step = std::max<std::size_t>(step, 1);
        Offset = from;
        To = to;
        Pos = Fill = 0;
        AtEnd = to >= 0 && from >= to;
        Begin = After = from;
        Error = 0;
        NulSeen = false;
        Short = false;
        Ends = TLineEnds(Buffer.get(), Buffer.get());
    }

    /// The next line without its line end; a line cut off by the end of the
    /// range still counts. Begin and After tell where it lies in the file.
    bool Next(std::string_view& line) {
        for (;;) {
            const char* const p = Buffer.get() + Pos;
            const char* const end = Buffer.get() + Fill;
            if (p < end) {
                const char* const lineEnd = Ends.Find(p);
                // A CR at the end of what was read may be the first half of CR LF.
                const bool whole =
                    lineEnd < end && (AtEnd || *lineEnd != '\r' || lineEnd + 1 < end);
                if (whole || AtEnd) {
                    line = std::string_view(p, static_cast<std::size_t>(lineEnd - p));
                    const char* const after = TLineEnds::After(lineEnd, end);
                    Begin = Offset + static_cast<std::int64_t>(Pos);
                    Pos = static_cast<std::size_t>(after - Buffer.get());
                    After = Offset + static_cast<std::int64_t>(Pos);
                    return true;
                }
            } else if (AtEnd) {
                return false;
            }
            Refill();
        }
    }

    /// The file offsets of the last line's start and of the byte after its
    /// line end.
    std::int64_t Begin = 0;
    std::int64_t After = 0;
    /// errno of a read that failed, which ended the lines.
    int Error = 0;
    /// Whether a NUL byte was read.
    bool NulSeen = false;
    /// The last byte read, and whether the range ended before to.
    char Last = 0;
    bool Short = false;

private:
    void Refill() {
        // Keep the unfinished line at the front of the buffer.
        if (Pos > 0) {
            std::memmove(Buffer.get(), Buffer.get() + Pos, Fill - Pos);
            Offset += static_cast<std::int64_t>(Pos);
            Fill -= Pos;
            Pos = 0;
        }
        // What is left was searched for line ends already, up to a CR at its end.
        const std::size_t searched = Fill > 0 ? Fill - 1 : 0;
        if (Fill == Capacity) {
            // A line longer than the buffer.
            platform::TLargeBuffer larger = platform::AllocateLarge(2 * Capacity, true);
            std::memcpy(larger.get(), Buffer.get(), Fill);
            Buffer = std::move(larger);
            Capacity *= 2;
        }
        // A long line is read in ever larger steps, as the buffer grows.
        std::size_t want = std::min(Capacity - Fill, std::max(Step, Fill));
        const std::int64_t at = Offset + static_cast<std::int64_t>(Fill);
        if (To >= 0)
            want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(want), To - at));
        const std::ptrdiff_t n = platform::ReadAt(Fd, Buffer.get() + Fill, want, at);
        if (n <= 0) {
            if (n < 0)
                Error = errno;
            Short = To >= 0;
            AtEnd = true;
        } else {
            const char* const fresh = Buffer.get() + Fill;
            NulSeen = NulSeen || std::memchr(fresh, '\0', static_cast<std::size_t>(n)) != nullptr;
            Fill += static_cast<std::size_t>(n);
            Last = Buffer[Fill - 1];
            AtEnd = To >= 0 && at + n >= To;
        }
        Ends = TLineEnds(Buffer.get() + searched, Buffer.get() + Fill);
    }

    platform::TLargeBuffer Buffer;
    std::size_t Capacity;
    /// Bytes read at once.
    std::size_t Step = 0;
    int Fd = -1;
    /// The file offset of the buffer's first byte.
    std::int64_t Offset = 0;
    std::int64_t To = -1;
    std::size_t Pos = 0;
    std::size_t Fill = 0;
    bool AtEnd = true;
    TLineEnds Ends;
};

TNumberedFileReader::TNumberedFileReader(std::string_view stem, std::size_t chunk)
    : Stem(stem), Chunk(chunk) {}

TNumberedFileReader::~TNumberedFileReader() {
    platform::CloseFile(Fd);
}

bool TNumberedFileReader::Open(const std::string& path, std::string* error) {
    platform::CloseFile(Fd);
    Fd = platform::OpenRegularFile(path, error);
    Nul = CutEnd = ShrankEnd = Whole = SecondPass = Finished = false;
    Tail.clear();
    Max = RowsBegin = RowsEnd = LastGiven = -1;
    Distinct = 0;
    WholeNext = 0;
    Rest.LoadFromText({});
    WholeFile.LoadFromText({});
    if (Fd < 0)
        return false;

    char head[3] = {};
    const std::ptrdiff_t headSize = platform::ReadAt(Fd, head, sizeof head, 0);
    if (headSize < 0) {
        if (error)
            *error = platform::ErrorText(errno);
        return false;
    }
    const std::string_view start(head, static_cast<std::size_t>(headSize));
    if (IsUtf16(start))
        return ReadWhole(error);
    const std::int64_t textBegin = start.starts_with("\xEF\xBB\xBF") ? 3 : 0;

    if (!Lines)
        Lines = std::make_unique<TChunkedLines>(Chunk);
    Lines->Start(Fd, textBegin, -1, Chunk);
    std::string rest;
    std::string_view line;
    std::int64_t last = -1;
    while (Lines->Next(line)) {
        if (Lines->NulSeen)
            return ReadWhole(error);
        TKeyValueFile::TNumbered row;
        if (IsNumbered(line, row)) {
            const std::int64_t i = row.Index;
            // Of several lines with one index the first counts; an index
            // below the last needs the whole file's sort.
            if (i < last)
                return ReadWhole(error);
            if (i > last) {
                if (RowsBegin < 0)
                    RowsBegin = Lines->Begin;
                last = i;
                ++Distinct;
                RowsEnd = Lines->After;
            }
            continue;
        }
        if (line.find('=') == std::string_view::npos)
            continue;
        rest.append(line);
        rest.push_back('\n');
    }
    if (Lines->Error) {
        if (error)
            *error = platform::ErrorText(Lines->Error);
        return false;
    }
    if (Lines->NulSeen)
        return ReadWhole(error);
    CutEnd = Lines->After > textBegin && Lines->Last != '\n' && Lines->Last != '\r';
    // The last line read is still in the buffer: nothing was read after it.
    if (CutEnd)
        Tail.assign(line);
    Rest.LoadFromText(rest);
    Max = std::max(Rest.MaxIndex(Stem), last);
    return true;
}

bool TNumberedFileReader::IsNumbered(std::string_view line, TKeyValueFile::TNumbered& entry) const {
    const std::size_t eq = line.find('=');
    std::string_view stem;
    if (eq == std::string_view::npos || !SplitNumbered(line.substr(0, eq), stem, entry.Index) ||
        !TKeyValueFile::TFoldEqual()(stem, Stem))
        return false;
    entry.Value = line.substr(eq + 1);
    return true;
}

bool TNumberedFileReader::ReadWhole(std::string* error) {
    Whole = true;
    if (!WholeFile.LoadFrom(Fd, error))
        return false;
    const std::string_view text = WholeFile.Content();
    Nul = text.find('\0') != std::string_view::npos;
    CutEnd = !text.empty() && text.back() != '\n' && text.back() != '\r';
    if (CutEnd)
        Tail.assign(text.substr(text.find_last_of("\r\n") + 1));
    Max = WholeFile.MaxIndex(Stem);
    Distinct = WholeFile.NumberedValues(Stem).size();
    return true;
}

bool TNumberedFileReader::Next(std::int64_t limit, TKeyValueFile::TNumbered& entry) {
    if (Whole) {
        const std::vector<TKeyValueFile::TNumbered>& all = WholeFile.NumberedValues(Stem);
        if (WholeNext >= all.size() || all[WholeNext].Index >= limit)
            return false;
        entry = all[WholeNext++];
        return true;
    }
    if (Fd < 0 || !Lines || RowsBegin < 0 || Finished)
        return false;
    if (!SecondPass) {
        SecondPass = true;
        // Each row is used at once, between checks of the disk that push
        // it out of the caches: a few at a time are read while still warm.
        Lines->Start(Fd, RowsBegin, RowsEnd, std::min(Chunk, SecondPassStep));
    }
    std::string_view line;
    TKeyValueFile::TNumbered row;
    while (Lines->Next(line)) {
        // Rising indices only, in case the file changed since the first pass.
        if (!IsNumbered(line, row) || row.Index <= LastGiven)
            continue;
        if (row.Index >= limit) {
            Finished = true;
            return false;
        }
        LastGiven = row.Index;
        entry = row;
        return true;
    }
    // The file lost its end since the first pass.
    if (Lines->Short)
        ShrankEnd = true;
    return false;
}

} // namespace saved
