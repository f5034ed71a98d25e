// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/FileDecision.h"

#include "search/zqSearchFiles.h"

#include <cerrno>
#include <optional>

namespace search {

// Settles what a walk does with one listed file or sub-folder, running the tests in a fixed order
// with the caller's hooks between them. DecideFile opens the file at once where TestsContentFirst
// allows it; when SettledByContent turns that result down, it reads the state, then checks the
// date, then tests the content. DecideFolder checks existence, then the masks, then whether a row
// is due. No state is kept here between calls.
bool TestsContentFirst(int DirFd, platform::TEntryType Listed, const TSearchCriteria& Criteria) {
    return DirFd >= 0 && Listed == platform::TEntryType::Regular && !DateFilterActive(Criteria);
}

bool SettledByContent(const TContentResult& Result) {
    // NotRegular and ENOENT mean that the listing is out of date, so the state must be read.
    // Another failure, such as EACCES, settles the file, which is then not opened a second time.
    return Result.Outcome != TContentOutcome::NotRegular &&
           !(Result.Outcome == TContentOutcome::Failed && Result.Error == ENOENT);
}

namespace {

bool Stops(const TFileHooks& Hooks) {
    return Hooks.StopPoint && Hooks.StopPoint();
}

TContentResult TestContent(TContentMatcher& Matcher, const TFileInHand& File,
                           const TFileHooks& Hooks, bool ContentFirst, bool KnownRegular,
                           platform::TEntryState* Opened) {
    if (Hooks.BeforeContent)
        Hooks.BeforeContent();
    const TContentResult result =
        File.DirFd >= 0
            ? Matcher.SearchAt(File.DirFd, File.Name, Hooks.KeepGoing, KnownRegular, Opened)
            : Matcher.Search(File.FullName, Hooks.KeepGoing);
    if (Hooks.AfterContent) {
        // In the fast path ENOENT is not reported, because DecideFile goes on to the state read;
        // after that read the same error does count as unreadable.
        const bool unreadable =
            result.Outcome == TContentOutcome::Failed && !(ContentFirst && result.Error == ENOENT);
        Hooks.AfterContent(result, unreadable);
    }
    return result;
}

} // namespace

TFileDecision DecideFile(const TSearchCriteria& Criteria, TContentMatcher* Matcher,
                         const TFileInHand& File, const TFileHooks& Hooks) {
    TFileDecision d;
    std::optional<TContentResult> content;
    // With no date to test, a file that the listing calls regular is opened at
    // once, and the state of the open file serves its row; a file gone or
    // replaced since the listing takes the path below.
    if (Matcher && TestsContentFirst(File.DirFd, File.Listed, Criteria)) {
        platform::TEntryState opened;
        const TContentResult result = TestContent(*Matcher, File, Hooks, true, true, &opened);
        if (SettledByContent(result)) {
            content = result;
            d.State = opened;
        }
    }
    if (!content) {
        // This one state read gives the existence test, the date and the row's size.
        const std::optional<platform::TEntryState> state =
            File.DirFd >= 0 ? platform::GetEntryStateAt(File.DirFd, File.Name)
                            : platform::GetEntryState(File.FullName);
        if (!IsExistingFile(state)) {
            d.Outcome = TFileOutcome::Gone;
            return d;
        }
        d.State = *state;
        const bool datePasses = DatePasses(Criteria, state->LastWrite);
        if (Hooks.StateRead)
            Hooks.StateRead();
        // Asked before the date is used, so a stop gives Stopped even where the date fails.
        if (Stops(Hooks)) {
            d.Outcome = TFileOutcome::Stopped;
            return d;
        }
        // The content is read only when the date passes.
        if (!datePasses)
            return d;
        // Whether the file is regular comes from the state just read, not from the older listing.
        if (Matcher)
            content = TestContent(*Matcher, File, Hooks, false, state->IsRegular, nullptr);
    }
    // With a matcher, content is set on both paths by now, so it may be dereferenced.
    if (Matcher) {
        // A stop wins over a match already found.
        if (Stops(Hooks) || content->Outcome == TContentOutcome::Stopped) {
            d.Outcome = TFileOutcome::Stopped;
            return d;
        }
        if (!content->Found())
            return d;
    }
    d.Outcome = TFileOutcome::Hit;
    return d;
}

TFolderVerdict DecideFolder(zq::TSearchRecInstance& Folder, bool ValidInclude, bool ValidExclude,
                            const TSearchCriteria& Criteria,
                            const std::function<void()>& Announce) {
    const bool masksPass = FolderPassesMasks(ValidInclude, ValidExclude);
    if (!Folder.ExistsAsFolder(masksPass))
        return TFolderVerdict::Skip;
    if (Announce)
        Announce();
    if (!masksPass)
        return TFolderVerdict::Skip;
    // The date is worked out only when folders are shown.
    if (!Criteria.ShowFolders || !DatePasses(Criteria, Folder.SearchRec().Time))
        return TFolderVerdict::Enter;
    return TFolderVerdict::EnterWithRow;
}

} // namespace search
