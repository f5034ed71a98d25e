// SPDX-License-Identifier: GPL-3.0-or-later
// One routine decides about a file the walk reports, one about a folder: the
// order of the tests (for a file the name, the content-first fast path, the
// state read, the date, the content; for a folder its existence, its masks,
// its date) is written here once; the window and the companion differ only in
// hooks.
#pragma once

#include <functional>
#include <string>

#include "platform/FileSystem.h"
#include "search/ContentMatcher.h"
#include "search/Criteria.h"

namespace zq {
class TSearchRecInstance;
}

namespace search {

/// Whether a file's content is tested before its state is read, the state of
/// the opened file then serving its row: the listing calls it regular, its
/// folder is open (DirFd) and no date needs the state first.
bool TestsContentFirst(int DirFd, platform::TEntryType Listed, const TSearchCriteria& Criteria);

/// Whether a content test made before the state was read settled the file;
/// false when the file turned out gone or no regular file, so that its state
/// is read after all.
bool SettledByContent(const TContentResult& Result);

/// The file in hand: Name in the folder open as DirFd (-1: none, FullName is
/// used), and the type its listing gave.
struct TFileInHand {
    int DirFd = -1;
    const std::string& Name;
    const std::string& FullName;
    platform::TEntryType Listed = platform::TEntryType::Unknown;
};

/// What the callers do between the tests; every hook may be empty.
struct TFileHooks {
    /// After the state was read and the date worked out, before it is used.
    std::function<void()> StateRead;
    /// Before a content test starts.
    std::function<void()> BeforeContent;
    /// After a content test; Unreadable says the file could not be read and
    /// that is worth saying (a file gone before the fast path is not).
    std::function<void(const TContentResult& Result, bool Unreadable)> AfterContent;
    /// Between two chunks of a content test: false ends it.
    std::function<bool()> KeepGoing;
    /// At the points where the walk may end after the entry in hand: true
    /// ends the decision with Stopped.
    std::function<bool()> StopPoint;
};

enum class TFileOutcome {
    Gone,     ///< no file any more (or a folder, or a dangling link)
    Rejected, ///< its date or its content fails
    Hit,
    Stopped, ///< a stop point or the content test's KeepGoing ended it
};

struct TFileDecision {
    TFileOutcome Outcome = TFileOutcome::Rejected;
    platform::TEntryState State; ///< valid for a hit: its size and date serve the row
};

/// Decides about a file whose name passed the masks. Matcher is null when the
/// criteria test no content.
TFileDecision DecideFile(const TSearchCriteria& Criteria, TContentMatcher* Matcher,
                         const TFileInHand& File, const TFileHooks& Hooks);

/// What the walk does with a sub-folder of its listing.
enum class TFolderVerdict {
    Skip,         ///< gone, no folder (links followed), or its masks keep it out
    Enter,        ///< entered, without a row of its own
    EnterWithRow, ///< entered and listed: folders are shown and its date passes
};

/// Decides about the sub-folder the walk holds as Folder, which the folder
/// masks let in (ValidInclude, ValidExclude as the engine says). A folder the
/// masks let in is opened for the test, and the walk enters it through that
/// descriptor. Announce (may be empty) runs once it is known to exist, before
/// its masks apply. "Ordner anzeigen" (Criteria.ShowFolders) and the date
/// decide about its row, never about entering it.
TFolderVerdict DecideFolder(zq::TSearchRecInstance& Folder, bool ValidInclude, bool ValidExclude,
                            const TSearchCriteria& Criteria, const std::function<void()>& Announce);

} // namespace search
