#include "search/FolderHandle.h"

namespace search {

void TFolderHandle::Use(const std::string& Path) {
    if (FUsed && Path == FPath)
        return;
    FPath = Path;
    FUsed = true;
    FFolder.Open(Path);
}

void TFolderHandle::Use(const std::string& Path, const platform::FolderHandle& Open) {
    if (FUsed && Path == FPath)
        return;
    FPath = Path;
    FUsed = true;
    if (!FFolder.Duplicate(Open))
        FFolder.Open(Path);
}

void TFolderHandle::Close() {
    FFolder.Close();
    FPath.clear();
    FUsed = false;
}

bool IsExistingSubFolder(const platform::FolderHandle& Open, const std::string& Path,
                         std::string_view Name) {
    if (Open.IsOpen())
        return platform::IsExistingFolderAt(Open, Name);
    std::string path = Path;
    path.append(Name);
    return platform::IsExistingFolder(path);
}

} // namespace search
