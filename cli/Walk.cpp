#include "cli/Walk.h"

#include "search/FolderHandle.h"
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

    // The folder of the entries in hand stays open, so that each file costs
    // one name lookup rather than one per component of its path.
    search::TFolderHandle walkFolder;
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
        // Asked of the walk's open folder, so that depth beyond the system's
        // path limit does not hide a folder.
        if (!search::IsExistingSubFolder(sender->CurrentRec()->OpenFolder(),
                                         sender->CurrentDirectory(), sender->CurrentFileName())) {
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
        const std::string& folder = sender->CurrentRec()->Path;
        const std::string name = sender->CurrentFileName();
        walkFolder.Use(folder, sender->CurrentRec()->OpenFolder());
        const std::optional<platform::EntryState> state = walkFolder.StateOf(name);
        if (!search::IsExistingFile(state)) {
            accept = false;
            return;
        }
        if (!search::DatePasses(crit, state->LastWrite))
            return;
        fullName.assign(folder).append(name);
        if (matcher) {
            const search::TContentResult result =
                walkFolder.Fd() >= 0 ? matcher->SearchAt(walkFolder.Fd(), name, keepGoing)
                                     : matcher->Search(fullName, keepGoing);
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
