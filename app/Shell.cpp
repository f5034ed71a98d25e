// SPDX-License-Identifier: GPL-3.0-or-later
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
IShell* CurrentShell = &desktopShell;

} // namespace

IShell& IShell::Instance() {
    return *CurrentShell;
}

void IShell::SetInstance(IShell* shell) {
    CurrentShell = shell ? shell : &desktopShell;
}

void TDesktopShell::Open(QWidget*, const std::string& Path, TFailed Failed) {
    // A program that was started reports its own troubles; that none could
    // be asked is only known here.
    if (!platform::OpenWithAssociatedProgram(Path) && Failed)
        Failed();
}

void TDesktopShell::ShowInFolder(QWidget* Parent, const std::string& Path, TFailed Failed) {
    platform::AskFileManager(
        Parent, platform::ShowItems, {Path}, [Path, Failed = std::move(Failed)] {
            if (!platform::OpenWithAssociatedProgram(FolderPart(Path)) && Failed)
                Failed();
        });
}

void TDesktopShell::ShowProperties(QWidget* Parent, const std::vector<std::string>& Paths) {
    platform::AskFileManager(Parent, platform::ShowItemProperties, Paths,
                             [parent = QPointer<QWidget>(Parent), Paths] {
                                 QDialog* dialog = CreatePropertiesDialog(parent, Paths);
                                 dialog->show();
                             });
}
