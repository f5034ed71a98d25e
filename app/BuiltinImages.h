// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own pictures: the result list's row images and the popup
// menu's pictures, drawn in code, and the program's icon, compiled in from the
// PNGs rendered from packaging/dateisuche.svg. None needs an image file or an
// image plugin at run time.
#pragma once

#include <QIcon>
#include <QImage>

#include <array>

namespace images {

constexpr int ListImageCount = 4;
constexpr int MenuImageCount = 12;

/// Row image of the results list, 16x16, drawn once and shared: 0 file,
/// 1 entry that no longer exists, 2 folder, 3 folder that no longer exists.
/// A null image for any other index.
QImage ListImage(int index);

/// Picture of a popup-menu item, 16x16, drawn once and shared, by the index
/// below. A null image for any other index.
QImage MenuImage(int index);

/// Indexes of MenuImage, the same in the window's ImageList2.
inline constexpr int OpenPicture = 0;
inline constexpr int DeletePicture = 1;
inline constexpr int SavePicture = 2;
inline constexpr int CopyFilesPicture = 3;
inline constexpr int SelectAllPicture = 4;
inline constexpr int ClearSelectionPicture = 5;
inline constexpr int PropertiesPicture = 6;
inline constexpr int ShowInFolderPicture = 7;
inline constexpr int SortPicture = 8;
/// Sort by name while the item is checked.
inline constexpr int SortCheckedPicture = 9;
inline constexpr int CopyNamesPicture = 10;
inline constexpr int SearchPicture = 11;

/// The sizes of the icon's PNGs, as installed into the hicolor theme.
constexpr std::array<int, 7> ApplicationIconSizes{16, 24, 32, 48, 64, 128, 256};

/// The window icon, a magnifying glass over a folder: the icon theme's
/// "dateisuche" when it has one, else the built-in PNGs at every size of
/// ApplicationIconSizes.
QIcon ApplicationIcon();

} // namespace images
