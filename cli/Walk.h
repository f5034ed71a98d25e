// SPDX-License-Identifier: GPL-3.0-or-later
// One search of dateisuche-cli: the engine walks the start folder and the
// handlers below decide about every entry by the same rules, in the same
// order, as the window's handlers, so the companion lists the rows the window
// would list.
#pragma once

#include "cli/Options.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>
#include <string>

namespace cli {

/// A hit: the path as the system gave it, the size and the time of last
/// change that its row shows.
struct THit {
    const std::string& Path;
    std::int64_t Size;
    platform::TFileTime LastChange;
    bool Folder = false;
};

class TWalk {
public:
    explicit TWalk(const TCliCriteria& criteria);

    /// Called for every hit, in the order of the walk.
    std::function<void(const THit&)> OnHit;
    /// Called for every folder the walk reports, before it is decided on.
    std::function<void(const std::string& Folder)> OnFolder;
    /// Called when a file's content cannot be read; the file is no hit.
    std::function<void(const std::string& Path, int Error)> OnReadError;
    /// Called when the pattern hit a limit on a file's content; the file is
    /// no hit.
    std::function<void(const std::string& Path)> OnTooComplex;
    /// Called when a folder the walk would search (the start folder or one
    /// it enters) cannot be opened; what it holds is left out.
    std::function<void(const std::string& Folder, int Error)> OnFolderError;
    /// Asked at every entry and between two chunks of a content test; true
    /// ends the walk there.
    std::function<bool()> StopRequested;
    /// Threads that decide about files: the walk's own, which decides each
    /// file in hand when alone, and Threads - 1 workers that decide ahead.
    int Threads = 1;
    /// Up to this many (at least Threads) while the files come from a disk
    /// rather than the cache.
    int MostThreads = 0;

    /// Walks the whole tree, or up to a stop request; false when the engine
    /// refuses to start (the start folder is missing or no folder).
    bool Run();

private:
    const TCliCriteria& Criteria;
};

} // namespace cli
