// SPDX-License-Identifier: GPL-3.0-or-later
// The search engine: the walk loop, verdicts, events and the pause, resume and
// abort commands.
#include "search/zqSearchFiles.h"

#include <atomic>

#include <cerrno>
#include <utility>
#include <vector>

namespace zq {

// --- TSearchRecInstance ------------------------------------------------------

const TSearchRec& TSearchRecInstance::SearchRec() {
    if (!RecComplete)
        LoadEntry();
    return Rec;
}

bool TSearchRecInstance::IsDirectory() {
    if (Index >= Listing.Count())
        return false;
    switch (Listing.Type(Index)) {
    case platform::TEntryType::Directory:
        return true;
    case platform::TEntryType::Regular:
    case platform::TEntryType::Other:
        return false;
    case platform::TEntryType::SymLink:
    case platform::TEntryType::Unknown:
        break;
    }
    return (SearchRec().Attr & faDirectoryBit) != 0;
}

bool TSearchRecInstance::IsSymLink() {
    if (Index >= Listing.Count())
        return false;
    switch (Listing.Type(Index)) {
    case platform::TEntryType::SymLink:
        return true;
    case platform::TEntryType::Unknown:
        return (SearchRec().Attr & faSymLinkBit) != 0;
    default:
        return false;
    }
}

bool TSearchRecInstance::ExistsAsFolder(bool ForEntering) {
    Entry.Close();
    if (ForEntering && Folder.IsOpen() && Index < Listing.Count() &&
        Listing.Type(Index) == platform::TEntryType::Directory) {
        int error = 0;
        if (Entry.OpenAt(Folder, Rec.Name, &error))
            return true;
        if (error == ENOENT)
            return false;
        // Replaced by a link, or not readable: the state read below decides.
    }
    // Entries are only ever looked at relative to their open folder.
    return Folder.IsOpen() && platform::IsExistingFolderAt(Folder.Fd(), Rec.Name);
}

bool TSearchRecInstance::FindFirst(TSearchRecInstance* parent, std::string_view name) {
    static std::atomic<std::uint64_t> listings{0};
    Serial = ++listings;
    Index = 0;
    bool opened;
    errno = 0;
    if (!parent)
        opened = Folder.Open(std::string(Path()));
    else if (parent->Entry.IsOpen())
        opened = (Folder.Take(parent->Entry), true);
    else
        opened = Folder.OpenAt(parent->Folder, name);
    OutOfDescriptors = !opened && (errno == EMFILE || errno == ENFILE);
    const bool listed = opened && platform::ListDirectory(Folder, Listing);
    FListError = listed ? 0 : (errno != 0 ? errno : EIO);
    Found = listed && !Listing.Empty();
    if (Found) {
        Rec.Name.assign(Listing.Name(0));
        RecComplete = false;
    }
    return Found;
}

bool TSearchRecInstance::FindNext() {
    Entry.Close();
    // On the end the last entry stays in Rec, as a find service leaves it.
    Found = !Lost && Index + 1 < Listing.Count();
    if (Found) {
        ++Index;
        Rec.Name.assign(Listing.Name(Index));
        RecComplete = false;
    }
    return Found;
}

void TSearchRecInstance::LoadEntry() {
    Rec.Size = 0;
    Rec.Attr = 0;
    Rec.Time = {};
    RecComplete = true;
    if (Index >= Listing.Count())
        return;

    const auto state = platform::GetEntryStateAt(Folder, Rec.Name);
    if (state) {
        if (state->IsDirectory) {
            Rec.Attr |= faDirectoryBit;
        } else {
            Rec.Attr |= state->IsRegular ? faArchiveBit : faSystemBit;
            Rec.Size = state->Size;
        }
        if ((state->Mode & 0222) == 0)
            Rec.Attr |= faReadOnlyBit;
        if (state->IsSymLink)
            Rec.Attr |= faSymLinkBit;
        Rec.Time = state->LastWrite;
    } else {
        // Gone since the listing: report what the listing knew.
        switch (Listing.Type(Index)) {
        case platform::TEntryType::Directory:
            Rec.Attr |= faDirectoryBit;
            break;
        case platform::TEntryType::Regular:
            Rec.Attr |= faArchiveBit;
            break;
        case platform::TEntryType::SymLink:
            Rec.Attr |= faSymLinkBit | faSystemBit;
            break;
        case platform::TEntryType::Other:
            Rec.Attr |= faSystemBit;
            break;
        case platform::TEntryType::Unknown:
            break;
        }
    }
    if (!Rec.Name.empty() && Rec.Name.front() == '.')
        Rec.Attr |= faHiddenBit;
}

// --- TzqCustomSearchFiles ----------------------------------------------------

namespace {

bool AnyMatches(const std::vector<std::string>& masks, std::string_view text) {
    for (const std::string& mask : masks) {
        if (MatchesMask(text, mask))
            return true;
    }
    return false;
}

} // namespace

TzqCustomSearchFiles::TzqCustomSearchFiles() = default;

TzqCustomSearchFiles::~TzqCustomSearchFiles() {
    DropRecords();
}

std::string TzqCustomSearchFiles::CurrentDirectory() const {
    return FCurrentRec ? std::string(FCurrentRec->Path()) : std::string();
}

std::string TzqCustomSearchFiles::CurrentFileName() const {
    return FCurrentRec ? FCurrentRec->Rec.Name : std::string();
}

bool TzqCustomSearchFiles::Execute() {
    if (FState != ssIdle || FromPath.empty() || !platform::IsExistingFolder(FromPath))
        return false;

    DropRecords();
    FAdvanceOnResume = false;
    FRepeatEntry = false;
    FAborted = false;
    FDirectoryCount = 0;
    FFileCount = 0;
    FState = ssRunning;
    try {
        // Rows are built from this path; commands refuse rows that are not
        // plain, so "//", "." and ".." never reach them.
        OpenDirectory(platform::PlainFolderPath(FromPath), "*");
    } catch (...) {
        FState = ssIdle;
        throw;
    }
    if (FCurrentRec->Found) {
        SearchLoop();
    } else {
        ReportListError();
        CloseDirectory();
    }
    return true;
}

bool TzqCustomSearchFiles::Pause() {
    if (FState != ssRunning)
        return false;
    FState = ssPauseRequested;
    return true;
}

bool TzqCustomSearchFiles::Resume() {
    if (FState != ssPaused)
        return false;
    FState = ssResumeRequested;
    SearchLoop();
    return true;
}

bool TzqCustomSearchFiles::Abort() {
    if (FState == ssRunning) {
        FAborted = true;
        FState = ssAbortRequested;
        return true;
    }
    if (FState != ssPaused)
        return false;

    FAborted = true;
    FState = ssAbortRequested;
    if (OnAbort) {
        try {
            OnAbort(this);
        } catch (...) {
            // The records are still open: stay paused, so that Abort can be
            // asked again.
            FState = ssPaused;
            throw;
        }
    }
    FState = ssIdle;
    CloseAll();
    return true;
}

bool TzqCustomSearchFiles::RepeatEntryAfterPause() {
    if (FState != ssPauseRequested)
        return false;
    FRepeatEntry = true;
    return true;
}

void TzqCustomSearchFiles::OpenDirectory(std::string_view Name, const std::string& Mask) {
    auto rec = std::make_unique<TSearchRecInstance>();
    TSearchRecInstance* parent = FCurrentRec;
    // The start folder's path, or a sub-folder's name below the path in hand.
    if (!parent)
        FPath.clear();
    FPath.append(Name);
    if (FPath.empty() || FPath.back() != '/')
        FPath.push_back('/');
    rec->FullPath = &FPath;
    rec->PathLength = FPath.size();
    rec->Mask = Mask;
    rec->FindFirst(parent, Name);
    if (rec->OutOfDescriptors && parent) {
        // The process is short of descriptors: every folder above the parent
        // but the start folder gives its own back, and is opened again when
        // the walk returns to it.
        for (TSearchRecInstance* r = parent->Parent; r && r->Parent; r = r->Parent)
            r->Folder.Park();
        rec->FindFirst(parent, Name);
    }
    rec->Parent = parent;
    // The start folder stays open, so that every parked folder has an open
    // ancestor to be found again from.
    TSearchRecInstance* oldest = parent;
    for (int level = 2; oldest && level < OpenFolderLimit; ++level)
        oldest = oldest->Parent;
    if (oldest && oldest->Parent)
        oldest->Folder.Park();
    FCurrentRec = rec.release();
}

bool TzqCustomSearchFiles::CloseDirectory() {
    TSearchRecInstance* rec = FCurrentRec;
    FCurrentRec = rec->Parent;
    // The parent becomes the innermost folder again; when it cannot be opened
    // again as itself, the rest of its listing counts as gone.
    if (FCurrentRec) {
        FPath.resize(FCurrentRec->PathLength);
        if (!ReopenFolder(*FCurrentRec, rec->Folder))
            FCurrentRec->Found = false;
    }
    delete rec;
    if (FCurrentRec)
        return false;
    Finish();
    return true;
}

bool TzqCustomSearchFiles::ReopenFolder(TSearchRecInstance& Rec,
                                        const platform::TFolderHandle& Child) {
    if (Rec.Folder.IsOpen())
        return true;
    if (Rec.Lost)
        return false;
    if (Rec.Folder.ReopenParentOf(Child))
        return true;
    // The child was moved, or is gone: down from the nearest open ancestor
    // (the start folder at the latest), each folder by the name its parent's
    // listing gave and found as the same folder, never through a link. Each
    // folder on the way is closed again once its child is open.
    std::vector<TSearchRecInstance*> down;
    TSearchRecInstance* top = &Rec;
    for (; top && !top->Folder.IsOpen() && !top->Lost; top = top->Parent)
        down.push_back(top);
    TSearchRecInstance* from = top && top->Folder.IsOpen() ? top : nullptr;
    for (std::size_t i = down.size(); i-- > 0;) {
        TSearchRecInstance* r = down[i];
        const bool opened = from && r->Folder.ReopenAt(from->Folder, r->Parent->Rec.Name);
        if (from && from != top)
            from->Folder.Close();
        if (!opened) {
            // Every folder from here down to Rec can only be reached through
            // this one.
            for (std::size_t j = i + 1; j-- > 0;)
                down[j]->Lost = true;
            return false;
        }
        from = r;
    }
    return true;
}

void TzqCustomSearchFiles::CloseAll() {
    // Stop at the finish: an OnTerminate handler may already have started the
    // next walk, whose records are not ours to close.
    while (FCurrentRec) {
        if (CloseDirectory())
            break;
    }
}

void TzqCustomSearchFiles::DropRecords() {
    while (FCurrentRec) {
        TSearchRecInstance* parent = FCurrentRec->Parent;
        delete FCurrentRec;
        FCurrentRec = parent;
    }
}

void TzqCustomSearchFiles::ReportListError() {
    if (!OnDirectoryError || FCurrentRec->ListError() == 0)
        return;
    std::string directory(FCurrentRec->Path());
    if (directory.size() > 1)
        directory.pop_back();
    OnDirectoryError(this, directory, FCurrentRec->ListError());
}

void TzqCustomSearchFiles::Finish() {
    FState = ssIdle;
    if (OnTerminate)
        OnTerminate(this);
}

void TzqCustomSearchFiles::SearchLoop() {
    // Whether the current entry has been handled when a handler throws; a
    // resumed walk then goes on after it rather than handling it again.
    bool handled = false;
    try {
        if (FState == ssResumeRequested) {
            if (OnResume)
                OnResume(this);
            FState = ssRunning;
        }
        bool advanceFirst = std::exchange(FAdvanceOnResume, false);

        for (;;) {
            bool Continue = true;
            handled = true;
            if (!advanceFirst) {
                TSearchRecInstance* rec = FCurrentRec;
                const std::string& name = rec->Rec.Name;
                if (!PassesOver(name)) {
                    if (rec->IsDirectory()) {
                        // A linked folder is reported but never entered, so no
                        // link can lead the walk in a circle or through a tree twice.
                        if (SubDirectories && DoValidateDirectory() && !rec->IsSymLink()) {
                            OpenDirectory(name, rec->Mask);
                            if (FCurrentRec->Found)
                                continue;
                            ReportListError();
                            CloseDirectory();
                        }
                    } else {
                        FRepeatEntry = false;
                        if (!Options.contains(soOnlyDirs) && DoValidateFile())
                            DoFileAccepted(Continue);
                        // Only a pause can have asked for it: the walk pauses
                        // below, so the entry is not handled again at once.
                        if (std::exchange(FRepeatEntry, false) && FState == ssPauseRequested)
                            Continue = false;
                    }
                }
            }
            advanceFirst = false;

            for (;;) {
                if (Continue)
                    FCurrentRec->FindNext();
                if (FCurrentRec->Found)
                    break;
                if (CloseDirectory())
                    break;
                DoExitDirectory();
            }

            handled = false;
            if (FState == ssPauseRequested) {
                if (OnPause)
                    OnPause(this);
                FState = ssPaused;
            }
            if (FState == ssAbortRequested) {
                if (OnAbort)
                    OnAbort(this);
                FState = ssIdle;
            }
            if (FState == ssIdle) {
                CloseAll();
                return;
            }
            if (FState != ssRunning || !FCurrentRec)
                return;
        }
    } catch (...) {
        // Leave the engine where the abort command can pick it up: paused with
        // its records while any are open, idle otherwise.
        if (FCurrentRec) {
            FState = ssPaused;
            FAdvanceOnResume = handled;
        } else {
            FState = ssIdle;
        }
        throw;
    }
}

bool TzqCustomSearchFiles::DoValidateFile() {
    TSearchRecInstance* rec = FCurrentRec;
    const std::string& name = rec->Rec.Name;

    // The attribute test is the only reason to read an entry's state here;
    // with a filter that lets everything through it is not read at all.
    bool validAttributes = true;
    if (!Options.contains(soIgnoreAttributes) && FileAttributes != TzqFileAttributes{})
        validAttributes = AttributesMatch(FileAttributes, rec->SearchRec().Attr);
    bool validInclude = false;
    bool validExclude = false;
    FileMaskVerdicts(name, validInclude, validExclude);

    bool Accept = validInclude && !validExclude && validAttributes;
    if (OnValidateFile)
        OnValidateFile(this, validInclude, validExclude, validAttributes, Accept);
    if (Accept)
        ++FFileCount;
    return Accept;
}

bool TzqCustomSearchFiles::IsUpcomingFile(std::size_t I) const {
    const TSearchRecInstance* rec = FCurrentRec;
    if (!rec || I >= rec->Listing.Count() || Options.contains(soOnlyDirs))
        return false;
    const platform::TEntryType type = rec->Listing.Type(I);
    if (type != platform::TEntryType::Regular && type != platform::TEntryType::Other)
        return false;
    if (PassesOver(rec->Listing.Name(I)))
        return false;
    bool validInclude = false;
    bool validExclude = false;
    FileMaskVerdicts(rec->Listing.Name(I), validInclude, validExclude);
    return validInclude && !validExclude;
}

void TzqCustomSearchFiles::FileMaskVerdicts(std::string_view Name, bool& ValidInclude,
                                            bool& ValidExclude) const {
    ValidInclude = Options.contains(soIgnoreMaskInclude) || MaskInclude.empty() ||
                   AnyMatches(MaskInclude, Name);
    ValidExclude = !Options.contains(soIgnoreMaskExclude) && !MaskExclude.empty() &&
                   AnyMatches(MaskExclude, Name);
}

bool TzqCustomSearchFiles::DoValidateDirectory() {
    std::string directory(FCurrentRec->Path());
    directory.append(FCurrentRec->Rec.Name);
    const bool validInclude = Options.contains(soIgnoreDirectoryInclude) ||
                              DirectoryInclude.empty() || AnyMatches(DirectoryInclude, directory);
    const bool validExclude = !Options.contains(soIgnoreDirectoryExclude) &&
                              !DirectoryExclude.empty() && AnyMatches(DirectoryExclude, directory);

    bool Accept = validInclude && !validExclude;
    if (OnValidateDirectory)
        OnValidateDirectory(this, std::move(directory), validInclude, validExclude, Accept);
    if (Accept)
        ++FDirectoryCount;
    return Accept;
}

void TzqCustomSearchFiles::DoExitDirectory() {
    if (OnExitDirectory)
        OnExitDirectory(this);
}

void TzqCustomSearchFiles::DoFileAccepted(bool& Continue) {
    Continue = true;
}

} // namespace zq
