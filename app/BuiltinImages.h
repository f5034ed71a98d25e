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

/// Picture of a popup-menu item, 16x16, drawn once and shared: 0 open,
/// 1 delete, 2 save, 3 copy files, 4 select all, 5 clear selection,
/// 6 properties, 7 show in folder, 8 sort by name, 9 sort by name when
/// checked, 10 copy names, 11 search. A null image for any other index.
QImage MenuImage(int index);

/// The sizes of the icon's PNGs, as installed into the hicolor theme.
constexpr std::array<int, 7> ApplicationIconSizes{16, 24, 32, 48, 64, 128, 256};

/// The window icon, a magnifying glass over a folder: the icon theme's
/// "dateisuche" when it has one, else the built-in PNGs at every size of
/// ApplicationIconSizes.
QIcon ApplicationIcon();

} // namespace images
