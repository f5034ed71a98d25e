// SPDX-License-Identifier: GPL-3.0-or-later
// File reading with open, read and pread.
#include "platform/FileReader.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Opens files and reads them through descriptors. OpenRegularFile checks the type after opening,
// so the file checked is the file read, and O_NONBLOCK keeps the open from waiting on a FIFO.
// Reads interrupted by a signal are repeated; ReadSome and ReadAt may return a short count, while
// TChunkReader::Read loops to fill its buffer.
int OpenRegularFile(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = ErrorText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = S_ISDIR(st.st_mode) ? ErrorText(EISDIR) : "Keine reguläre Datei";
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseFile(int fd) {
    if (fd >= 0)
        ::close(fd);
}

bool RewindAndSize(int fd, std::int64_t& size) {
    struct stat st {};
    // The seek fails on a descriptor without a position, such as a pipe; size is then left unset.
    if (::lseek(fd, 0, SEEK_SET) < 0 || ::fstat(fd, &st) != 0)
        return false;
    size = static_cast<std::int64_t>(st.st_size);
    return true;
}

std::ptrdiff_t ReadSome(int fd, char* dst, std::size_t n) {
    ssize_t got = 0;
    do
        got = ::read(fd, dst, n);
    while (got < 0 && errno == EINTR);
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t ReadAt(int fd, char* dst, std::size_t n, std::int64_t offset) {
    ssize_t got = 0;
    do
        got = ::pread(fd, dst, n, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return static_cast<std::ptrdiff_t>(got);
}

bool IsRegularFileAt(int dirFd, const std::string& name, int& error) {
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, 0) != 0) {
        error = errno;
        return false;
    }
    // False with error 0 means the entry exists but is something else, such as a folder.
    error = 0;
    return S_ISREG(st.st_mode);
}

int OpenForReadingAt(int dirFd, const std::string& name) {
    int fd;
    do {
        fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// With Size 100 and n 4096, a first read of 100 bytes brings Offset to 100 and the loop ends
// without a second read. Offset carries over between calls, so Fd must start at the position
// Offset states.
std::ptrdiff_t TChunkReader::Read(char* dst, std::size_t n) {
    std::size_t total = 0;
    while (total < n) {
        const ssize_t k = ::read(Fd, dst + total, n - total);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read earlier in this call are not reported, though Offset has counted them.
            Error = errno;
            return -1;
        }
        if (k == 0)
            break;
        total += static_cast<std::size_t>(k);
        Offset += k;
        // A short read that reaches the size the state reported is the end;
        // that spares a read per small file. Files without a size (procfs)
        // are read until read() itself says so.
        if (total < n && Size > 0 && Offset >= Size)
            break;
    }
    return static_cast<std::ptrdiff_t>(total);
}

} // namespace platform
