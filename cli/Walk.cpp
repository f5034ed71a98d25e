#include "cli/Walk.h"

#include "search/Criteria.h"
#include "search/FileDecision.h"
#include "search/Lookahead.h"
#include "search/zqSearchFiles.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <utility>

namespace cli {
namespace {

/// Whether a folder that could not be opened was unreadable, rather than gone
/// or swapped for something else since it was listed, which the walk passes
/// over as the window does; a want of descriptors the engine mends itself.
bool Unreadable(int error) {
    return error != 0 && error != ENOENT && error != ENOTDIR && error != ELOOP && error != EMFILE &&
           error != ENFILE;
}

/// Learns which folders the engine entered but could not open. The engine
/// leaves such a folder without a word, as the window wants; the companion
/// says so. A folder whose entries the walk went on to show was read; only one
/// that showed none, empty or unreadable, is opened once more to tell which,
/// relative to its parent as the engine opens it.
class TFolderCheck {
public:
    std::function<void(const std::string& Folder, int Error)> OnError;

    /// The engine is about to enter the folder name of rec's folder, whose
    /// path is folder.
    void Entering(const zq::TSearchRecInstance& rec, const std::string& name,
                  const std::string& folder) {
        Pending = true;
        PendingName = name;
        PendingFolder = folder;
        Relative = false;
        if (rec.FolderFd() < 0)
            return;
        // A descriptor of the parent of our own, once per listing: the engine
        // may have closed its own when the folder is looked at again.
        if (Serial != rec.ListingSerial() || !Parent.IsOpen()) {
            Serial = rec.ListingSerial();
            if (!Parent.Duplicate(rec.FolderFd()))
                Parent.Close();
        }
        Relative = Parent.IsOpen();
    }

    /// The walk is at an entry of the folder rec, or at its end (null): the
    /// folder entered last has shown its entries, or none.
    void Reached(const zq::TSearchRecInstance* rec) {
        if (!std::exchange(Pending, false))
            return;
        if (rec && rec->Path.size() == PendingFolder.size() + 1 &&
            rec->Path.starts_with(PendingFolder))
            return;
        platform::FolderHandle folder;
        int error = 0;
        errno = 0;
        if (Relative ? !folder.OpenAt(Parent, PendingName, &error)
                     : !folder.Open(PendingFolder, false))
            error = Relative ? error : errno;
        if (Unreadable(error) && OnError)
            OnError(PendingFolder, error);
    }

    /// The error of opening the start folder.
    static int StartError(const std::string& path) {
        platform::FolderHandle folder;
        errno = 0;
        return folder.Open(path) ? 0 : errno;
    }

private:
    bool Pending = false;
    std::string PendingName, PendingFolder;
    bool Relative = false;
    platform::FolderHandle Parent;
    std::uint64_t Serial = 0;
};

} // namespace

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
    search::TLookahead ahead(Threads > 1 ? Threads - 1 : 0, MostThreads > 1 ? MostThreads - 1 : 0);
    ahead.SetCriteria(crit);
    search::TFileHooks hooks;
    hooks.KeepGoing = keepGoing;
    hooks.AfterContent = [&](const search::TContentResult& result, bool unreadable) {
        if (unreadable && OnReadError)
            OnReadError(fullName, result.Error);
    };

    const auto decideFolder = [&](zq::TzqCustomSearchFiles* sender, const std::string& directory,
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
    TFolderCheck entered;
    entered.OnError = OnFolderError;
    engine.OnValidateDirectory = [&](zq::TzqCustomSearchFiles* sender, std::string directory,
                                     bool validInclude, bool validExclude, bool& accept) {
        zq::TSearchRecInstance* rec = sender->CurrentRec();
        entered.Reached(rec);
        decideFolder(sender, directory, validInclude, validExclude, accept);
        // The engine enters what is accepted, but for a linked folder.
        if (accept && OnFolderError && !rec->IsSymLink())
            entered.Entering(*rec, sender->CurrentFileName(), directory);
    };

    engine.OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool validInclude,
                                bool validExclude, bool, bool& accept) {
        entered.Reached(sender->CurrentRec());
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

    if (OnFolderError && platform::IsExistingFolder(Criteria.StartFolder)) {
        const std::string start = platform::PlainFolderPath(Criteria.StartFolder);
        if (const int error = TFolderCheck::StartError(start); Unreadable(error))
            OnFolderError(start, error);
    }
    const bool ran = engine.Execute();
    entered.Reached(nullptr);
    return ran;
}

} // namespace cli
