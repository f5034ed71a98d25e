// SPDX-License-Identifier: GPL-3.0-or-later
// Reading files: opening only regular files, and reads that retry when a
// signal interrupts them. Failures leave errno as the system set it unless
// an error text is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

/// Opens a file for reading, refusing anything but a regular file, so that a
/// FIFO or a device is never read. On failure returns -1 and sets error (when
/// given) to the reason, in German.
int OpenRegularFile(const std::string& path, std::string* error);

/// Closes a descriptor; a negative one is left alone.
void CloseFile(int fd);

/// Sets an open file's read position to its start and gives its size.
bool RewindAndSize(int fd, std::int64_t& size);

/// Reads up to n bytes at the read position; 0 at the end, -1 on an error.
std::ptrdiff_t ReadSome(int fd, char* dst, std::size_t n);

/// Reads up to n bytes at offset, leaving the read position alone; 0 at the
/// end, -1 on an error.
std::ptrdiff_t ReadAt(int fd, char* dst, std::size_t n, std::int64_t offset);

/// Whether the entry name of the folder open as dirFd (or a path, with
/// AT_FDCWD) is a regular file, links followed. error is 0 when the entry
/// could be looked at, errno otherwise.
bool IsRegularFileAt(int dirFd, const std::string& name, int& error);

/// Opens the entry name of the folder open as dirFd for reading without
/// blocking on a FIFO or taking a terminal; -1 on failure.
int OpenForReadingAt(int dirFd, const std::string& name);

/// A file read front to back in chunks.
struct TChunkReader {
    int Fd = -1;
    std::int64_t Size = 0;   ///< as its state gave it; 0 for files that report no size
    std::int64_t Offset = 0; ///< bytes read so far
    int Error = 0;

    /// Reads up to n bytes, fewer only at the end of the file; -1 on an error,
    /// with Error set.
    std::ptrdiff_t Read(char* dst, std::size_t n);
};

} // namespace platform
