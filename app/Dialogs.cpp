// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// Shows Qt's modal dialogs and turns each outcome into a plain value: a path or nullopt for the
// pickers, a bool for the question. Callers reach them through IDialogs::Instance(), which follows
// one file-wide pointer. It starts at the built-in object here, and SetInstance can point it at
// another implementation.
class TQtDialogs final : public IDialogs {
public:
    std::optional<QString> SelectDirectory(QWidget* parent,
                                           const TSelectDirectoryDialog& dialog) override {
        const QString dir =
            QFileDialog::getExistingDirectory(parent, dialog.Title, dialog.InitialDir);
        // Qt reports a cancelled picker as an empty string, so empty becomes nullopt.
        if (dir.isEmpty())
            return std::nullopt;
        return dir;
    }

    std::optional<QString> OpenFile(QWidget* parent, const TFileDialog& dialog) override {
        QFileDialog box(parent, dialog.Title, dialog.InitialDir, dialog.Filter);
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::ExistingFile);
        box.setDefaultSuffix(dialog.DefaultExt);
        if (!dialog.FileName.isEmpty())
            box.selectFile(dialog.FileName);
        if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
            return std::nullopt;
        return box.selectedFiles().constFirst();
    }

    std::optional<QString> SaveFile(QWidget* parent, const TFileDialog& dialog) override {
        QFileDialog box(parent, dialog.Title, dialog.InitialDir, dialog.Filter);
        box.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile lets the user name a file that does not exist yet, which ExistingFile would
        // refuse.
        box.setFileMode(QFileDialog::AnyFile);
        // Added only to a name typed without a suffix: with "txt", "liste" comes back as
        // "liste.txt".
        box.setDefaultSuffix(dialog.DefaultExt);
        if (!dialog.FileName.isEmpty())
            box.selectFile(dialog.FileName);
        if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
            return std::nullopt;
        return box.selectedFiles().constFirst();
    }

    bool ConfirmYesNo(QWidget* parent, const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape counts as No, so dismissing the question never confirms it.
        return box.exec() == QMessageBox::Yes;
    }
};

TQtDialogs qtDialogs;
IDialogs* CurrentDialogs = &qtDialogs;

} // namespace

IDialogs& IDialogs::Instance() {
    return *CurrentDialogs;
}

void IDialogs::SetInstance(IDialogs* dialogs) {
    // Null falls back to the built-in object, so Instance() can dereference without a check.
    CurrentDialogs = dialogs ? dialogs : &qtDialogs;
}
