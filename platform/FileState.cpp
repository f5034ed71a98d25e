// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileState.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

/// The state of the entry name inside the folder dirFd (AT_FDCWD for a whole
/// path): one stat, and for a regular file the kernel's check whether it may
/// be opened for reading, which is the test open() makes, without making a
/// file object only to close it again.
int StateAt(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, 0) != 0)
        return -1;
    if (S_ISDIR(st.st_mode))
        return 2;
    if (!S_ISREG(st.st_mode))
        return 1;
    return ::faccessat(dirFd, name, R_OK, 0) == 0 ? 1 : -1;
}

/// A listing is given up when the folder holds more than this many entries
/// per path looked up in it so far, and tried again after RetryFactor times
/// as many: a folder met for a few paths is never read through whole.
constexpr std::size_t EntriesPerPath = 128;
constexpr std::size_t RetryFactor = 8;

/// Whether folder lies below path, and what leads there from it: a path
/// relative to path that does not start at the root.
bool Inside(std::string_view folder, std::string_view path, std::string_view& rest) {
    if (!folder.starts_with(path))
        return false;
    std::string_view r = folder.substr(path.size());
    if (!path.ends_with('/')) {
        if (r.empty() || r.front() != '/')
            return false;
        r.remove_prefix(1);
    }
    if (r.empty() || r.front() == '/')
        return false;
    rest = r;
    return true;
}

/// Opens a folder for reading, so that it can be listed; one that may be
/// looked into but not read is opened for look-ups alone.
int OpenFolder(int baseFd, const char* path) {
    const int fd = ::openat(baseFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::openat(baseFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

int GetFileState(const std::string& Path) {
    return StateAt(AT_FDCWD, Path.c_str());
}

TFileStateChecker::~TFileStateChecker() {
    Forget();
}

void TFileStateChecker::Forget() {
    while (Depth > 0)
        Pop();
}

void TFileStateChecker::Pop() {
    TLevel& level = Levels[--Depth];
    if (level.Fd >= 0)
        ::close(level.Fd);
    level.Fd = -1;
}

void TFileStateChecker::TLevel::Reset() {
    Path.clear();
    Fd = -1;
    Missing = false;
    Run = 0;
    NextListing = 2;
    Listed = Rewind = false;
    Listing.clear();
}

bool TFileStateChecker::Enter(std::string_view folder) {
    std::string_view rest;
    while (Depth > 0 && !Inside(folder, Levels[Depth - 1].Path, rest)) {
        if (Levels[Depth - 1].Path == folder)
            return true; // back in a folder held open
        Pop();
    }
    int fd = -1;
    // Nothing below a folder that cannot be reached exists.
    bool missing = Depth > 0 && Levels[Depth - 1].Missing;
    if (!missing) {
        Scratch.assign(Depth > 0 ? rest : folder);
        fd = OpenFolder(Depth > 0 ? Levels[Depth - 1].Fd : AT_FDCWD, Scratch.c_str());
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && Depth > 0) {
            // Short of descriptors: the folders held are given up first.
            Forget();
            Scratch.assign(folder);
            fd = OpenFolder(AT_FDCWD, Scratch.c_str());
        }
        if (fd < 0) {
            const int err = errno;
            // Any other failure (no descriptor left) is answered by the
            // whole path.
            missing = err == ENOENT || err == ENOTDIR || err == EACCES || err == ELOOP;
            if (!missing)
                return false;
        }
    }
    if (Depth == MaxOpenFolders) {
        // The outermost folder goes; the levels keep their order.
        if (Levels.front().Fd >= 0)
            ::close(Levels.front().Fd);
        Levels.front().Fd = -1;
        std::rotate(Levels.begin(), Levels.begin() + 1, Levels.begin() + static_cast<long>(Depth));
        --Depth;
    }
    if (Levels.size() == Depth)
        Levels.emplace_back();
    TLevel& level = Levels[Depth++];
    level.Reset();
    level.Path.assign(folder);
    level.Fd = fd;
    level.Missing = missing;
    return true;
}

bool TFileStateChecker::TLevel::List(std::size_t limit) {
    // A second try reads the folder from its start again.
    if (Rewind && ::lseek(Fd, 0, SEEK_SET) != 0)
        return false;
    Rewind = true;
    struct TEntry {
        std::size_t At, Length;
        unsigned char Type;
    };
    std::vector<TEntry> entries;
    Names.clear();
    Listing.clear();
    alignas(8) char buffer[32768];
    for (;;) {
        // A folder opened only to look up names (no read permission) gives
        // an error here, and no listing.
        const ssize_t n = ::getdents64(Fd, buffer, sizeof buffer);
        if (n < 0 && entries.empty())
            return false;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += e->d_reclen;
            const std::string_view name(e->d_name);
            if (name == "." || name == "..")
                continue;
            entries.push_back({Names.size(), name.size(), e->d_type});
            Names.append(name);
        }
        if (entries.size() > limit)
            return false;
        // A read that left room for more was the folder's end on the usual
        // file systems. Should it not be, the names not listed are looked up
        // as if there were no listing, so a short listing is never wrong.
        if (static_cast<std::size_t>(n) + 1024 < sizeof buffer)
            break;
    }
    for (const TEntry& e : entries)
        Listing.emplace(std::string_view(Names).substr(e.At, e.Length), e.Type);
    return true;
}

int TFileStateChecker::State(std::string_view Path) {
    const std::size_t sep = Path.rfind('/');
    const std::string_view name = sep == std::string_view::npos ? Path : Path.substr(sep + 1);
    // Relative paths and paths ending in "/" are looked up whole.
    if (sep == std::string_view::npos || name.empty() ||
        Path.find('\0') != std::string_view::npos) {
        Scratch.assign(Path);
        return StateAt(AT_FDCWD, Scratch.c_str());
    }
    const std::string_view folder = Path.substr(0, sep == 0 ? 1 : sep);
    if ((Depth == 0 || Levels[Depth - 1].Path != folder) && !Enter(folder)) {
        Forget();
        Scratch.assign(Path);
        return StateAt(AT_FDCWD, Scratch.c_str());
    }
    TLevel& here = Levels[Depth - 1];
    if (here.Missing)
        return -1;
    Scratch.assign(name);
    ++here.Run;
    if (!here.Listed && here.Run >= here.NextListing) {
        here.Listed = here.List(EntriesPerPath * here.Run);
        here.NextListing = here.Run * RetryFactor;
    }
    if (here.Listed) {
        // Files and folders the listing knows need no stat; links, other
        // types and names it does not hold (a folder that ignores case) are
        // looked up as before.
        const auto it = here.Listing.find(name);
        if (it != here.Listing.end() && it->second == DT_DIR)
            return 2;
        if (it != here.Listing.end() && it->second == DT_REG)
            return ::faccessat(here.Fd, Scratch.c_str(), R_OK, 0) == 0 ? 1 : -1;
    }
    return StateAt(here.Fd, Scratch.c_str());
}

std::string AddBackslash(const std::string& Path) {
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + '/';
}

TParallelStateChecker::TParallelStateChecker(int Threads) {
    for (int i = 0; i < std::max(Threads, 1); ++i)
        Checkers.push_back(std::make_unique<TFileStateChecker>());
}

TParallelStateChecker::~TParallelStateChecker() = default;

void TParallelStateChecker::Check(const std::vector<std::string>& Paths, std::vector<int>& States) {
    States.resize(Paths.size());
    const std::size_t parts = std::clamp<std::size_t>(Paths.size() / MinPart, 1, Checkers.size());
    const auto checkPart = [&](std::size_t part) {
        const std::size_t begin = Paths.size() * part / parts;
        const std::size_t end = Paths.size() * (part + 1) / parts;
        for (std::size_t i = begin; i < end; ++i)
            States[i] = Checkers[part]->State(Paths[i]);
    };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back(checkPart, part);
    checkPart(0);
    for (std::thread& t : helpers)
        t.join();
}

} // namespace platform
