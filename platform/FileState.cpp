#include "platform/FileState.h"

#include <cerrno>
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
    return StateAt(FolderFd, Scratch.c_str());
}

std::string AddBackslash(const std::string& Path) {
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + '/';
}

} // namespace platform
