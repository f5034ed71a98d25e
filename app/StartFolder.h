// SPDX-License-Identifier: GPL-3.0-or-later
// The window's one optional argument: a folder, given as a path or a file URL
// (what a file manager's "open with" passes), that becomes the start folder
// of this run.
#pragma once

#include <QString>
#include <QStringList>

class TForm1;

/// The start folder that the program's arguments (those after its name) ask
/// for, or why they cannot be used.
struct TStartArgument {
    /// The folder as an absolute, clean path; empty when none is asked for or
    /// the argument is bad.
    QString Folder;
    /// The German message for a bad argument; empty otherwise.
    QString Error;
};

/// Reads the arguments: none, or one path or "file:" URL, optionally after
/// "--". A relative path is taken from WorkingFolder. The folder must exist
/// (symbolic links followed).
TStartArgument ParseStartArgument(const QStringList& Arguments, const QString& WorkingFolder);

/// Puts the folder the arguments name into the start-folder field, over what
/// the settings file gave; a bad argument changes nothing and says why in
/// status panel 0. Relative paths are taken from the working folder.
void ApplyStartArguments(TForm1& Form, const QStringList& Arguments);
