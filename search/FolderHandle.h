// A folder held open, so that its entries are looked at and opened by name
// instead of by their whole path: a walk deep in a tree then costs one lookup
// per entry instead of one per path component.
#pragma once

#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace search {

class TFolderHandle {
public:
    TFolderHandle() = default;
    ~TFolderHandle();
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    /// Holds the folder at Path open; nothing happens while Path is the one
    /// held already. When the folder cannot be opened, Fd() is -1.
    void Use(const std::string& Path);
    /// Lets the folder go, so that the next Use opens it afresh.
    void Close();

    const std::string& Path() const { return FPath; }
    /// The open folder (opened for path lookups only), or -1.
    int Fd() const { return FFd; }

    /// The state of the entry Name of the folder, as platform::GetEntryState
    /// gives it: links followed, a dangling link reports itself, empty when
    /// the entry (or the folder) does not exist.
    std::optional<platform::EntryState> StateOf(const std::string& Name) const;

private:
    std::string FPath;
    int FFd = -1;
    bool FOpen = false;
};

} // namespace search
