// SPDX-License-Identifier: GPL-3.0-or-later
// Files replaced whole: the new content goes to a temporary file beside the
// target, which is renamed over it once complete, so a failed write never
// leaves a half-written file where a good one was. The temporary file has no
// name until it is complete (O_TMPFILE), so a write that is killed leaves
// nothing behind; where the file system cannot make such a file, it is a
// named one. A target reached through symbolic links is replaced where it
// lies, and the links stay.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

/// The file a write to path lands on: path with its chain of symbolic links
/// followed (a dangling link gives the path it points to). On failure (a
/// loop, a chain too long, an unreadable link) returns false and sets err.
bool ResolveWriteTarget(const std::string& path, std::string& target, int& err);

/// Writes bytes to path through TAtomicFile. On failure the target is
/// untouched and error holds the system's reason.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

/// Replaces a file in steps, for content too large to build in memory first:
/// Open, Write as often as needed, Commit. Until Commit succeeds the target is
/// untouched; a file dropped or failed leaves no temporary file behind. The
/// target keeps its permissions and, where the process may set them, its
/// owner and group; a new file gets the usual permissions.
class TAtomicFile {
public:
    TAtomicFile() = default;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    ~TAtomicFile() { Abandon(); }

    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return Fd >= 0; }
    /// Whether the temporary file has no name yet, rather than being a named
    /// file beside the target.
    bool Unnamed() const { return Fd >= 0 && Temp.empty(); }
    /// False once a write failed; the reason waits for Commit.
    bool Write(std::string_view bytes);
    bool Commit(std::string* error);

    /// For tests: makes Open use a named temporary file, as it does where
    /// the file system has no unnamed ones.
    static void UseNamedTempFiles(bool named);

private:
    void Abandon();
    /// Gives the complete unnamed file a name beside the target; false with
    /// errno set.
    bool LinkTemp();
    int Fd = -1;
    int Failed = 0;
    mode_t Mode = 0;
    /// The former file's owner and group, when there was one.
    bool KeepOwner = false;
    uid_t Owner = 0;
    gid_t Group = 0;
    std::string Target;
    /// The temporary file's name; empty while it has none.
    std::string Temp;
};

} // namespace platform
