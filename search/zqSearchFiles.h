// SPDX-License-Identifier: GPL-3.0-or-later
// The search engine: walks a folder tree depth first on the caller's thread and
// reports every folder and file through events whose handlers take the final
// decision. It never pumps messages or sleeps; pause and abort requests made
// from inside a handler are honoured between two entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace zq {

enum TzqFileAttributeMode : std::uint8_t { faYes = 0, faNo = 1, faBoth = 2 };

enum TOption : std::uint8_t {
    soOnlyDirs = 0,
    soIgnoreAttributes = 1,
    soIgnoreMaskInclude = 2,
    soIgnoreMaskExclude = 3,
    soIgnoreDirectoryInclude = 4,
    soIgnoreDirectoryExclude = 5,
};

/// A set of options, one bit per ordinal.
class TOptions {
public:
    constexpr TOptions() = default;
    constexpr TOptions(std::initializer_list<TOption> options) {
        for (TOption o : options)
            Bits |= static_cast<std::uint8_t>(1u << o);
    }
    constexpr bool contains(TOption o) const { return (Bits >> o) & 1u; }
    constexpr void include(TOption o) { Bits |= static_cast<std::uint8_t>(1u << o); }
    constexpr void exclude(TOption o) { Bits &= static_cast<std::uint8_t>(~(1u << o)); }
    constexpr std::uint8_t bits() const { return Bits; }
    constexpr bool operator==(const TOptions&) const = default;

private:
    std::uint8_t Bits = 0;
};

enum TSearchState : std::uint8_t {
    ssIdle = 0,
    ssPaused = 1,
    ssRunning = 2,
    ssPauseRequested = 3,
    ssResumeRequested = 4,
    ssAbortRequested = 5,
};

/// Attribute bits of a directory entry.
inline constexpr std::uint32_t faReadOnlyBit = 0x01;
inline constexpr std::uint32_t faHiddenBit = 0x02;
inline constexpr std::uint32_t faSystemBit = 0x04;
inline constexpr std::uint32_t faDirectoryBit = 0x10;
inline constexpr std::uint32_t faArchiveBit = 0x20;
inline constexpr std::uint32_t faSymLinkBit = 0x400;

/// The attribute filter for file entries.
struct TzqFileAttributes {
    TzqFileAttributeMode Archive = faBoth;
    TzqFileAttributeMode ReadOnly = faBoth;
    TzqFileAttributeMode Hidden = faBoth;
    TzqFileAttributeMode System = faBoth;
    bool operator==(const TzqFileAttributes&) const = default;
};

/// The entry a folder's listing is positioned on. Name is always valid;
/// Size, Attr and Time are read from the file system on first use.
struct TSearchRec {
    std::string Name;         ///< bytes as the system gave them, no path
    std::int64_t Size = 0;    ///< bytes; 0 for folders
    std::uint32_t Attr = 0;   ///< attribute bits above
    platform::TFileTime Time; ///< last write, UTC
};

class TzqCustomSearchFiles;

/// The most folder descriptors a walk holds at once: the start folder, the
/// innermost folder and its nearest parents. Leaving a folder whose parent is
/// still open costs no system call; a parent further up is opened again
/// through "..", or down from its nearest open ancestor, one name at a time.
inline constexpr int OpenFolderLimit = 16;

/// One open folder of the walk. The records form a chain from the innermost
/// open folder back to the start folder; the chain is the walk's stack.
/// A record holds its listing in memory; only the innermost OpenFolderLimit
/// records (and the start folder's) hold a descriptor, so the depth of a walk
/// is limited by memory only, and folders are reached relative to their
/// parent, whatever the length of their path. No folder is ever reached by a
/// path the kernel resolves: a folder swapped for a link while the walk is
/// below it is not entered through that link.
class TSearchRecInstance {
public:
    TSearchRecInstance* Parent = nullptr;
    bool Found = false;
    std::string Mask = "*";

    /// The folder's path, always ending with "/". The walk keeps one path for
    /// all its folders, so a deep walk does not keep every level's path; the
    /// view is valid until the walk moves to another folder.
    std::string_view Path() const { return std::string_view(*FullPath).substr(0, PathLength); }
    /// The errno of a folder that could not be opened or listed; 0 when it
    /// was listed.
    int ListError() const { return FListError; }

    /// The current entry with all of its fields filled in.
    const TSearchRec& SearchRec();
    /// Whether the current entry is a folder (symbolic links followed), without
    /// reading more than the entry's type needs.
    bool IsDirectory();
    /// Whether the current entry is a symbolic link.
    bool IsSymLink();
    /// Whether the current entry is an existing folder, symbolic links
    /// followed. With ForEntering, a folder the listing saw as no link is
    /// opened for the test, and entering it takes that descriptor instead of
    /// a second lookup.
    bool ExistsAsFolder(bool ForEntering);
    /// The current entry's type as the listing gave it, before any state read.
    platform::TEntryType ListedType() const {
        return Index < Listing.Count() ? Listing.Type(Index) : platform::TEntryType::Unknown;
    }
    /// The folder's descriptor while it is open (as the innermost folder is
    /// while the handlers decide about its entries), or -1: its entries can
    /// then be reached relative to it.
    int FolderFd() const { return Folder.IsOpen() ? Folder.Fd() : -1; }

    /// For deciding about entries ahead of the handlers: the listing's number
    /// (a new one for every listing read), the current entry's place in it,
    /// and the listing's entries.
    std::uint64_t ListingSerial() const { return Serial; }
    std::size_t EntryIndex() const { return Index; }
    std::size_t EntryCount() const { return Listing.Count(); }
    std::string_view EntryName(std::size_t I) const { return Listing.Name(I); }
    platform::TEntryType EntryTypeAt(std::size_t I) const { return Listing.Type(I); }

private:
    friend class TzqCustomSearchFiles;
    bool FindFirst(TSearchRecInstance* parent, std::string_view name);
    bool FindNext();
    void LoadEntry();

    /// The engine's path of the innermost folder, of which Path is a prefix.
    const std::string* FullPath = nullptr;
    std::size_t PathLength = 0;

    /// Open while this is one of the innermost OpenFolderLimit folders;
    /// parked beyond, and opened again when the walk comes back to it.
    platform::TFolderHandle Folder;
    /// The current entry, opened by ExistsAsFolder; closed on the next entry.
    platform::TFolderHandle Entry;
    platform::TDirectoryListing Listing;
    std::size_t Index = 0;
    std::uint64_t Serial = 0;
    /// The last findFirst could not open the folder for want of descriptors.
    bool OutOfDescriptors = false;
    int FListError = 0;
    /// Could not be opened again as itself on the way back up: the rest of
    /// its listing counts as gone.
    bool Lost = false;
    TSearchRec Rec;
    bool RecComplete = false;
};

using TNotifyEvent = std::function<void(TzqCustomSearchFiles* Sender)>;
using TProcOnValidateFileEvent =
    std::function<void(TzqCustomSearchFiles* Sender, bool ValidMaskInclude, bool ValidMaskExclude,
                       bool ValidAttributes, bool& Accept)>;
using TProcOnValidateDirectoryEvent =
    std::function<void(TzqCustomSearchFiles* Sender, std::string Directory,
                       bool ValidDirectoryInclude, bool ValidDirectoryExclude, bool& Accept)>;

/// Matches one name against one mask: "*" is the only wildcard, case is
/// ignored by the full Unicode upper-case mapping, and a mask without a star
/// matches every name that begins with it.
bool MatchesMask(std::string_view Name, std::string_view Mask);

/// The attribute test of one entry's bits against the filter.
bool AttributesMatch(const TzqFileAttributes& Filter, std::uint32_t Attr);

class TzqCustomSearchFiles {
public:
    TzqCustomSearchFiles();
    virtual ~TzqCustomSearchFiles();
    TzqCustomSearchFiles(const TzqCustomSearchFiles&) = delete;
    TzqCustomSearchFiles& operator=(const TzqCustomSearchFiles&) = delete;

    // Properties; plain assignments, read by Execute (FromPath) or afresh at
    // every entry (the rest).
    std::string FromPath;
    TzqFileAttributes FileAttributes;
    bool SubDirectories = true;
    TOptions Options;
    std::vector<std::string> MaskInclude;
    std::vector<std::string> MaskExclude;
    std::vector<std::string> DirectoryInclude;
    std::vector<std::string> DirectoryExclude;

    TProcOnValidateFileEvent OnValidateFile;
    TProcOnValidateDirectoryEvent OnValidateDirectory;
    TNotifyEvent OnExitDirectory;
    TNotifyEvent OnPause;
    TNotifyEvent OnResume;
    TNotifyEvent OnAbort;
    TNotifyEvent OnTerminate;
    /// Raised for a folder the walk would search (the start folder too) that
    /// cannot be opened or listed, with its path (no trailing "/") and the
    /// system's error number; the walk passes over it and goes on.
    std::function<void(TzqCustomSearchFiles* Sender, const std::string& Directory, int Error)>
        OnDirectoryError;

    /// Starts a walk from FromPath; false when busy or FromPath is not an
    /// existing folder. Returns after the walk has finished, paused or aborted.
    virtual bool Execute();
    /// Asks a running walk to pause after the entry in hand.
    bool Pause();
    /// Continues a paused walk inside this call.
    bool Resume();
    /// Aborts a running walk (after the entry in hand) or a paused one (at once).
    bool Abort();
    /// For a file handler cut short by a pause request: the walk pauses before
    /// the file in hand instead of after it, and handles it afresh when it
    /// goes on, with the criteria of then. False (and nothing changes) unless
    /// a pause is requested.
    bool RepeatEntryAfterPause();

    /// Whether the walk passes over an entry of this name without an event:
    /// ".", ".." and every other name with a leading dot.
    static bool PassesOver(std::string_view Name) { return Name.empty() || Name.front() == '.'; }

    /// Whether entry I of the innermost folder's listing will reach
    /// OnValidateFile with a name that passes the file masks, as far as its
    /// listed type tells (an entry that needs a state read to tell is not).
    bool IsUpcomingFile(std::size_t I) const;

    TSearchState State() const { return FState; }
    TSearchRecInstance* CurrentRec() const { return FCurrentRec; }
    std::string CurrentDirectory() const;
    std::string CurrentFileName() const;
    bool Aborted() const { return FAborted; }
    std::int32_t DirectoryCount() const { return FDirectoryCount; }
    std::int32_t FileCount() const { return FFileCount; }

protected:
    virtual bool DoValidateFile();
    virtual bool DoValidateDirectory();
    virtual void DoExitDirectory();
    virtual void DoFileAccepted(bool& Continue);

private:
    /// The file masks' verdicts on a name, as OnValidateFile receives them.
    void FileMaskVerdicts(std::string_view Name, bool& ValidInclude, bool& ValidExclude) const;
    void OpenDirectory(std::string_view Name, const std::string& Mask);
    /// Returns true when it closed the last record and so finished the walk.
    bool CloseDirectory();
    /// Opens a parked folder again as itself: through the ".." of its child
    /// when that is open, else down from its nearest open ancestor one name at
    /// a time, never through a link. On failure the folder and those between
    /// it and that ancestor are lost.
    bool ReopenFolder(TSearchRecInstance& Rec, const platform::TFolderHandle& Child);
    void CloseAll();
    void DropRecords();
    /// Raises OnDirectoryError when the folder just opened could not be read.
    void ReportListError();
    void Finish();
    void SearchLoop();

    TSearchState FState = ssIdle;
    TSearchRecInstance* FCurrentRec = nullptr;
    /// The innermost folder's path; every record's path is a prefix of it.
    std::string FPath;
    bool FAborted = false;
    /// Set when a handler threw after the current entry was handled, so that a
    /// resumed walk moves on instead of handling that entry a second time.
    bool FAdvanceOnResume = false;
    /// Set by RepeatEntryAfterPause for the entry in hand.
    bool FRepeatEntry = false;
    std::int32_t FDirectoryCount = 0;
    std::int32_t FFileCount = 0;
};

class TzqSearchFiles : public TzqCustomSearchFiles {};

} // namespace zq
