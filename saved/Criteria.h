// SPDX-License-Identifier: GPL-3.0-or-later
// The criteria of a search as one record, and the one mapping between that
// record and the key=value lines that the settings file and the saved-search
// file share ("Edit1", "Unterordner", ..., "Memo4_"). Each file keeps its own
// order and its own further keys; the criteria keys, their value forms, their
// defaults and the bounds of the date mode live only here.
#pragma once

#include "saved/KeyValueFile.h"
#include "saved/KeyValueWriter.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace saved {

/// The date modes as the date-mode list numbers them; -1 selects none.
constexpr int NoDateMode = -1;
constexpr int LastDateMode = 4;

/// Whether a date mode read from a file is one the list can select (-1 to 4);
/// any other value leaves the selection as it was.
bool IsSelectableDateMode(std::int64_t mode);

/// Indices of the four mask lists, in the order of the window's Memo1 to Memo4
/// and of their keys.
enum TMaskList : std::size_t {
    FilesIncluded,
    FilesExcluded,
    FoldersIncluded,
    FoldersExcluded,
    MaskListCount,
};

/// What the criteria controls hold, without a window.
struct TCriteria {
    QString Folder; ///< start folder as typed
    bool SubFolders = false;
    bool ShowFolders = false;
    int DateMode = 0; ///< -1 to 4
    QDate Date1;
    QDate Date2;
    QString Text; ///< stored trimmed of blanks and control characters
    bool CaseSensitive = false;
    bool Regex = false;     ///< the text is a pattern
    bool WholeWord = false; ///< hits are whole words
    /// One mask a line, by TMaskList.
    std::array<QStringList, MaskListCount> Masks;

    bool operator==(const TCriteria&) const = default;
};

/// The criteria keys in groups, in the order both files write them; each
/// file puts its own keys between the groups.
enum class TCriteriaKeys {
    Folder, ///< "Edit1", "Unterordner", "Showfolder", "Zeit"
    Dates,  ///< "Zeit1", "Zeit2"
    Text,   ///< "SearchPattern", "CaseSens", "RegEx", "WholeWord"
    Masks,  ///< "Memo1_count", "Memo1_0", ... "Memo4_..."
};

/// Writes one group of the criteria keys.
void WriteCriteria(TKeyValueWriter& w, const TCriteria& c, TCriteriaKeys group);

/// The criteria keys as a file holds them, each with the default for a
/// missing or unusable value, together with the keys both files read beside
/// them. Zeit is 0 when missing or unusable; a value outside -1 to 4 is kept
/// as read. Zeit1 and Zeit2 are read in the ISO form or the regional short
/// date format, and are empty when neither parses.
struct TReadCriteria {
    QString Lastdir;
    QString Edit1;
    bool Unterordner = false;
    std::int64_t Zeit = 0;
    std::optional<QDate> Zeit1;
    std::optional<QDate> Zeit2;
    /// The two date values as written.
    QString Zeit1Text;
    QString Zeit2Text;
    QString OpenDir;
    QString SearchPattern;
    bool CaseSens = false;
    /// Missing in files of earlier versions, which read as off.
    bool RegEx = false;
    bool WholeWord = false;
    bool Showfolder = false;
    bool Namesort = false;
    /// Mask lines; empty and blank lines are skipped.
    std::array<QStringList, 4> Memo;

    /// The record the controls take from these values: a date mode the list
    /// cannot select keeps before's, a date that did not parse is today.
    TCriteria Resolve(const TCriteria& before, QDate today) const;
    /// The line of a day that the date mode needs but that did not parse, as
    /// "Zeit1=..."; empty when every day the mode compares with was read.
    QString UnreadableDay(int dateMode) const;
};

TReadCriteria ReadCriteria(const TKeyValueFile& file);

} // namespace saved
