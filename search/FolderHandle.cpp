// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/FolderHandle.h"

namespace search {

// Holds one folder open by path; a failed open also counts as held until Close or another path.
void TFolderHandle::Use(const std::string& Path) {
    if (FUsed && Path == FPath)
        return;
    FPath = Path;
    FUsed = true;
    FFolder.Open(Path);
}

void TFolderHandle::Close() {
    FFolder.Close();
    FPath.clear();
    FUsed = false;
}

} // namespace search
