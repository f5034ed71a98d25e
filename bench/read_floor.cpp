// SPDX-License-Identifier: GPL-3.0-or-later
// The least a content search that reads its files must spend: starts, reads
// every regular file named (or found directly in a folder named) to its end
// into one page-aligned buffer, and searches nothing. Its time beside grep's
// shows how much of a search is the kernel's copying alone.
//
//   read_floor [--buffer-kib N] PATH...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::size_t BufferSize = 256 * 1024;
char* Buffer = nullptr;

void ReadFile(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        while (::read(fd, Buffer, BufferSize) > 0) {
        }
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--buffer-kib") == 0) {
        BufferSize = static_cast<std::size_t>(std::atoi(argv[2])) * 1024;
        first = 3;
    }
    if (BufferSize == 0 ||
        ::posix_memalign(reinterpret_cast<void**>(&Buffer), 4096, BufferSize) != 0)
        return 2;
    for (int i = first; i < argc; ++i) {
        DIR* dir = ::opendir(argv[i]);
        if (!dir) {
            ReadFile(AT_FDCWD, argv[i]);
            continue;
        }
        while (const dirent* d = ::readdir(dir)) {
            if (d->d_name[0] != '.')
                ReadFile(::dirfd(dir), d->d_name);
        }
        ::closedir(dir);
    }
    return 0;
}
