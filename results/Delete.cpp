#include "results/Delete.h"

#include "results/PathRule.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace results {
namespace {

constexpr int DirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

/// An open folder and the identity it had when opened. Only the folder being
/// worked on holds a descriptor: going down closes the parent, coming back
/// reopens it through ".." and checks that it is still the same folder, so
/// depth costs memory, not descriptors.
struct Dir {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;

    Dir() = default;
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir() { Close(); }
    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool Adopt(int newFd) {
        Close();
        if (newFd < 0)
            return false;
        struct stat st {};
        if (::fstat(newFd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            ::close(newFd);
            return false;
        }
        fd = newFd;
        dev = st.st_dev;
        ino = st.st_ino;
        return true;
    }
};

/// The names in a folder, "." and ".." left out; false when it cannot be read.
bool ReadNames(int dirFd, std::vector<std::string>& names, int& error) {
    // A descriptor of its own, so that reading does not move dirFd's offset.
    const int own = ::openat(dirFd, ".", DirFlags);
    if (own < 0) {
        error = errno;
        return false;
    }
    DIR* d = ::fdopendir(own);
    if (!d) {
        error = errno;
        ::close(own);
        return false;
    }
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(d);
    if (readError != 0 && names.empty()) {
        error = readError;
        return false;
    }
    return true;
}

bool IsRealFolderAt(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

/// Runs work on the sub-folder name of self with self's descriptor closed,
/// then reopens self. Returns false when self could not be found again as the
/// same folder; the caller must then stop, since nothing it holds is valid.
template <typename Work> bool InChild(Dir& self, const std::string& name, Work&& work) {
    Dir child;
    if (!child.Adopt(::openat(self.fd, name.c_str(), DirFlags)))
        return true; // gone, or no longer a folder: nothing to do below it
    self.Close();
    work(child);
    Dir back;
    if (!back.Adopt(::openat(child.fd, "..", DirFlags)) || back.dev != self.dev ||
        back.ino != self.ino)
        return false;
    self.fd = back.fd;
    back.fd = -1;
    return true;
}

/// Removes everything in self, stopping at the first entry that cannot be
/// removed. Returns true when self is empty afterwards; lost is set when the
/// way back up was lost.
bool RemoveContents(Dir& self, bool& lost) {
    std::vector<std::string> names;
    int error = 0;
    if (!ReadNames(self.fd, names, error))
        return false;
    for (const std::string& name : names) {
        if (IsRealFolderAt(self.fd, name)) {
            bool empty = false;
            if (!InChild(self, name, [&](Dir& child) { empty = RemoveContents(child, lost); })) {
                lost = true;
                return false;
            }
            if (lost || !empty || ::unlinkat(self.fd, name.c_str(), AT_REMOVEDIR) != 0)
                return false;
        } else if (::unlinkat(self.fd, name.c_str(), 0) != 0) {
            return false;
        }
    }
    return true;
}

/// Removes the entry name of self and everything in it.
void RemoveTreeAt(Dir& self, const std::string& name, bool& lost) {
    if (!IsRealFolderAt(self.fd, name)) {
        ::unlinkat(self.fd, name.c_str(), 0);
        return;
    }
    bool empty = false;
    if (!InChild(self, name, [&](Dir& child) { empty = RemoveContents(child, lost); })) {
        lost = true;
        return;
    }
    if (empty && !lost)
        ::unlinkat(self.fd, name.c_str(), AT_REMOVEDIR);
}

class FolderDeletion {
public:
    explicit FolderDeletion(const TDeleteHooks& hooks) : Hooks(hooks) {}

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
    int Walk(Dir& self, const std::string& path) {
        if (Stop())
            return DeleteNotStarted;
        std::vector<std::string> names;
        int error = 0;
        if (!ReadNames(self.fd, names, error))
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
            if (IsRealFolderAt(self.fd, name)) {
                Show(sub);
                Pump();
                if (!InChild(self, name, [&](Dir& child) { Walk(child, sub); }))
                    Lost = true;
                if (Stop()) {
                    result = 0;
                    break;
                }
                RemoveTreeAt(self, name, Lost);
                Show(sub);
            } else if (::unlinkat(self.fd, name.c_str(), 0) == 0) {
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
struct SplitPath {
    std::string Parent;
    std::string Name;
};

SplitPath Split(const std::string& Path) {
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
bool OpenParent(Dir& parent, const std::string& Path, const TFolderId* Expected) {
    // A path descriptor: removing an entry needs no right to list its folder.
    if (!parent.Adopt(::open(Split(Path).Parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)))
        return false;
    if (Expected && !(TFolderId{parent.dev, parent.ino} == *Expected)) {
        parent.Close();
        errno = ENOENT;
        return false;
    }
    return true;
}

} // namespace

std::optional<TFolderId> ParentFolderId(const std::string& Path) {
    struct stat st {};
    if (::stat(Split(Path).Parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return TFolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool DeleteFileEntry(const std::string& Path, const TFolderId* Parent) {
    if (!IsPlainAbsolutePath(Path))
        return false;
    Dir parent;
    if (!OpenParent(parent, Path, Parent))
        return false;
    const std::string name = Split(Path).Name;
    struct stat st {};
    if (::fstatat(parent.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlinkat(parent.fd, name.c_str(), 0) == 0;
}

int DeleteFolderTree(const std::string& Folder, const TDeleteHooks& Hooks,
                     const TFolderId* Parent) {
    FolderDeletion deletion(Hooks);
    if (deletion.Stop())
        return DeleteNotStarted;
    // "/d/sub/.." would empty /d.
    if (!IsPlainAbsolutePath(Folder))
        return EINVAL;

    Dir parent;
    errno = 0;
    if (!OpenParent(parent, Folder, Parent))
        return errno ? errno : ENOTDIR;
    const std::string name = Split(Folder).Name;
    // A link in place of the folder goes as a link; its target stays.
    struct stat st {};
    if (::fstatat(parent.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        if (::unlinkat(parent.fd, name.c_str(), 0) != 0)
            return errno;
        deletion.Show(Folder);
        return ERROR_NO_MORE_FILES;
    }

    Dir self;
    if (!self.Adopt(::openat(parent.fd, name.c_str(), DirFlags)))
        return errno ? errno : ENOTDIR;
    const int result = deletion.Walk(self, Folder);
    self.Close();
    if (result != 0 && result != ERROR_NO_MORE_FILES)
        return result;
    // The folder itself, unless something in it could not be removed.
    ::unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR);
    deletion.Show(Folder);
    return result;
}

std::string DeleteConfirmationText(const std::vector<std::string>& Paths) {
    // One "\n" per line: the message box breaks a line at LF and at CR alike,
    // so a pair of them would double the spacing.
    const std::size_t k = Paths.size();
    const std::size_t listed = k <= 10 ? k : 11;
    std::string text;
    for (std::size_t i = 0; i < listed; ++i)
        text += Paths[i] + "\n";
    if (k > 10)
        text += "und noch " + std::to_string(k - 11) + " weitere(n) Datei(en)/Ordner\n";
    text += "\n" + std::to_string(k) + " Datei(en) werden gelöscht.\n";
    return text;
}

} // namespace results
