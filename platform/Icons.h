// SPDX-License-Identifier: GPL-3.0-or-later
// Row icons: the small icon of a file type and the picture a file carries
// itself, behind one small interface so that tests can count and fake them.
#pragma once

#include <QImage>
#include <string>

namespace platform {

/// Edge length of a row icon in pixels.
inline constexpr int SmallIconSize = 16;

class TIconSource {
public:
    virtual ~TIconSource() = default;

    /// The small icon of files with the extension Ext (".txt", dot included);
    /// no file needs to exist. A null image when there is none.
    virtual QImage SmallFileIcon(const std::string& Ext) = 0;

    /// The icon the file at Path carries itself. IconNumber picks one of
    /// several where a file holds more (in and out). A null image when the
    /// file has none of its own.
    virtual QImage AssociatedIcon(const std::string& Path, int& IconNumber) = 0;

    /// The source in use; the system's unless a test has set another.
    static TIconSource& Instance();
    /// Replaces the source in use (nullptr restores the system's). The caller
    /// keeps ownership.
    static void SetInstance(TIconSource* source);
};

/// Makes the desktop's type icons reachable where no desktop names an icon
/// theme (offscreen, a bare X server): adds the system's icon folders to the
/// search path and picks an installed theme. Safe to call more than once.
void SetUpIconTheme();

/// The picture of an icon or cursor file (.ico, .cur, .ani), scaled to
/// 16x16; the image nearest that size is taken from a file that holds
/// several. A null image when the file is no regular file or cannot be read.
QImage ReadIconFile(const std::string& Path);

/// An image brought to 16x16 premultiplied ARGB, keeping its aspect ratio.
QImage ToSmallIcon(const QImage& Image);

} // namespace platform
