// File-system services: folder listings and the state of one entry.
// Paths are byte strings as the system gives them; nothing here decodes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// A point in time as seconds and nanoseconds since 1970-01-01 UTC.
struct FileTime {
    std::int64_t Sec = 0;
    std::int32_t Nsec = 0;
    bool operator==(const FileTime&) const = default;
};

/// Kind of an entry as the listing reports it, before any stat.
enum class EntryType : std::uint8_t { Unknown, Directory, Regular, SymLink, Other };

/// The names of one folder, read in one pass. Names are stored back to back in
/// one buffer so that a folder of 200,000 entries costs one allocation.
class DirectoryListing {
public:
    std::size_t size() const { return Offsets.size(); }
    bool empty() const { return Offsets.empty(); }
    std::string_view name(std::size_t i) const;
    EntryType type(std::size_t i) const { return Types[i]; }
    void clear();
    void add(std::string_view name, EntryType type);

private:
    std::string Names;
    std::vector<std::uint32_t> Offsets;
    std::vector<EntryType> Types;
};

/// Reads every entry of the folder, "." and ".." included, in the order the
/// system delivers them, and closes the folder again. Returns false (and an
/// empty listing) when the folder cannot be opened or read.
bool ListDirectory(const std::string& path, DirectoryListing& out);

/// The state of one entry.
struct EntryState {
    bool IsDirectory = false; ///< links followed
    bool IsRegular = false;   ///< links followed
    bool IsSymLink = false;   ///< the entry itself is a link
    std::int64_t Size = 0;
    FileTime LastWrite;
    std::uint32_t Mode = 0; ///< st_mode, links followed where the target exists
};

/// The state of the entry at path; links are followed, and a dangling link
/// reports the link itself. Empty when the entry does not exist.
std::optional<EntryState> GetEntryState(const std::string& path);

/// Whether path names an existing folder, symbolic links followed.
bool IsExistingFolder(const std::string& path);

} // namespace platform
