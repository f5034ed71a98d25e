// SPDX-License-Identifier: GPL-3.0-or-later
// Owner and group of a file system entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct TEntryOwner {
    std::uint32_t Uid = 0;
    std::uint32_t Gid = 0;
    std::string User;  ///< the account's name, or the number when it has none
    std::string Group; ///< the group's name, or the number when it has none
};

/// Owner and group of the entry at path, links followed; empty when the entry
/// does not exist.
std::optional<TEntryOwner> GetEntryOwner(const std::string& Path);

} // namespace platform
