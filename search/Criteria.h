// The search criteria beyond the masks: the filter on the day of last change
// and the test of a file's content. The window's handlers and the command-line
// companion read their criteria into TSearchCriteria and call these functions.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileReader.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"

namespace search {

/// Date modes, as the items of the date-mode list are numbered.
enum TDateMode : int {
    dmIgnore = 0,  ///< "Nicht berücksichtigen"
    dmBefore = 1,  ///< "Geändert vor": F <= D1
    dmAfter = 2,   ///< "Geändert nach": F >= D1
    dmOn = 3,      ///< "Geändert am": F == D1
    dmBetween = 4, ///< "Geändert zwischen": D1 <= F <= D2
};

/// The criteria that are read afresh for every entry of a walk.
struct TSearchCriteria {
    int DateMode = dmIgnore; ///< any value outside 0..4 lets every entry pass
    QDate Date1;
    QDate Date2;
    QString Text; ///< searched exactly as given, blanks included
    bool CaseSensitive = false;
    bool ShowFolders = false;
};

/// The calendar day of a date as a count of days from 1970-01-01 (negative
/// before it); an invalid date comes before every day.
std::int64_t DayValue(QDate Date);

/// The local calendar day of a UTC time, with the zone's rules for that date;
/// the UTC day when the local time cannot be worked out.
std::int64_t FileDay(platform::FileTime Time);

/// Whether a day F passes the date mode with the days D1 and D2.
bool DateVerdict(int DateMode, std::int64_t F, std::int64_t D1, std::int64_t D2);

/// Whether the date mode asks for a test of the day at all.
bool DateFilterActive(const TSearchCriteria& Criteria);

/// The date verdict of an entry changed at LastChange.
bool DatePasses(const TSearchCriteria& Criteria, platform::FileTime LastChange);

/// Whether a search text asks for a content test at all: something is left
/// once blanks and control characters are trimmed from both ends.
bool TextFilterActive(const QString& Text);

/// Whether a folder the walk reports is entered: the folder masks let it in.
/// That it still exists is checked before.
bool FolderPassesMasks(bool ValidDirectoryInclude, bool ValidDirectoryExclude);

/// Whether an entry counts as a file: it exists, links followed, and is no
/// folder. A dangling link is no file.
bool IsExistingFile(const std::optional<platform::EntryState>& State);

/// Whether a file's name passes the file masks. A file is a hit when its name
/// and its date pass and, where the text asks for a content test
/// (TextFilterActive), its content; the content is tested last.
bool FileNamePasses(bool ValidMaskInclude, bool ValidMaskExclude);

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

/// Finds one byte string in buffers, optionally with A-Z equal to a-z (and no
/// other byte folded), without copying or folding the buffer.
class TLiteralFinder {
public:
    TLiteralFinder(std::string_view Needle, bool IgnoreCase);
    /// Whether the needle occurs in Data[0, Len); an empty needle never does.
    bool Contains(const char* Data, std::size_t Len) const;

private:
    bool MatchesAt(const char* p) const;
    std::string FNeedle; ///< lower case when case is ignored
    bool FIgnoreCase;
    std::size_t FRare1 = 0; ///< positions of the needle's two rarest bytes,
    std::size_t FRare2 = 0; ///< FRare1 <= FRare2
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
    /// Tests the file Name of the folder open as DirFd (see TFolderHandle).
    /// KnownRegular says the entry was just seen as a regular file (by its
    /// listing or a state read), so it is opened without reading its state
    /// first; it is still checked once open. State, when given, receives the
    /// state of the file as opened, for every outcome but a failed open.
    TContentResult SearchAt(int DirFd, const std::string& Name,
                            const std::function<bool()>& KeepGoing = {}, bool KnownRegular = false,
                            platform::EntryState* State = nullptr);

private:
    enum class Encoding { Utf8, Utf16LE, Utf16BE };
    using File = platform::ChunkReader;
    TContentResult SearchRaw(File& f, std::size_t got, std::size_t skip,
                             const std::function<bool()>& KeepGoing);
    TContentResult SearchDecoded(File& f, std::size_t got, std::size_t skip, Encoding enc,
                                 const std::function<bool()>& KeepGoing);

    QString FText;
    bool FCaseSensitive;
    std::string Needle;           ///< UTF-8, folded when case is ignored
    bool Fold;                    ///< fold the text's A-Z before comparing
    bool LineBreaks;              ///< the needle holds CR or LF: line ends must be CR LF
    bool DecodeUtf8;              ///< the needle holds U+FFFD: invalid UTF-8 must be decoded
    TLiteralFinder Finder;        ///< the needle in the file's own bytes
    std::size_t Headroom;         ///< room before each chunk for the carried-over tail
    platform::LargeBuffer Buffer; ///< Headroom + ChunkSize bytes, page aligned
};

/// Whether a file's content is tested before its state is read, the state of
/// the opened file then serving its row: the listing calls it regular, its
/// folder is open (DirFd) and no date needs the state first.
bool TestsContentFirst(int DirFd, platform::EntryType Listed, const TSearchCriteria& Criteria);

/// Whether a content test made before the state was read settled the file;
/// false when the file turned out gone or no regular file, so that its state
/// is read after all.
bool SettledByContent(const TContentResult& Result);

} // namespace search
