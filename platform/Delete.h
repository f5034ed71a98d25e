// SPDX-License-Identifier: GPL-3.0-or-later
// Folder descriptors for deleting trees: every entry is removed relative to
// an open folder and no symbolic link is ever followed, so a folder swapped
// for a link while a deletion runs cannot lead it out of its tree. Failures
// leave errno as the system set it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The identity of a folder on the disk.
struct TFolderId {
    std::uint64_t Dev = 0;
    std::uint64_t Ino = 0;
    bool operator==(const TFolderId&) const = default;
};

/// The identity of the folder at path, links followed; empty when there is
/// no folder there.
std::optional<TFolderId> FolderIdOf(const std::string& path);

/// What an entry is, the entry itself and not a link's target.
enum class DeletionEntry { Missing, Folder, Link, Other };

/// An open folder and the identity it had when opened. Closing it keeps the
/// identity, so that a deletion that went down into a sub-folder can come
/// back up and recognise it.
class TDeletionFolder {
public:
    TDeletionFolder() = default;
    TDeletionFolder(const TDeletionFolder&) = delete;
    TDeletionFolder& operator=(const TDeletionFolder&) = delete;
    ~TDeletionFolder() { Close(); }

    void Close();
    TFolderId Id() const { return {Dev, Ino}; }

    /// Opens the folder at path, links followed as the path has them, for
    /// removing entries only: that needs no right to list it. With expected,
    /// fails with ENOENT unless it is that folder.
    bool OpenPath(const std::string& path, const TFolderId* expected = nullptr);
    /// Opens the sub-folder name of parent for listing; a link is not opened.
    bool OpenChild(const TDeletionFolder& parent, const std::string& name);
    /// Opens again, through child's "..", the folder this one was before it
    /// was closed; false unless it is still that folder.
    bool ReturnFrom(const TDeletionFolder& child);

    /// The names in the folder, "." and ".." left out, without moving the
    /// folder's own read position; false (with error set) when it cannot be
    /// read.
    bool ReadNames(std::vector<std::string>& names, int& error) const;
    /// What the entry name is; Missing when it cannot be looked at.
    DeletionEntry Kind(const std::string& name) const;
    /// Removes the entry name, which is not a folder; a link goes as a link.
    bool Unlink(const std::string& name) const;
    /// Removes the empty sub-folder name.
    bool RemoveFolder(const std::string& name) const;

private:
    bool Adopt(int newFd);
    int Fd = -1;
    std::uint64_t Dev = 0;
    std::uint64_t Ino = 0;
};

} // namespace platform
