// SPDX-License-Identifier: GPL-3.0-or-later
// Deletion through folder descriptors with openat, fstatat and unlinkat.
#include "platform/Delete.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Holds folders open by descriptor, so that entries are looked up and removed relative to them.
// OpenPath, OpenChild and ReturnFrom all pass through Adopt, which records device and inode; a
// walk can thus close a parent on the way down and recognise it on the way up. O_NOFOLLOW makes
// opening a link fail.
constexpr int DirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

} // namespace

std::optional<TFolderId> FolderIdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return TFolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void TDeletionFolder::Close() {
    if (Fd >= 0)
        ::close(Fd);
    // A second Close, such as the destructor's, must not close a number the system may have given
    // out again.
    Fd = -1;
}

// Owns newFd from here on and closes it if it is no folder. A failed open also leaves this object
// closed, with its earlier Dev and Ino.
bool TDeletionFolder::Adopt(int newFd) {
    Close();
    if (newFd < 0)
        return false;
    struct stat st {};
    if (::fstat(newFd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(newFd);
        return false;
    }
    Fd = newFd;
    Dev = static_cast<std::uint64_t>(st.st_dev);
    Ino = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool TDeletionFolder::OpenPath(const std::string& path, const TFolderId* expected) {
    // A path descriptor: removing an entry needs no right to list its folder.
    if (!Adopt(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)))
        return false;
    // Compared after opening, so the folder checked is the one held.
    if (expected && !(Id() == *expected)) {
        Close();
        // Set after Close, which may change errno.
        errno = ENOENT;
        return false;
    }
    return true;
}

bool TDeletionFolder::OpenChild(const TDeletionFolder& parent, const std::string& name) {
    return Adopt(::openat(parent.Fd, name.c_str(), DirFlags));
}

bool TDeletionFolder::ReturnFrom(const TDeletionFolder& child) {
    TDeletionFolder back;
    if (!back.Adopt(::openat(child.Fd, "..", DirFlags)) || back.Dev != Dev || back.Ino != Ino)
        return false;
    // Fd is overwritten without being closed, so this folder must be closed before the call.
    Fd = back.Fd;
    // Keeps back's destructor from closing the descriptor just handed over.
    back.Fd = -1;
    return true;
}

bool TDeletionFolder::ReadNames(std::vector<std::string>& names, int& error) const {
    // A descriptor of its own, so that reading does not move Fd's offset.
    const int own = ::openat(Fd, ".", DirFlags);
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
    // readdir returns null both at the end and on an error; only an errno cleared before each call
    // tells them apart.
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

DeletionEntry TDeletionFolder::Kind(const std::string& name) const {
    struct stat st {};
    if (::fstatat(Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DeletionEntry::Missing;
    if (S_ISDIR(st.st_mode))
        return DeletionEntry::Folder;
    return S_ISLNK(st.st_mode) ? DeletionEntry::Link : DeletionEntry::Other;
}

bool TDeletionFolder::Unlink(const std::string& name) const {
    return ::unlinkat(Fd, name.c_str(), 0) == 0;
}

bool TDeletionFolder::RemoveFolder(const std::string& name) const {
    // AT_REMOVEDIR refuses a folder with entries, so its contents must go first.
    return ::unlinkat(Fd, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace platform
