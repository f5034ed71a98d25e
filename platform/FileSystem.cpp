// SPDX-License-Identifier: GPL-3.0-or-later
// Folder listings with getdents64 and entry state with stat/lstat.
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

TFdCloser::~TFdCloser() {
    if (Fd >= 0)
        ::close(Fd);
}

std::string_view TDirectoryListing::Name(std::size_t i) const {
    // Every name is stored with a terminating NUL, which the view leaves out.
    const std::size_t begin = Offsets[i];
    const std::size_t end = i + 1 < Offsets.size() ? Offsets[i + 1] : Names.size();
    return std::string_view(Names.data() + begin, end - begin - 1);
}

void TDirectoryListing::Clear() {
    Names.clear();
    Offsets.clear();
    Types.clear();
}

void TDirectoryListing::Add(std::string_view name, TEntryType type) {
    Offsets.push_back(static_cast<std::uint32_t>(Names.size()));
    Names.append(name);
    Names.push_back('\0');
    Types.push_back(type);
}

namespace {

// The record layout the kernel writes; glibc only declares it with _GNU_SOURCE
// and a recent enough version, so it is spelt out here.
struct TLinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

TEntryType TypeOf(unsigned char dtype) {
    switch (dtype) {
    case DT_DIR:
        return TEntryType::Directory;
    case DT_REG:
        return TEntryType::Regular;
    case DT_LNK:
        return TEntryType::SymLink;
    case DT_UNKNOWN:
        return TEntryType::Unknown;
    default:
        return TEntryType::Other;
    }
}

// One buffer for all listings: large enough that a big folder needs few calls,
// and not reallocated per folder.
constexpr std::size_t ListBufferSize = 256 * 1024;

TFileTime TimeOf(const struct stat& st) {
    return TFileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                     static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

} // namespace

namespace {

bool ListFd(int fd, TDirectoryListing& out) {
    out.Clear();
    // Left uninitialised: the kernel writes it, and clearing it would touch
    // every page of it in every process, however small its folders.
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer)
        buffer = std::make_unique_for_overwrite<char[]>(ListBufferSize);

    bool readAny = false;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer.get(), ListBufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A read error after some entries ends the listing there, like a
            // failing find-next; without any entry the folder cannot be read.
            return readAny;
        }
        if (n == 0)
            break;
        readAny = true;
        for (long pos = 0; pos < n;) {
            const char* record = buffer.get() + pos;
            const auto* d = reinterpret_cast<const TLinuxDirent64*>(record);
            out.Add(std::string_view(record + offsetof(TLinuxDirent64, d_name)), TypeOf(d->d_type));
            pos += d->d_reclen;
        }
    }
    return true;
}

int OpenRetrying(int dirfd, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dirfd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

/// The state's fields but IsSymLink.
void SetState(const struct stat& st, TEntryState& state) {
    state.IsDirectory = S_ISDIR(st.st_mode);
    state.IsRegular = S_ISREG(st.st_mode);
    state.Size = static_cast<std::int64_t>(st.st_size);
    state.LastWrite = TimeOf(st);
    state.Mode = static_cast<std::uint32_t>(st.st_mode);
}

std::optional<TEntryState> StateOf(int dirfd, const char* name) {
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;

    TEntryState state;
    state.IsSymLink = S_ISLNK(st.st_mode);
    // Only a link needs the second call; a dangling one reports itself.
    if (state.IsSymLink) {
        struct stat target;
        if (::fstatat(dirfd, name, &target, 0) == 0)
            st = target;
    }
    SetState(st, state);
    return state;
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

} // namespace

bool TFolderHandle::Adopt(int fd) {
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != Dev || st.st_ino != Ino) {
        ::close(fd);
        return false;
    }
    FFd = fd;
    return true;
}

// O_DIRECTORY makes the kernel refuse anything but a folder, so an open needs
// no state read; the identity is only read when the folder is parked.
bool TFolderHandle::Open(const std::string& path) {
    Close();
    Known = false;
    FFd = OpenRetrying(AT_FDCWD, path.c_str(), FolderFlags);
    return FFd >= 0;
}

bool TFolderHandle::OpenAt(const TFolderHandle& parent, std::string_view name, int* error) {
    Close();
    Known = false;
    if (!parent.IsOpen()) {
        if (error)
            *error = EBADF;
        return false;
    }
    const std::string n(name);
    FFd = OpenRetrying(parent.FFd, n.c_str(), FolderFlags | O_NOFOLLOW);
    if (FFd < 0 && error)
        *error = errno;
    return FFd >= 0;
}

void TFolderHandle::Take(TFolderHandle& other) {
    Close();
    Known = false;
    FFd = other.FFd;
    other.FFd = -1;
}

bool TFolderHandle::Duplicate(int fd) {
    Close();
    Known = false;
    FFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return FFd >= 0;
}

void TFolderHandle::Park() {
    if (!IsOpen())
        return;
    struct stat st;
    Known = ::fstat(FFd, &st) == 0;
    Dev = Known ? st.st_dev : 0;
    Ino = Known ? st.st_ino : 0;
    Close();
}

// ".." is never a link, and the identity test makes sure it is still the
// folder the walk came from.
bool TFolderHandle::ReopenParentOf(const TFolderHandle& child) {
    if (IsOpen())
        return true;
    return Known && child.IsOpen() && Adopt(OpenRetrying(child.FFd, "..", FolderFlags));
}

bool TFolderHandle::ReopenAt(const TFolderHandle& parent, std::string_view name) {
    if (IsOpen())
        return true;
    if (!Known || !parent.IsOpen() || name.find('/') != std::string_view::npos)
        return false;
    const std::string n(name);
    return Adopt(OpenRetrying(parent.FFd, n.c_str(), FolderFlags | O_NOFOLLOW));
}

void TFolderHandle::Close() {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

bool ListDirectory(const TFolderHandle& folder, TDirectoryListing& out) {
    if (!folder.IsOpen()) {
        out.Clear();
        return false;
    }
    return ListFd(folder.Fd(), out);
}

std::optional<TEntryState> GetEntryStateAt(const TFolderHandle& folder, std::string_view name) {
    if (!folder.IsOpen())
        return std::nullopt;
    const std::string n(name);
    return StateOf(folder.Fd(), n.c_str());
}

bool ListDirectory(const std::string& path, TDirectoryListing& out) {
    out.Clear();
    const int fd = OpenRetrying(AT_FDCWD, path.c_str(), FolderFlags);
    if (fd < 0)
        return false;
    TFdCloser closer(fd);
    return ListFd(fd, out);
}

std::optional<TEntryState> GetEntryState(const std::string& path) {
    return StateOf(AT_FDCWD, path.c_str());
}

bool IsExistingFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<TEntryState> GetEntryStateAt(int dirFd, const std::string& name) {
    return StateOf(dirFd, name.c_str());
}

bool IsExistingFolderAt(int dirFd, const std::string& name) {
    struct stat st;
    return ::fstatat(dirFd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

std::string PlainFolderPath(const std::string& path) {
    if (path.empty())
        return path;
    std::string absolute = path;
    if (path.front() != '/') {
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (!cwd)
            return path;
        absolute = std::string(cwd.get()) + "/" + path;
    }
    std::string plain;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        std::size_t slash = absolute.find('/', start);
        if (slash == std::string::npos)
            slash = absolute.size();
        const std::string_view name(absolute.data() + start, slash - start);
        start = slash + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            std::unique_ptr<char, decltype(&std::free)> real(::realpath(absolute.c_str(), nullptr),
                                                             &std::free);
            return real ? std::string(real.get()) : path;
        }
        plain += '/';
        plain += name;
    }
    return plain.empty() ? std::string("/") : plain;
}

bool GetOpenFileState(int fd, TEntryState& state) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    state.IsSymLink = false;
    SetState(st, state);
    return true;
}

bool IsDanglingLink(const TEntryState& state) {
    return (state.Mode & S_IFMT) == S_IFLNK;
}

int WriteFully(int fd, std::string_view bytes, std::size_t& Done) {
    Done = 0;
    while (Done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + Done, bytes.size() - Done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        Done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string ErrorText(int err) {
    // The GNU strerror_r: translated like strerror, and safe in any thread.
    char buffer[256];
    return ::strerror_r(err, buffer, sizeof buffer);
}

} // namespace platform
