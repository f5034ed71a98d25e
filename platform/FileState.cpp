#include "platform/FileState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int GetFileState(const std::string& Path) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0)
        return -1;
    if (S_ISDIR(st.st_mode))
        return 2;
    if (!S_ISREG(st.st_mode))
        return 1;
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::close(fd);
    return 1;
}

std::string AddBackslash(const std::string& Path) {
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + '/';
}

} // namespace platform
