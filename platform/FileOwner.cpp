// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileOwner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Looks up who owns an entry: GetEntryOwner takes the numeric ids from stat, and UserName and
// GroupName turn them into names through the reentrant lookups, with a buffer sized by sysconf or
// 16384 bytes when it gives no size. A failed lookup yields the number as text.
std::size_t BufferSize(int name) {
    const long size = ::sysconf(name);
    return size > 0 ? static_cast<std::size_t>(size) : 16384;
}

std::string UserName(uid_t uid) {
    std::vector<char> buffer(BufferSize(_SC_GETPW_R_SIZE_MAX));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(BufferSize(_SC_GETGR_R_SIZE_MAX));
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

} // namespace

std::optional<TEntryOwner> GetEntryOwner(const std::string& Path) {
    struct stat st {};
    // A link whose target is gone fails stat; lstat then gives the owner of the link itself.
    if (::stat(Path.c_str(), &st) != 0 && ::lstat(Path.c_str(), &st) != 0)
        return std::nullopt;
    return TEntryOwner{st.st_uid, st.st_gid, UserName(st.st_uid), GroupName(st.st_gid)};
}

} // namespace platform
