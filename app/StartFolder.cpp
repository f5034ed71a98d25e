// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartFolder.h"

#include "app/Unit1.h"
#include "platform/FileSystem.h"
#include "widgets/StatusBar.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QUrl>

namespace {

TStartArgument Bad(const QString& error) {
    return {QString(), error};
}

/// Whether the text starts like a URL of some scheme ("http://", "smb://").
bool LooksLikeUrl(const QString& text) {
    // The "://" is required, so a relative name that merely holds a colon, such as "a:b", is still
    // read as a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

/// The local path of a "file:" URL; empty when it names no local file.
QString LocalPathOf(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return {};
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    if (!url.host().isEmpty())
        return {};
    return url.toLocalFile();
}

} // namespace

TStartArgument ParseStartArgument(const QStringList& Arguments, const QString& WorkingFolder) {
    QStringList args = Arguments;
    // After "--" a leading "-" no longer marks an option, so "-- -x" asks for the folder "-x". A
    // lone "--" counts as no argument at all.
    const bool optionsEnded = !args.isEmpty() && args.constFirst() == QLatin1String("--");
    if (optionsEnded)
        args.removeFirst();
    if (args.isEmpty())
        return {};
    if (args.size() > 1)
        return Bad(QStringLiteral("Zu viele Argumente: nur ein Startordner kann angegeben werden"));

    const QString& arg = args.constFirst();
    if (arg.isEmpty())
        return Bad(QStringLiteral("Leeres Argument: kein Startordner angegeben"));
    if (!optionsEnded && arg.startsWith(QLatin1Char('-')))
        return Bad(QStringLiteral("Unbekannte Option: ") + arg);

    QString path = arg;
    if (arg.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        path = LocalPathOf(arg);
        if (path.isEmpty())
            return Bad(QStringLiteral("Kein lokaler Ordner: ") + arg);
    } else if (LooksLikeUrl(arg)) {
        return Bad(QStringLiteral("Kein lokaler Ordner: ") + arg);
    }
    // An absolute path ignores WorkingFolder. The cleaning works on the text alone: "../b" taken
    // from "/home/a" becomes "/home/b".
    path = QDir::cleanPath(QDir(WorkingFolder).absoluteFilePath(path));

    const std::string bytes = QFile::encodeName(path).toStdString();
    if (platform::IsExistingFolder(bytes))
        return {path, QString()};
    // Reached only when the path is no folder; this tells an entry of another kind from a path
    // where nothing is found.
    if (platform::GetEntryState(bytes))
        return Bad(QStringLiteral("Startordner ist kein Ordner: ") + path);
    return Bad(QStringLiteral("Startordner nicht gefunden: ") + path);
}

void ApplyStartArguments(TForm1& Form, const QStringList& Arguments) {
    const TStartArgument start = ParseStartArgument(Arguments, QDir::currentPath());
    if (!start.Error.isEmpty()) {
        Form.StatusBar1->SetPanelText(0, start.Error);
        return;
    }
    // Setting the text runs Edit1Change, so the start button follows the new folder. With no
    // argument both members are empty and the field keeps its text.
    if (!start.Folder.isEmpty())
        Form.Edit1->setText(start.Folder);
}
