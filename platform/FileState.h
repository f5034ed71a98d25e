// The file-state test that deletion, opening a saved search and the
// command-line companion's check share, on Qt Core alone.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

/// The state of a path: -1 unusable (missing, unreadable), 1 a file that can
/// be opened for reading, 2 an existing folder (a link to a folder counts as
/// a folder). Regular files are asked whether they may be read without
/// being opened; special files that exist count as files and are never
/// opened, so a FIFO cannot block it.
int GetFileState(const std::string& Path);

/// GetFileState for many paths in a row, as a saved search lists them: the
/// folder of the last path stays open, so that the next path in the same
/// folder is looked up by its name alone instead of walking the whole path
/// again. Once several paths in a row lie in one folder, the folder is
/// listed: its files then need only the read test, its folders no call at
/// all. Gives the same answers as GetFileState.
class TFileStateChecker {
public:
    TFileStateChecker() = default;
    ~TFileStateChecker();
    TFileStateChecker(const TFileStateChecker&) = delete;
    TFileStateChecker& operator=(const TFileStateChecker&) = delete;

    int State(std::string_view Path);
    /// Lets go of the folder held open, so that the next path is looked up
    /// afresh (after other work may have changed the disk).
    void Forget();

private:
    bool List(std::size_t limit);

    std::string Folder;
    int FolderFd = -1;
    bool HaveFolder = false;
    bool FolderMissing = false; ///< the folder cannot be reached: nothing in it exists
    std::string Scratch;
    /// Paths looked up in this folder one after the other, and the run length
    /// at which the folder is listed next.
    std::size_t Run = 0;
    std::size_t NextListing = 2;
    /// The folder's entries and their types, once listed.
    bool Listed = false;
    bool Rewind = false; ///< the folder has been read from
    std::string Names;
    std::unordered_map<std::string_view, unsigned char> Listing;
};

/// The path with "/" appended, unless it is empty or already ends with "/".
std::string AddBackslash(const std::string& Path);

} // namespace platform
