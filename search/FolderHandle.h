// SPDX-License-Identifier: GPL-3.0-or-later
// The folder whose entries a walk's handlers look at, held open by its path,
// so that each entry is looked at and opened by name instead of by its whole
// path: deep in a tree that is one lookup per entry instead of one per path
// component.
#pragma once

#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace search {

class TFolderHandle {
public:
    /// Holds the folder at Path open; nothing happens while Path is the one
    /// held already. When the folder cannot be opened, Fd() is -1.
    void Use(const std::string& Path);
    /// Lets the folder go, so that the next Use opens it afresh.
    void Close();

    /// The open folder, or -1.
    int Fd() const { return FFolder.IsOpen() ? FFolder.fd() : -1; }

    /// The state of the entry Name of the folder, as platform::GetEntryState
    /// gives it; empty when the entry (or the folder) does not exist.
    std::optional<platform::EntryState> StateOf(const std::string& Name) const {
        return platform::GetEntryStateAt(FFolder, Name);
    }

private:
    platform::FolderHandle FFolder;
    std::string FPath;
    bool FUsed = false;
};

} // namespace search
