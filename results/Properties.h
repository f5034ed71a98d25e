// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the program's own properties dialog, which stands in where no
// file manager shows the desktop's: for one item its name, folder, type, size,
// last change, permissions, owner and group; for several their count, how many
// are folders and the size of their files. Missing items are marked as
// missing, never an error.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace results {

struct TPropertyLine {
    QString Label;
    QString Value;
    bool operator==(const TPropertyLine&) const = default;
};

/// The lines of the dialog for the given items, as they are on the disk now.
std::vector<TPropertyLine> PropertyLines(const std::vector<std::string>& Paths);

/// The dialog's title.
QString PropertiesTitle(const std::vector<std::string>& Paths);

/// A size as the dialog shows it: bytes below 1 KB, else the value in the
/// largest fitting unit of 1024 with two decimals and the exact bytes after
/// it, in the regional number format: "1,18 MB (1.234.567 Bytes)".
QString SizeDisplay(std::int64_t Size);

/// Permission bits as "rwxr-xr-x" (with s, S, t, T for the special bits)
/// followed by their octal value in parentheses.
QString PermissionText(std::uint32_t Mode);

/// The text that stands for an item that is not there.
inline const char* const Missing = "nicht vorhanden";

} // namespace results
