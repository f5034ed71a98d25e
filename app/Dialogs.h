// SPDX-License-Identifier: GPL-3.0-or-later
// The modal dialogs of the window, behind one small interface so that tests
// replace them and never block on a dialog.
#pragma once

#include <QString>
#include <optional>

class QWidget;

/// What a file dialog component keeps between two showings.
struct TFileDialog {
    QString Title;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
    QString Filter;
};

/// The folder picker component.
struct TSelectDirectoryDialog {
    QString Title;
    QString InitialDir;
    QString FileName; ///< the folder chosen last
};

class IDialogs {
public:
    virtual ~IDialogs() = default;
    /// Shows the folder picker; the chosen folder, or nothing when cancelled.
    virtual std::optional<QString> SelectDirectory(QWidget* parent,
                                                   const TSelectDirectoryDialog& dialog) = 0;
    virtual std::optional<QString> OpenFile(QWidget* parent, const TFileDialog& dialog) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, const TFileDialog& dialog) = 0;
    /// A question with Yes and No, Yes the default, warning icon; true for Yes.
    virtual bool ConfirmYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;

    /// The dialogs in use: Qt's unless a test has set others.
    static IDialogs& Instance();
    /// Replaces the dialogs in use (nullptr restores Qt's). The caller keeps
    /// ownership.
    static void SetInstance(IDialogs* dialogs);
};
