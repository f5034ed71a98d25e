// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Delete.h"

#include "results/PathRule.h"

#include <cerrno>

namespace results {
namespace {

using platform::DeletionEntry;
/// Only the folder being worked on holds a descriptor: going down closes the
/// parent, coming back reopens it through ".." and checks that it is still
/// the same folder, so depth costs memory, not descriptors.
using TDir = platform::TDeletionFolder;

bool IsRealFolderAt(const TDir& dir, const std::string& name) {
    return dir.Kind(name) == DeletionEntry::Folder;
}

/// Runs work on the sub-folder name of self with self's descriptor closed,
/// then reopens self. Returns false when self could not be found again as the
/// same folder; the caller must then stop, since nothing it holds is valid.
template <typename Work> bool InChild(TDir& self, const std::string& name, Work&& work) {
    TDir child;
    if (!child.OpenChild(self, name))
        return true; // gone, or no longer a folder: nothing to do below it
    self.Close();
    work(child);
    return self.ReturnFrom(child);
}

/// Removes everything in self, stopping at the first entry that cannot be
/// removed. Returns true when self is empty afterwards; lost is set when the
/// way back up was lost.
bool RemoveContents(TDir& self, bool& lost) {
    std::vector<std::string> names;
    int error = 0;
    if (!self.ReadNames(names, error))
        return false;
    for (const std::string& name : names) {
        if (IsRealFolderAt(self, name)) {
            bool empty = false;
            if (!InChild(self, name, [&](TDir& child) { empty = RemoveContents(child, lost); })) {
                lost = true;
                return false;
            }
            if (lost || !empty || !self.RemoveFolder(name))
                return false;
        } else if (!self.Unlink(name)) {
            return false;
        }
    }
    return true;
}

/// Removes the entry name of self and everything in it.
void RemoveTreeAt(TDir& self, const std::string& name, bool& lost) {
    if (!IsRealFolderAt(self, name)) {
        self.Unlink(name);
        return;
    }
    bool empty = false;
    if (!InChild(self, name, [&](TDir& child) { empty = RemoveContents(child, lost); })) {
        lost = true;
        return;
    }
    if (empty && !lost)
        self.RemoveFolder(name);
}

class TFolderDeletion {
public:
    explicit TFolderDeletion(const TDeleteHooks& hooks) : Hooks(hooks) {}

    bool Stop() const { return Lost || (Hooks.StopRequested && Hooks.StopRequested()); }
    void Pump() const {
        if (Hooks.ProcessMessages)
            Hooks.ProcessMessages();
    }
    void Show(const std::string& path) const {
        if (Hooks.Show)
            Hooks.Show(path);
    }

    /// The walk over one folder; unless a stop ended it, what is left in the
    /// folder is removed afterwards. The folder itself is the caller's to
    /// remove.
    int Walk(TDir& self, const std::string& path) {
        if (Stop())
            return DeleteNotStarted;
        std::vector<std::string> names;
        int error = 0;
        if (!self.ReadNames(names, error))
            return error;
        const std::string prefix = AddBackslash(path);
        int result = ERROR_NO_MORE_FILES;
        for (const std::string& name : names) {
            Pump();
            if (Stop()) {
                result = 0;
                break;
            }
            const std::string sub = prefix + name;
            if (IsRealFolderAt(self, name)) {
                Show(sub);
                Pump();
                if (!InChild(self, name, [&](TDir& child) { Walk(child, sub); }))
                    Lost = true;
                if (Stop()) {
                    result = 0;
                    break;
                }
                RemoveTreeAt(self, name, Lost);
                Show(sub);
            } else if (self.Unlink(name)) {
                Show(sub);
            }
            if (Stop()) {
                result = 0;
                break;
            }
        }
        // What a stop left stays; a walk to the end removes what is still
        // there, such as entries made while it ran.
        if (result != 0 && !Lost)
            RemoveContents(self, Lost);
        return result;
    }

    bool Lost = false;

private:
    const TDeleteHooks& Hooks;
};

/// Where an entry lies: the path of its folder and its own name.
struct TSplitPath {
    std::string Parent;
    std::string Name;
};

TSplitPath Split(const std::string& Path) {
    std::string trimmed = Path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return {".", trimmed};
    return {slash == 0 ? "/" : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

/// Opens the folder that holds Path, links followed as the path has them;
/// with Expected, only when it is still that folder.
bool OpenParent(TDir& parent, const std::string& Path, const TFolderId* Expected) {
    return parent.OpenPath(Split(Path).Parent, Expected);
}

} // namespace

std::optional<TFolderId> ParentFolderId(const std::string& Path) {
    return platform::FolderIdOf(Split(Path).Parent);
}

bool DeleteFileEntry(const std::string& Path, const TFolderId* Parent) {
    if (!IsPlainAbsolutePath(Path))
        return false;
    TDir parent;
    if (!OpenParent(parent, Path, Parent))
        return false;
    const std::string name = Split(Path).Name;
    const DeletionEntry kind = parent.Kind(name);
    if (kind == DeletionEntry::Missing || kind == DeletionEntry::Folder)
        return false;
    return parent.Unlink(name);
}

int DeleteFolderTree(const std::string& Folder, const TDeleteHooks& Hooks,
                     const TFolderId* Parent) {
    TFolderDeletion deletion(Hooks);
    if (deletion.Stop())
        return DeleteNotStarted;
    // "/d/sub/.." would empty /d.
    if (!IsPlainAbsolutePath(Folder))
        return EINVAL;

    TDir parent;
    errno = 0;
    if (!OpenParent(parent, Folder, Parent))
        return errno ? errno : ENOTDIR;
    const std::string name = Split(Folder).Name;
    // A link in place of the folder goes as a link; its target stays.
    const DeletionEntry kind = parent.Kind(name);
    if (kind == DeletionEntry::Missing)
        return errno;
    if (kind == DeletionEntry::Link) {
        if (!parent.Unlink(name))
            return errno;
        deletion.Show(Folder);
        return ERROR_NO_MORE_FILES;
    }

    TDir self;
    if (!self.OpenChild(parent, name))
        return errno ? errno : ENOTDIR;
    const int result = deletion.Walk(self, Folder);
    self.Close();
    if (result != 0 && result != ERROR_NO_MORE_FILES)
        return result;
    // The folder itself, unless something in it could not be removed.
    parent.RemoveFolder(name);
    deletion.Show(Folder);
    return result;
}

std::string DeleteConfirmationText(const std::vector<std::string>& Paths, std::size_t Refused) {
    // One "\n" per line: the message box breaks a line at LF and at CR alike,
    // so a pair of them would double the spacing.
    const std::size_t k = Paths.size();
    const std::size_t listed = k <= 10 ? k : 11;
    std::string text;
    for (std::size_t i = 0; i < listed; ++i)
        text += Paths[i] + "\n";
    if (k > 10)
        text += "und noch " + std::to_string(k - 11) + " weitere(n) Datei(en)/Ordner\n";
    text += '\n' + std::to_string(k) + " Datei(en) werden gelöscht.\n";
    // Selected rows the command leaves alone are said before asking, too.
    if (Refused > 0)
        text += std::to_string(Refused) + " ausgewählte(n) Datei(en)/Ordner werden nicht gelöscht "
                                          "(Pfad nicht zulässig).\n";
    return text;
}

} // namespace results
