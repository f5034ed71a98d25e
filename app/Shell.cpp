#include "app/Shell.h"

#include "app/PropertiesDialog.h"
#include "platform/Shell.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace {

/// The folder that holds the item: its path up to the last "/".
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

TDesktopShell desktopShell;
IShell* current = &desktopShell;

} // namespace

IShell& IShell::instance() {
    return *current;
}

void IShell::setInstance(IShell* shell) {
    current = shell ? shell : &desktopShell;
}

void TDesktopShell::Open(QWidget*, const std::string& Path) {
    // Whatever cannot be opened is the desktop's to report.
    platform::OpenWithAssociatedProgram(Path);
}

void TDesktopShell::ShowInFolder(QWidget* Parent, const std::string& Path) {
    platform::AskFileManager(Parent, platform::ShowItems, {Path},
                             [Path] { platform::OpenWithAssociatedProgram(FolderPart(Path)); });
}

void TDesktopShell::ShowProperties(QWidget* Parent, const std::vector<std::string>& Paths) {
    platform::AskFileManager(Parent, platform::ShowItemProperties, Paths,
                             [parent = QPointer<QWidget>(Parent), Paths] {
                                 QDialog* dialog = CreatePropertiesDialog(parent, Paths);
                                 dialog->show();
                             });
}
