// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of dateisuche-cli and the criteria it comes to: the
// options as given, and the criteria of the walk once a saved search given
// with --criteria and the options over it are taken together.
#pragma once

#include "saved/SearchFile.h"
#include "search/Criteria.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace cli {

/// The four mask lists, by saved::TMaskList.
using TMaskLists = std::array<std::vector<std::string>, saved::MaskListCount>;

/// The options as given; an option not given is empty, so that it overrides
/// nothing of a saved search.
struct TCliOptions {
    bool Help = false;
    bool Version = false;
    bool Quiet = false;
    bool Null = false;                 ///< rows end with a NUL byte instead of a line end
    bool Paths = false;                ///< rows are the paths alone
    bool NoMessages = false;           ///< no line on standard error for what cannot be read
    std::optional<std::string> Folder; ///< bytes as given
    std::array<std::optional<std::vector<std::string>>, saved::MaskListCount> Masks;
    bool NoSubfolders = false;
    bool Folders = false;
    std::optional<int> DateMode;
    std::optional<QDate> Date1;
    std::optional<QDate> Date2;
    std::optional<QString> Text;
    bool CaseSensitive = false;
    bool Regex = false;         ///< --regex: the text is a pattern
    bool Word = false;          ///< -w/--word: hits are whole words
    bool Matches = false;       ///< --matches: the matching lines instead of rows
    std::optional<int> Context; ///< -C/--context: lines around each matching line
    std::optional<std::string> CriteriaFile;
    std::optional<std::string> SaveFile;
    std::optional<std::string> CheckFile;
    std::optional<int> Threads; ///< -j/--threads; empty: as many as the process may run on

    /// Whether anything but --check, --quiet, --null, --no-messages and
    /// --help was given.
    bool AnySearchOption() const;
};

/// The most threads -j takes.
inline constexpr int MaxThreads = 256;
/// The most lines of context -C takes.
inline constexpr int MaxContext = 1000;

/// Reads the arguments (without the program name). On a usage error returns
/// nothing and sets error to a one-line German message.
std::optional<TCliOptions> ParseArguments(const std::vector<std::string>& args, QString& error);

/// The usage in German.
QString HelpText();

/// The criteria of one walk, as the window's controls would hold them.
struct TCliCriteria {
    std::string StartFolder; ///< bytes, for the engine
    QString StartFolderText; ///< as the start-folder field would show it
    bool SubDirectories = true;
    TMaskLists Masks;
    search::TSearchCriteria Criteria;
};

/// Takes a saved search's criteria (read as the open command reads them, or
/// none) and lays the options over them. On a usage error (a date mode
/// without its date, no start folder) returns nothing and sets error.
std::optional<TCliCriteria> ResolveCriteria(const TCliOptions& options,
                                            const saved::TReadCriteria* fromFile, QString& error);

/// The line of a day of the saved search that the walk would compare with
/// ("Zeit1=...") but that could not be read, unless an option gives that
/// day; empty when there is none.
QString UnreadableSavedDay(const TCliOptions& options, const saved::TReadCriteria& file,
                           int dateMode);

/// The criteria as the window's controls would hold them, for --save.
saved::TCriteria SavedCriteria(const TCliCriteria& criteria);

} // namespace cli
