// SPDX-License-Identifier: GPL-3.0-or-later
// File-system services: folder listings and the state of one entry.
// Paths are byte strings as the system gives them; nothing here decodes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Closes a descriptor when it leaves scope.
class TFdCloser {
public:
    explicit TFdCloser(int fd) : Fd(fd) {}
    ~TFdCloser();
    TFdCloser(const TFdCloser&) = delete;
    TFdCloser& operator=(const TFdCloser&) = delete;

private:
    int Fd;
};

/// A point in time as seconds and nanoseconds since 1970-01-01 UTC.
struct TFileTime {
    std::int64_t Sec = 0;
    std::int32_t Nsec = 0;
    bool operator==(const TFileTime&) const = default;
};

/// Kind of an entry as the listing reports it, before any stat.
enum class TEntryType : std::uint8_t { Unknown, Directory, Regular, SymLink, Other };

/// The names of one folder, read in one pass. Names are stored back to back in
/// one buffer so that a folder of 200,000 entries costs one allocation.
class TDirectoryListing {
public:
    std::size_t Count() const { return Offsets.size(); }
    bool Empty() const { return Offsets.empty(); }
    std::string_view Name(std::size_t i) const;
    TEntryType Type(std::size_t i) const { return Types[i]; }
    void Clear();
    void Add(std::string_view name, TEntryType type);

private:
    std::string Names;
    std::vector<std::uint32_t> Offsets;
    std::vector<TEntryType> Types;
};

/// An open folder. Parking it closes the descriptor but keeps the folder's
/// identity, so that it can be opened again and recognised.
class TFolderHandle {
public:
    TFolderHandle() = default;
    ~TFolderHandle() { Close(); }
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    /// Opens the folder at path, links followed.
    bool Open(const std::string& path);
    /// Opens the sub-folder name of parent; a symbolic link is never followed.
    /// On failure, error (when given) receives errno.
    bool OpenAt(const TFolderHandle& parent, std::string_view name, int* error = nullptr);
    /// Takes over the folder other has open, leaving other closed.
    void Take(TFolderHandle& other);
    /// Opens a second descriptor of the folder open as fd, for another
    /// thread to reach its entries; false when the process has none left.
    bool Duplicate(int fd);
    /// Closes the folder and remembers which folder it was, for Reopen.
    void Park();
    /// Opens again the folder this handle had open before Park, through
    /// child's ".."; true only when it is the same folder. True at once while
    /// the folder is still open.
    bool ReopenParentOf(const TFolderHandle& child);
    /// Opens again the folder this handle had open before Park as the
    /// sub-folder name of parent, never through a symbolic link; true only
    /// when it is the same folder. True at once while the folder is open.
    bool ReopenAt(const TFolderHandle& parent, std::string_view name);
    void Close();

private:
    bool Adopt(int fd);
    int FFd = -1;
    std::uint64_t Dev = 0;
    std::uint64_t Ino = 0;
    bool Known = false;
};

/// Reads every entry of an open folder, "." and ".." included, in the order
/// the system delivers them. Returns false when nothing can be read.
bool ListDirectory(const TFolderHandle& folder, TDirectoryListing& out);

/// Reads every entry of the folder, "." and ".." included, in the order the
/// system delivers them, and closes the folder again. Returns false (and an
/// empty listing) when the folder cannot be opened or read.
bool ListDirectory(const std::string& path, TDirectoryListing& out);

/// The state of one entry.
struct TEntryState {
    bool IsDirectory = false; ///< links followed
    bool IsRegular = false;   ///< links followed
    bool IsSymLink = false;   ///< the entry itself is a link
    std::int64_t Size = 0;
    TFileTime LastWrite;
    std::uint32_t Mode = 0; ///< st_mode, links followed where the target exists
};

/// The state of the entry at path; links are followed, and a dangling link
/// reports the link itself. Empty when the entry does not exist.
std::optional<TEntryState> GetEntryState(const std::string& path);

/// The state of the entry name in an open folder, as GetEntryState says.
std::optional<TEntryState> GetEntryStateAt(const TFolderHandle& folder, std::string_view name);

/// The state of the entry name of the folder open as dirFd, as GetEntryState
/// says.
std::optional<TEntryState> GetEntryStateAt(int dirFd, const std::string& name);

/// The state of an open file, as GetEntryState says of the file itself;
/// false (errno set) when it cannot be read.
bool GetOpenFileState(int fd, TEntryState& state);

/// Whether the state is that of a link whose target does not exist.
bool IsDanglingLink(const TEntryState& state);

/// Writes bytes to fd, again after a write a signal interrupted, until all
/// are written or one fails. Done receives the bytes written; the result is
/// 0, or the system's error of the failed write.
int WriteFully(int fd, std::string_view bytes, std::size_t& Done);

/// The system's reason for an error number, in the language of the user's
/// locale (the program sets it from the environment at start).
std::string ErrorText(int err);

/// Whether path names an existing folder, symbolic links followed.
bool IsExistingFolder(const std::string& path);

/// Whether name in the folder open as dirFd is an existing folder, symbolic
/// links followed.
bool IsExistingFolderAt(int dirFd, const std::string& name);

/// The folder path as an absolute path of plain names: a relative path is
/// taken from the working folder, and empty and "." components are dropped.
/// A ".." makes it the real path of the folder, since only the system knows
/// what ".." after a symbolic link means; the path stays as given when that
/// fails. So every path a walk builds below it names its entry plainly.
std::string PlainFolderPath(const std::string& path);

} // namespace platform
