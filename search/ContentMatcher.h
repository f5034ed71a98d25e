// SPDX-License-Identifier: GPL-3.0-or-later
// The content test: a file streamed in chunks and searched for one text.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/FileReader.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "search/LiteralFinder.h"

namespace search {

/// How a content test ended.
enum class TContentOutcome {
    Found,
    NotFound,
    NotRegular, ///< not a regular file (folder, FIFO, socket, device): never opened
    Stopped,    ///< the caller asked to stop between two chunks
    Failed,     ///< the file could not be opened or read; Error holds errno
};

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
class TContentMatcher {
public:
    static constexpr std::size_t ChunkSize = 256 * 1024;

    TContentMatcher(const QString& Text, bool CaseSensitive);
    ~TContentMatcher();
    TContentMatcher(const TContentMatcher&) = delete;
    TContentMatcher& operator=(const TContentMatcher&) = delete;

    const QString& Text() const { return FText; }
    bool CaseSensitive() const { return FCaseSensitive; }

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

private:
    enum class Encoding { Utf8, Utf16LE, Utf16BE };
    using File = platform::TChunkReader;
    TContentResult SearchRaw(File& f, std::size_t got, std::size_t skip,
                             const std::function<bool()>& KeepGoing);
    TContentResult SearchDecoded(File& f, std::size_t got, std::size_t skip, Encoding enc,
                                 const std::function<bool()>& KeepGoing);

    QString FText;
    bool FCaseSensitive;
    std::string Needle;            ///< UTF-8, folded when case is ignored
    bool Fold;                     ///< fold the text's A-Z before comparing
    bool LineBreaks;               ///< the needle holds CR or LF: line ends must be CR LF
    bool DecodeUtf8;               ///< the needle holds U+FFFD: invalid UTF-8 must be decoded
    TLiteralFinder Finder;         ///< the needle in the file's own bytes
    std::size_t Headroom;          ///< room before each chunk for the carried-over tail
    platform::TLargeBuffer Buffer; ///< Headroom + ChunkSize bytes, page aligned
};

} // namespace search
