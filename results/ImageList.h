// SPDX-License-Identifier: GPL-3.0-or-later
// TImageList: an ordered list of small images addressed by index, as the
// result rows and the popup menu use them.
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

namespace results {

class TImageList {
public:
    int Count() const { return static_cast<int>(Images.size()); }
    /// Appends an image and returns its index (the count before adding).
    int Add(const QIcon& icon);
    int Add(const QImage& image) { return Add(QIcon(QPixmap::fromImage(image))); }
    /// Removes the image at index; later images move down by one.
    void Delete(int index);
    /// The image at index, or a null icon when there is none.
    QIcon Icon(int index) const;

private:
    std::vector<QIcon> Images;
};

} // namespace results
