#include "cli/Walk.h"

#include "search/Criteria.h"
#include "search/zqSearchFiles.h"

#include <memory>
#include <optional>

namespace cli {

TWalk::TWalk(const TCliCriteria& criteria) : Criteria(criteria) {}

bool TWalk::Run() {
    const search::TSearchCriteria& crit = Criteria.Criteria;

    zq::TzqSearchFiles engine;
    engine.FromPath = Criteria.StartFolder;
    engine.SubDirectories = Criteria.SubDirectories;
    engine.MaskInclude = Criteria.Masks[0];
    engine.MaskExclude = Criteria.Masks[1];
    engine.DirectoryInclude = Criteria.Masks[2];
    engine.DirectoryExclude = Criteria.Masks[3];

    std::unique_ptr<search::TContentMatcher> matcher;
    if (search::TextFilterActive(crit.Text))
        matcher = std::make_unique<search::TContentMatcher>(crit.Text, crit.CaseSensitive);
    const auto stopRequested = [this] { return StopRequested && StopRequested(); };
    const auto keepGoing = [&] { return !stopRequested(); };
    // Ends the walk after the entry in hand.
    const auto stopPoint = [&](zq::TzqCustomSearchFiles* sender) {
        if (!stopRequested())
            return false;
        sender->Abort();
        return true;
    };
    std::string fullName;

    engine.OnValidateDirectory = [&](zq::TzqCustomSearchFiles* sender, std::string directory,
                                     bool validInclude, bool validExclude, bool& accept) {
        if (stopPoint(sender)) {
            accept = false;
            return;
        }
        accept = true;
        // A folder the masks let in is opened for the test, and the engine
        // enters it through that descriptor.
        if (!sender->CurrentRec()->ExistsAsFolder(
                search::FolderPassesMasks(validInclude, validExclude))) {
            accept = false;
            return;
        }
        if (OnFolder)
            OnFolder(directory);
        if (!search::FolderPassesMasks(validInclude, validExclude)) {
            accept = false;
            return;
        }
        // The date and "Ordner anzeigen" decide about the folder's row, never
        // about entering it.
        if (!crit.ShowFolders)
            return;
        const zq::TSearchRec& rec = sender->CurrentRec()->SearchRec();
        if (!search::DatePasses(crit, rec.Time))
            return;
        if (OnHit)
            OnHit({directory, rec.Size, rec.Time});
    };

    engine.OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool validInclude,
                                bool validExclude, bool, bool& accept) {
        if (stopPoint(sender)) {
            accept = false;
            return;
        }
        // A name that fails the masks gets no row whatever its state says, so
        // its state is not read at all.
        if (!search::FileNamePasses(validInclude, validExclude))
            return;
        zq::TSearchRecInstance* rec = sender->CurrentRec();
        const std::string name = sender->CurrentFileName();
        const int dirFd = rec->FolderFd();
        fullName.assign(rec->Path).append(name);
        std::optional<platform::EntryState> state;
        search::TContentResult result;
        bool tested = false;
        // With no date to test, a file that the listing calls regular is opened
        // at once, and the state of the open file serves its row; a file gone
        // or replaced since the listing takes the path below.
        if (matcher && search::TestsContentFirst(dirFd, rec->ListedType(), crit)) {
            platform::EntryState opened;
            result = matcher->SearchAt(dirFd, name, keepGoing, true, &opened);
            tested = search::SettledByContent(result);
            if (tested && result.Outcome != search::TContentOutcome::Failed)
                state = opened;
        }
        if (!tested) {
            state = dirFd >= 0 ? platform::GetEntryStateAt(dirFd, name)
                               : platform::GetEntryState(fullName);
            if (!search::IsExistingFile(state)) {
                accept = false;
                return;
            }
            if (!search::DatePasses(crit, state->LastWrite))
                return;
            if (matcher)
                result = dirFd >= 0 ? matcher->SearchAt(dirFd, name, keepGoing, state->IsRegular)
                                    : matcher->Search(fullName, keepGoing);
        }
        if (matcher) {
            if (result.Outcome == search::TContentOutcome::Stopped) {
                stopPoint(sender);
                accept = false;
                return;
            }
            if (result.Outcome == search::TContentOutcome::Failed && OnReadError)
                OnReadError(fullName, result.Error);
            if (!result.Found())
                return;
        }
        accept = true;
        if (OnHit)
            OnHit({fullName, state->Size, state->LastWrite});
    };

    return engine.Execute();
}

} // namespace cli
