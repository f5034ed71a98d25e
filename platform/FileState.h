// SPDX-License-Identifier: GPL-3.0-or-later
// The file-state test that deletion, opening a saved search and the
// command-line companion's check share, on Qt Core alone.
#pragma once

#include <memory>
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
/// again, and so do the folders above it that were reached from it, so that
/// going down into a sub-folder opens it by its name and coming back up
/// opens nothing. Once several paths in a row lie in one folder, the folder
/// is listed: its files then need only the read test, its folders no call
/// at all. Gives the same answers as GetFileState.
class TFileStateChecker {
public:
    TFileStateChecker() = default;
    ~TFileStateChecker();
    TFileStateChecker(const TFileStateChecker&) = delete;
    TFileStateChecker& operator=(const TFileStateChecker&) = delete;

    int State(std::string_view Path);
    /// Lets go of the folders held open, so that the next path is looked up
    /// afresh (after other work may have changed the disk).
    void Forget();

    /// At most this many folders are held open at once.
    static constexpr std::size_t MaxOpenFolders = 16;

private:
    /// An open folder and what is known of its entries.
    struct TLevel {
        std::string Path;
        int Fd = -1;
        bool Missing = false; ///< the folder cannot be reached: nothing in it exists
        /// Paths looked up in this folder, and the count at which it is
        /// listed next.
        std::size_t Run = 0;
        std::size_t NextListing = 2;
        bool Listed = false;
        bool Rewind = false; ///< the folder has been read from
        std::string Names;
        std::unordered_map<std::string_view, unsigned char> Listing;
        void Reset();
        bool List(std::size_t limit);
    };
    /// Opens folder (a whole path) below the deepest open folder that holds
    /// it, and makes it the innermost level. False when no descriptor was
    /// left: the path is then to be looked up whole.
    bool Enter(std::string_view folder);
    void Pop();

    /// Levels[0 .. Depth) are open, each inside the one before it; the rest
    /// keep their memory for reuse.
    std::vector<TLevel> Levels;
    std::size_t Depth = 0;
    std::string Scratch;
};

/// TFileStateChecker over batches of paths on several threads: each thread
/// takes one contiguous part of a batch with a checker of its own, kept from
/// batch to batch, so that the paths of one folder still meet one checker.
class TParallelStateChecker {
public:
    /// Threads 1 checks every path on the caller's thread.
    explicit TParallelStateChecker(int Threads);
    ~TParallelStateChecker();
    TParallelStateChecker(const TParallelStateChecker&) = delete;
    TParallelStateChecker& operator=(const TParallelStateChecker&) = delete;

    /// States[i] becomes the state of Paths[i], as State would give it.
    void Check(const std::vector<std::string>& Paths, std::vector<int>& States);

    /// Below this many paths a part is not worth a thread of its own.
    static constexpr std::size_t MinPart = 256;

private:
    std::vector<std::unique_ptr<TFileStateChecker>> Checkers;
};

/// The path with "/" appended, unless it is empty or already ends with "/".
std::string AddBackslash(const std::string& Path);

} // namespace platform
