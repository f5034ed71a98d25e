// SPDX-License-Identifier: GPL-3.0-or-later
// Files and paths for the clipboard and for dragging rows out of the list.
// A file list carries the files' URLs as text/uri-list and as GNOME's
// x-special/gnome-copied-files, so that file managers paste or drop copies.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QMimeData;

namespace results {

/// The formats of a file list.
QStringList FileListFormats();

/// A file list of the paths, in the order given (folders are files here
/// too). The caller owns it.
QMimeData* FileListData(const std::vector<std::string>& Paths);

/// Places a file list of the paths on the clipboard, replacing what it held.
void PutFilesOnClipboard(const std::vector<std::string>& Files);

/// The paths as text, each followed by CR LF, the last one too.
QString PathListText(const std::vector<std::string>& Paths);

/// Places plain text on the clipboard, replacing what it held.
void PutTextOnClipboard(const QString& Text);

} // namespace results
