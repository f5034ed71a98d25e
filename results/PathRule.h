// SPDX-License-Identifier: GPL-3.0-or-later
// Which row paths the commands on a row's file may act on. A row's path comes
// from a search or from a saved-search file that anyone may have written;
// "/d/sub/.." names the folder above, so only plain absolute paths are acted
// on, and every other row is refused and named to the user.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace results {

/// Whether Path starts with "/" and each of its components is a name: none
/// empty (as in "//" or a trailing "/"), none "." or "..", none holding a
/// NUL byte, which would cut the path short at the system call.
bool IsPlainAbsolutePath(std::string_view Path);

/// Paths split by the rule, each part in the order given.
struct TCheckedPaths {
    std::vector<std::string> Usable;
    std::vector<std::string> Refused;
};
TCheckedPaths CheckPaths(std::vector<std::string> Paths);

/// The status text for refused paths: the first one named, the others
/// counted; empty when there are none.
QString RefusedPathsText(const std::vector<std::string>& Refused);

} // namespace results
