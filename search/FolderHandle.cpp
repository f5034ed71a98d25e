#include "search/FolderHandle.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace search {

TFolderHandle::~TFolderHandle() { Close(); }

void TFolderHandle::Use(const std::string& Path) {
    if (FOpen && Path == FPath)
        return;
    Close();
    FPath = Path;
    FOpen = true;
    int fd;
    do {
        fd = ::open(Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    FFd = fd;
}

void TFolderHandle::Close() {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FOpen = false;
    FPath.clear();
}

std::optional<platform::EntryState> TFolderHandle::StateOf(const std::string& Name) const {
    if (FFd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstatat(FFd, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;

    platform::EntryState state;
    state.IsSymLink = S_ISLNK(st.st_mode);
    if (state.IsSymLink) {
        struct stat target;
        if (::fstatat(FFd, Name.c_str(), &target, 0) == 0)
            st = target;
    }
    state.IsDirectory = S_ISDIR(st.st_mode);
    state.IsRegular = S_ISREG(st.st_mode);
    state.Size = static_cast<std::int64_t>(st.st_size);
    state.LastWrite = {static_cast<std::int64_t>(st.st_mtim.tv_sec),
                       static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
    state.Mode = static_cast<std::uint32_t>(st.st_mode);
    return state;
}

} // namespace search
