#include "platform/FileState.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

int GetFileState(const std::string& Path) {
    return StateAt(AT_FDCWD, Path.c_str());
}

TFileStateChecker::~TFileStateChecker() {
    Forget();
}

void TFileStateChecker::Forget() {
    if (FolderFd >= 0)
        ::close(FolderFd);
    FolderFd = -1;
    Folder.clear();
    HaveFolder = FolderMissing = false;
    Run = 0;
    NextListing = 2;
    Listed = Rewind = false;
    Listing.clear();
}

bool TFileStateChecker::List(std::size_t limit) {
    // A second try reads the folder from its start again.
    if (Rewind && ::lseek(FolderFd, 0, SEEK_SET) != 0)
        return false;
    Rewind = true;
    struct Entry {
        std::size_t At, Length;
        unsigned char Type;
    };
    std::vector<Entry> entries;
    Names.clear();
    Listing.clear();
    alignas(8) char buffer[32768];
    for (;;) {
        // A folder opened only to look up names (no read permission) gives
        // an error here, and no listing.
        const ssize_t n = ::getdents64(FolderFd, buffer, sizeof buffer);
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
    for (const Entry& e : entries)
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
    if (!HaveFolder || folder != Folder) {
        Forget();
        Folder.assign(folder);
        HaveFolder = true;
        // Opened for reading so that it can be listed; a folder that may be
        // looked into but not read is opened for look-ups alone.
        FolderFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FolderFd < 0 && errno == EACCES)
            FolderFd = ::open(Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (FolderFd < 0) {
            const int err = errno;
            // Nothing below a folder that cannot be reached exists; any other
            // failure (no descriptor left) is answered by the whole path.
            FolderMissing = err == ENOENT || err == ENOTDIR || err == EACCES || err == ELOOP;
            if (!FolderMissing) {
                Forget();
                Scratch.assign(Path);
                return StateAt(AT_FDCWD, Scratch.c_str());
            }
        }
    }
    if (FolderMissing)
        return -1;
    Scratch.assign(name);
    ++Run;
    if (!Listed && Run >= NextListing) {
        Listed = List(EntriesPerPath * Run);
        NextListing = Run * RetryFactor;
    }
    if (Listed) {
        // Files and folders the listing knows need no stat; links, other
        // types and names it does not hold (a folder that ignores case) are
        // looked up as before.
        const auto it = Listing.find(name);
        if (it != Listing.end() && it->second == DT_DIR)
            return 2;
        if (it != Listing.end() && it->second == DT_REG)
            return ::faccessat(FolderFd, Scratch.c_str(), R_OK, 0) == 0 ? 1 : -1;
    }
    return StateAt(FolderFd, Scratch.c_str());
}

std::string AddBackslash(const std::string& Path) {
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + '/';
}

} // namespace platform
