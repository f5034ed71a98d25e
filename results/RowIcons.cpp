// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/RowIcons.h"

#include "platform/Icons.h"
#include "results/ImageList.h"
#include "results/Selection.h"

#include <algorithm>

namespace results {

// Finds the image index for a row from its path, adding images to the list as new ones are needed.
// RowIconIndex cuts out and lower-cases the extension, asks the icon source about files that may
// carry their own picture, and sends the rest through the cache. The cache stores positions in the
// image list as text, so ResetIcons has to empty both together.
std::string LowerAscii(std::string_view Text) {
    std::string out(Text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view FileExtension(std::string_view Path) {
    const std::string_view name = EntryName(Path);
    const std::size_t dot = name.rfind('.');
    // A leading dot marks no extension, so ".profile" yields nothing, while "a.tar.gz" yields
    // ".gz".
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot);
}

bool IsOwnIconExtension(std::string_view LowerExt) {
    return std::find(OwnIconExtensions.begin(), OwnIconExtensions.end(), LowerExt) !=
           OwnIconExtensions.end();
}

int CachedIconIndex(const TIconCache& Cache, std::string_view Ext) {
    const auto value = Cache.Value(std::string_view(LowerAscii(Ext)));
    if (!value)
        return -1;
    bool ok = false;
    const int index = value->toInt(&ok);
    return ok ? index : -1;
}

QImage GetSmallFileIcon(platform::TIconSource& Source, std::string_view Ext) {
    return Source.SmallFileIcon(std::string(Ext));
}

int RowIconIndex(std::string_view Caption, TImageList& Images, TIconCache& Cache,
                 platform::TIconSource& Source) {
    const std::string ext = LowerAscii(FileExtension(Caption));
    if (ext.empty() || ext == ".")
        return FileImage;

    if (IsOwnIconExtension(ext)) {
        const std::string path(Caption);
        int number = (ext == ".cur" || ext == ".ani") ? 1 : 0;
        QImage own = Source.AssociatedIcon(path, number);
        if (own.isNull()) {
            number = 1;
            own = Source.AssociatedIcon(path, number);
        }
        if (!own.isNull())
            return Images.Count() < MaxImageCount ? Images.Add(own) : FileImage;
        // Without an own picture the file is treated like any other type.
    }

    // The lookup comes before the test for a full list, so a known type keeps its image even when
    // no more can be added.
    const int cached = CachedIconIndex(Cache, ext);
    if (cached >= 0)
        return cached;
    const QImage icon = GetSmallFileIcon(Source, ext);
    // This failure is not recorded, so the next row of the type asks the source again.
    if (icon.isNull() || Images.Count() >= MaxImageCount)
        return FileImage;
    const int index = Images.Add(icon);
    Cache.Append(QString::fromUtf8(ext.data(), static_cast<qsizetype>(ext.size())) + u'=' +
                 QString::number(index));
    return index;
}

void ResetIcons(TImageList& Images, TIconCache& Cache) {
    // Going from the end down keeps the indexes still to be visited unchanged by each deletion.
    for (int i = Images.Count() - 1; i >= FixedImageCount; --i)
        Images.Delete(i);
    Cache.Clear();
}

} // namespace results
