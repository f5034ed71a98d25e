// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Walk.h"

#include "search/Criteria.h"
#include "search/FileDecision.h"
#include "search/Lookahead.h"
#include "search/zqSearchFiles.h"

#include <cerrno>
#include <memory>

namespace cli {
namespace {

/// Whether a folder that could not be opened was unreadable, rather than gone
/// or swapped for something else since it was listed, which the walk passes
/// over as the window does; a want of descriptors the engine mends itself.
bool Unreadable(int error) {
    return error != 0 && error != ENOENT && error != ENOTDIR && error != ELOOP && error != EMFILE &&
           error != ENFILE;
}

} // namespace

TWalk::TWalk(const TCliCriteria& criteria) : Criteria(criteria) {}

bool TWalk::Run() {
    const search::TSearchCriteria& crit = Criteria.Criteria;

    zq::TzqSearchFiles engine;
    engine.FromPath = Criteria.StartFolder;
    engine.SubDirectories = Criteria.SubDirectories;
    engine.MaskInclude = Criteria.Masks[saved::FilesIncluded];
    engine.MaskExclude = Criteria.Masks[saved::FilesExcluded];
    engine.DirectoryInclude = Criteria.Masks[saved::FoldersIncluded];
    engine.DirectoryExclude = Criteria.Masks[saved::FoldersExcluded];

    std::unique_ptr<search::TContentMatcher> matcher;
    if (search::TextFilterActive(crit.Text))
        matcher = std::make_unique<search::TContentMatcher>(crit.Text, search::TextOptionsOf(crit),
                                                            search::PatternOf(crit));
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
    search::TLookahead ahead(Threads > 1 ? Threads - 1 : 0, MostThreads > 1 ? MostThreads - 1 : 0);
    ahead.SetCriteria(crit);
    search::TFileHooks hooks;
    hooks.KeepGoing = keepGoing;
    hooks.AfterContent = [&](const search::TContentResult& result, bool unreadable) {
        if (unreadable && OnReadError)
            OnReadError(fullName, result.Error);
        if (result.Outcome == search::TContentOutcome::TooComplex && OnTooComplex)
            OnTooComplex(fullName);
    };

    engine.OnValidateDirectory = [&](zq::TzqCustomSearchFiles* sender, std::string directory,
                                     bool validInclude, bool validExclude, bool& accept) {
        if (stopPoint(sender)) {
            accept = false;
            return;
        }
        const search::TFolderVerdict verdict =
            search::DecideFolder(*sender->CurrentRec(), validInclude, validExclude, crit, [&] {
                if (OnFolder)
                    OnFolder(directory);
            });
        accept = verdict != search::TFolderVerdict::Skip;
        if (verdict != search::TFolderVerdict::EnterWithRow)
            return;
        const zq::TSearchRec& rec = sender->CurrentRec()->SearchRec();
        if (OnHit)
            OnHit({directory, rec.Size, rec.Time, true});
    };
    // The engine leaves a folder it cannot read without a word, as the
    // window wants; the companion says so.
    engine.OnDirectoryError = [this](zq::TzqCustomSearchFiles*, const std::string& directory,
                                     int error) {
        if (OnFolderError && Unreadable(error))
            OnFolderError(directory, error);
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
        fullName.assign(rec->Path()).append(name);
        const search::TFileDecision d = ahead.Decide(
            *sender, matcher.get(), {rec->FolderFd(), name, fullName, rec->ListedType()}, hooks);
        switch (d.Outcome) {
        case search::TFileOutcome::Gone:
            accept = false;
            return;
        case search::TFileOutcome::Stopped:
            stopPoint(sender);
            accept = false;
            return;
        case search::TFileOutcome::Rejected:
            return;
        case search::TFileOutcome::Hit:
            break;
        }
        accept = true;
        if (OnHit)
            OnHit({fullName, d.State.Size, d.State.LastWrite});
    };

    return engine.Execute();
}

} // namespace cli
