// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ImageList.h"

namespace results {

// Keeps icons in a vector whose positions serve as their indexes; an index out of range deletes
// nothing and yields a null icon.
int TImageList::Add(const QIcon& icon) {
    Images.push_back(icon);
    return Count() - 1;
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    Images.erase(Images.begin() + index);
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return Images[static_cast<std::size_t>(index)];
}

} // namespace results
