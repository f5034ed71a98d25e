// SPDX-License-Identifier: GPL-3.0-or-later
// The search criteria beyond the masks: the filter on the day of last change
// and the verdicts on names, folders and states. The window's handlers and the
// command-line companion read their criteria into TSearchCriteria; the content
// test is in ContentMatcher.h, the order of the tests in FileDecision.h.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/FileSystem.h"
#include "search/Pattern.h"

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
    bool Regex = false;     ///< Text is a pattern
    bool WholeWord = false; ///< hits are whole words
    bool ShowFolders = false;
    bool operator==(const TSearchCriteria&) const = default;
};

/// The calendar day of a date as a count of days from 1970-01-01 (negative
/// before it); an invalid date comes before every day.
std::int64_t DayValue(QDate Date);

/// The local calendar day of a UTC time, with the zone's rules for that date;
/// the UTC day when the local time cannot be worked out.
std::int64_t FileDay(platform::TFileTime Time);

/// Whether a day F passes the date mode with the days D1 and D2.
bool DateVerdict(int DateMode, std::int64_t F, std::int64_t D1, std::int64_t D2);

/// Whether the date mode asks for a test of the day at all.
bool DateFilterActive(const TSearchCriteria& Criteria);

/// The date verdict of an entry changed at LastChange.
bool DatePasses(const TSearchCriteria& Criteria, platform::TFileTime LastChange);

/// How the criteria take the search text.
TTextOptions TextOptionsOf(const TSearchCriteria& Criteria);

/// The compiled pattern of criteria that search for one (nothing otherwise,
/// and nothing for a pattern that does not compile), made once for every
/// thread of a search.
std::shared_ptr<const TPattern> PatternOf(const TSearchCriteria& Criteria);

/// Whether a search text asks for a content test at all: something is left
/// once blanks and control characters are trimmed from both ends.
bool TextFilterActive(const QString& Text);

/// Whether a folder the walk reports is entered: the folder masks let it in.
/// That it still exists is checked before.
bool FolderPassesMasks(bool ValidDirectoryInclude, bool ValidDirectoryExclude);

/// Whether an entry counts as a file: it exists, links followed, and is no
/// folder. A dangling link is no file.
bool IsExistingFile(const std::optional<platform::TEntryState>& State);

/// Whether a file's name passes the file masks. A file is a hit when its name
/// and its date pass and, where the text asks for a content test
/// (TextFilterActive), its content; the content is tested last.
bool FileNamePasses(bool ValidMaskInclude, bool ValidMaskExclude);

} // namespace search
