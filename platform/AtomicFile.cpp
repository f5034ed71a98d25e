// SPDX-License-Identifier: GPL-3.0-or-later
// Atomic replacement of a file through a temporary file and rename(2).
#include "platform/AtomicFile.h"

#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// As many links as the system itself follows before it reports a loop.
constexpr int MaxLinks = 40;

std::atomic<bool> NamedTempFiles{false};

/// The folder part of a path, with its "/" ("" for a bare name).
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// A file without a name in the folder that will hold target, or -1 with
/// errno set. EOPNOTSUPP, EISDIR (a kernel without O_TMPFILE) and EINVAL
/// say that the file system cannot make one.
int OpenUnnamed(const std::string& target) {
    if (NamedTempFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // The link that names it later goes through /proc.
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    std::string folder = FolderPart(target);
    if (folder.empty())
        folder = '.';
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool NoUnnamedFiles(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

} // namespace

bool ResolveWriteTarget(const std::string& path, std::string& target, int& err) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            // Nothing there yet: the write makes it.
            if (errno == ENOENT)
                return true;
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        if (hops == MaxLinks) {
            err = ELOOP;
            return false;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) {
            err = errno;
            return false;
        }
        if (static_cast<std::size_t>(n) == link.size()) {
            err = ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        // A relative link is read from the folder that holds it.
        target = link.starts_with('/') ? link : FolderPart(target) + link;
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    TAtomicFile file;
    if (!file.Open(path, error))
        return false;
    file.Write(bytes);
    return file.Commit(error);
}

bool TAtomicFile::Open(const std::string& path, std::string* error) {
    Abandon();
    auto fail = [error](int err) {
        if (error)
            *error = ErrorText(err);
        return false;
    };

    std::string target;
    int err = 0;
    if (!ResolveWriteTarget(path, target, err))
        return fail(err);

    struct stat st {};
    KeepOwner = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(EISDIR);
        // A file that may not be written keeps its content, even where its
        // folder would let the rename replace it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return fail(errno);
        Mode = st.st_mode & 07777;
        KeepOwner = true;
        Owner = st.st_uid;
        Group = st.st_gid;
    } else {
        // A new file gets 0666 less the umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        Mode = 0666 & ~mask;
    }

    std::string temp;
    int fd = OpenUnnamed(target);
    if (fd < 0 && NoUnnamedFiles(errno)) {
        temp = target + ".XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
    }
    if (fd < 0)
        return fail(errno);
    Fd = fd;
    Failed = 0;
    Target = std::move(target);
    Temp = std::move(temp);
    return true;
}

bool TAtomicFile::Write(std::string_view bytes) {
    if (Fd < 0 || Failed)
        return false;
    std::size_t done = 0;
    Failed = WriteFully(Fd, bytes, done);
    return Failed == 0;
}

bool TAtomicFile::Commit(std::string* error) {
    auto fail = [this, error](int err) {
        Abandon();
        if (error)
            *error = ErrorText(err);
        return false;
    };
    if (Fd < 0)
        return fail(EBADF);
    if (Failed)
        return fail(Failed);
    // The owner first: changing it may clear set-id bits that the mode then
    // puts back. Only root may give a file away; anyone else makes the file
    // theirs, as a fresh save would.
    if (KeepOwner && ::fchown(Fd, Owner, Group) != 0) {
        if (errno != EPERM)
            return fail(errno);
        // The group alone, where the process is one of its members.
        ::fchown(Fd, static_cast<uid_t>(-1), Group);
    }
    if (::fchmod(Fd, Mode) != 0 || ::fsync(Fd) != 0)
        return fail(errno);
    // Only the complete file gets a name, and only for the rename.
    if (Temp.empty() && !LinkTemp())
        return fail(errno);
    const int fd = std::exchange(Fd, -1);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(Temp.c_str());
        return fail(err);
    }
    if (::rename(Temp.c_str(), Target.c_str()) != 0) {
        const int err = errno;
        ::unlink(Temp.c_str());
        return fail(err);
    }
    return true;
}

bool TAtomicFile::LinkTemp() {
    const std::string self = "/proc/self/fd/" + std::to_string(Fd);
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06x", random() & 0xffffff);
        std::string temp = Target + "." + suffix;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            Temp = std::move(temp);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void TAtomicFile::Abandon() {
    if (Fd < 0)
        return;
    ::close(std::exchange(Fd, -1));
    // An unnamed file goes with its descriptor.
    if (!Temp.empty())
        ::unlink(Temp.c_str());
}

void TAtomicFile::UseNamedTempFiles(bool named) {
    NamedTempFiles = named;
}

} // namespace platform
