// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Clipboard.h"

#include "platform/FileUrl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace results {

namespace {

// Turns paths into clipboard content. FileListData encodes each path once as a URL and writes it
// into two formats side by side, while PathListText keeps the paths as plain text. The two Put
// functions hand their content to the application's clipboard, so a QGuiApplication must exist by
// then.
const char* const UriList = "text/uri-list";
const char* const GnomeCopiedFiles = "x-special/gnome-copied-files";

} // namespace

QStringList FileListFormats() {
    return {QString::fromLatin1(UriList), QString::fromLatin1(GnomeCopiedFiles)};
}

QMimeData* FileListData(const std::vector<std::string>& Paths) {
    // URI lists end each line in CR LF; GNOME's list is "copy" and the URLs,
    // one a line, without a final line end.
    QByteArray uriList;
    // The line feed goes before each URL, so none trails: two files give three lines, and an empty
    // list leaves just the word copy.
    QByteArray gnome = QByteArrayLiteral("copy");
    for (const std::string& path : Paths) {
        const QByteArray url = platform::EncodedFileUrl(path);
        uriList += url + "\r\n";
        gnome += '\n' + url;
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(UriList), uriList);
    data->setData(QString::fromLatin1(GnomeCopiedFiles), gnome);
    return data;
}

void PutFilesOnClipboard(const std::vector<std::string>& Files) {
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(FileListData(Files));
}

QString PathListText(const std::vector<std::string>& Paths) {
    QString text;
    for (const std::string& path : Paths) {
        text += QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
        text += QStringLiteral("\r\n");
    }
    return text;
}

void PutTextOnClipboard(const QString& Text) {
    QGuiApplication::clipboard()->setText(Text);
}

} // namespace results
