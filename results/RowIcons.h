// SPDX-License-Identifier: GPL-3.0-or-later
// Row images: which image of ImageList1 a row shows, the per-extension
// IconCache that lets all files of one type share one image, and its reset.
#pragma once

#include "results/IconCache.h"

#include <QImage>
#include <array>
#include <string>
#include <string_view>

namespace platform {
class TIconSource;
}

namespace results {

class TImageList;

/// Built-in images at the start of ImageList1; run-time icons follow.
inline constexpr int FixedImageCount = 4;
/// ImageList1 never holds more images than this.
inline constexpr int MaxImageCount = 32766;
/// Built-in images: the default file image, an entry that no longer exists
/// (or cannot be read), a folder, and a folder crossed out.
inline constexpr int FileImage = 0;
inline constexpr int MissingImage = 1;
inline constexpr int FolderImage = 2;
inline constexpr int MissingFolderImage = 3;

/// Extensions (lower-case) whose files each carry an icon of their own; they
/// are neither shared nor cached.
inline constexpr std::array<std::string_view, 13> OwnIconExtensions = {
    ".exe", ".ocx", ".src", ".scr", ".msc",     ".cpl", ".com",
    ".cur", ".ani", ".lnk", ".url", ".website", ".ico"};

/// Text with the letters A to Z lower-cased and every other byte kept.
std::string LowerAscii(std::string_view Text);

/// The extension of the name in Path: the name is what follows the last "/"
/// (":" and "\" belong to names); its extension runs from its last "." to the
/// end, dot included.
/// Empty when the name has no dot or its only dot is its first character.
std::string_view FileExtension(std::string_view Path);

bool IsOwnIconExtension(std::string_view LowerExt);

/// The image index IconCache holds for Ext (looked up lower-cased); -1 when
/// it has no line for Ext or the line's value is no integer.
int CachedIconIndex(const TIconCache& Cache, std::string_view Ext);

/// The small icon of a file type (Ext, such as ".txt") from Source; null when
/// it has none.
QImage GetSmallFileIcon(platform::TIconSource& Source, std::string_view Ext);

/// The image a row with this caption shows: 0 without an extension; an
/// own-icon file's own picture as a new image; else the image IconCache names
/// for the extension, or a new one made from the type's icon and recorded in
/// IconCache. Image 0 whenever no icon is found or Images is full.
int RowIconIndex(std::string_view Caption, TImageList& Images, TIconCache& Cache,
                 platform::TIconSource& Source);

/// Deletes every run-time image (from the last down to FixedImageCount) and
/// empties the cache.
void ResetIcons(TImageList& Images, TIconCache& Cache);

} // namespace results
