// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Properties.h"

#include "platform/FileOwner.h"
#include "platform/FileSystem.h"
#include "platform/Regional.h"
#include "results/RowText.h"
#include "results/Selection.h"

#include <QFile>
#include <QMimeDatabase>
#include <sys/stat.h>

namespace results {

namespace {

// Reads the state of entries from the disk and turns it into labelled texts for display.
// PropertyLines takes one of two ways: a single item is described line by line, while several are
// only counted and their sizes added up. Both look at the disk at the time of the call, so a later
// call can give other lines. The remaining functions format one value each, with numbers and dates
// in the regional format.
QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // The slash is kept only when it is the root: "/etc" lies in "/", while "/d/a.txt" lies in
    // "/d".
    return Text(path.substr(0, slash == 0 ? 1 : slash));
}

QString TypeText(const std::string& path, std::uint32_t mode) {
    // Kept between calls, so that the MIME data need not be loaded for each item.
    static const QMimeDatabase db;
    QMimeType type;
    // Folders, FIFOs, devices and sockets are told by their mode alone. Nothing is opened for
    // them, as reading from a FIFO could wait for a writer.
    if (S_ISDIR(mode))
        type = db.mimeTypeForName(QStringLiteral("inode/directory"));
    else if (S_ISFIFO(mode))
        type = db.mimeTypeForName(QStringLiteral("inode/fifo"));
    else if (S_ISCHR(mode))
        type = db.mimeTypeForName(QStringLiteral("inode/chardevice"));
    else if (S_ISBLK(mode))
        type = db.mimeTypeForName(QStringLiteral("inode/blockdevice"));
    else if (S_ISSOCK(mode))
        type = db.mimeTypeForName(QStringLiteral("inode/socket"));
    else {
        // Only a name that decodes back to the same bytes names the same file
        // for Qt, which then also looks at its content.
        const QString name = QFile::decodeName(QByteArray::fromStdString(path));
        type = QFile::encodeName(name).toStdString() == path
                   ? db.mimeTypeForFile(name)
                   : db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    }
    if (!type.isValid())
        return {};
    return type.comment() + QStringLiteral(" (") + type.name() + QLatin1Char(')');
}

} // namespace

QString SizeDisplay(std::int64_t Size) {
    const QLocale locale = platform::RegionalLocale();
    const QString bytes = locale.toString(static_cast<qlonglong>(Size)) + QStringLiteral(" Bytes");
    if (Size < 1024)
        return bytes;
    static const char* const Units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(Size) / 1024;
    std::size_t unit = 0;
    // 1,234,567 bytes start as 1205.63 KB, and one more division gives 1.18 MB. The second
    // condition ends the loop at the last unit, EB, which is enough for a 64-bit size of at most 8
    // EB.
    while (value >= 1024 && unit + 1 < std::size(Units)) {
        value /= 1024;
        ++unit;
    }
    return locale.toString(value, 'f', 2) + QLatin1Char(' ') + QString::fromLatin1(Units[unit]) +
           QStringLiteral(" (") + bytes + QLatin1Char(')');
}

QString PermissionText(std::uint32_t Mode) {
    QString text(9, QLatin1Char('-'));
    const char letters[] = "rwxrwxrwx";
    // 0400 is the owner's read bit; shifted right by i it passes the nine bits in the order of
    // letters, down to 0001, execute for others.
    for (int i = 0; i < 9; ++i)
        if (Mode & (0400u >> i))
            text[i] = QLatin1Char(letters[i]);
    // A special bit shares the place of an execute bit, so the letter's case tells whether that
    // one is set too: 04755 gives "rwsr-xr-x", 04644 gives "rwSr--r--". This has to run after the
    // loop, which puts the "x" there.
    auto special = [&text, Mode](int at, std::uint32_t bit, char set, char unset) {
        if (Mode & bit)
            text[at] = QLatin1Char(text[at] == QLatin1Char('x') ? set : unset);
    };
    special(2, S_ISUID, 's', 'S');
    special(5, S_ISGID, 's', 'S');
    special(8, S_ISVTX, 't', 'T');
    // The mask drops the file type bits. Three digits are the minimum, padded with zeros, so 0644
    // shows as 644 and 04755 as 4755.
    return text + QStringLiteral(" (") +
           QStringLiteral("%1").arg(Mode & 07777u, 3, 8, QLatin1Char('0')) + QLatin1Char(')');
}

QString PropertiesTitle(const std::vector<std::string>& Paths) {
    if (Paths.size() == 1)
        return QStringLiteral("Eigenschaften von ") + Text(EntryName(Paths.front()));
    return QStringLiteral("Eigenschaften");
}

std::vector<TPropertyLine> PropertyLines(const std::vector<std::string>& Paths) {
    std::vector<TPropertyLine> lines;
    if (Paths.size() == 1) {
        const std::string& path = Paths.front();
        lines.push_back({QStringLiteral("Name"), Text(EntryName(path))});
        lines.push_back({QStringLiteral("Ordner"), FolderOf(path)});
        const std::optional<platform::TEntryState> state = platform::GetEntryState(path);
        // Name and folder come from the path text alone, so they are shown for a missing item too;
        // everything below needs the state.
        if (!state) {
            lines.push_back({QStringLiteral("Zustand"), QString::fromUtf8(Missing)});
            return lines;
        }
        lines.push_back({QStringLiteral("Typ"), TypeText(path, state->Mode)});
        // A folder's own size says nothing of its content, and adding that up
        // could take long on a large tree.
        if (!state->IsDirectory)
            lines.push_back({QStringLiteral("Größe"), SizeDisplay(state->Size)});
        lines.push_back(
            {QStringLiteral("Geändert"), Text(TDateFormat::Regional().Format(state->LastWrite))});
        lines.push_back({QStringLiteral("Rechte"), PermissionText(state->Mode)});
        // Without an answer both lines are left out, and the others still stand.
        if (const auto owner = platform::GetEntryOwner(path)) {
            lines.push_back({QStringLiteral("Besitzer"), Text(owner->User)});
            lines.push_back({QStringLiteral("Gruppe"), Text(owner->Group)});
        }
        return lines;
    }

    // An empty list comes here as well and gives zero items and "0 Bytes". A path listed twice is
    // counted twice.
    std::int64_t folders = 0, missing = 0, bytes = 0;
    for (const std::string& path : Paths) {
        const std::optional<platform::TEntryState> state = platform::GetEntryState(path);
        if (!state)
            ++missing;
        else if (state->IsDirectory)
            ++folders;
        else
            bytes += state->Size;
    }
    const QLocale locale = platform::RegionalLocale();
    lines.push_back(
        {QStringLiteral("Elemente"), locale.toString(static_cast<qlonglong>(Paths.size()))});
    lines.push_back({QStringLiteral("davon Ordner"), locale.toString(folders)});
    if (missing > 0)
        lines.push_back(
            {QStringLiteral("davon ") + QString::fromUtf8(Missing), locale.toString(missing)});
    lines.push_back({QStringLiteral("Größe der Dateien"), SizeDisplay(bytes)});
    return lines;
}

} // namespace results
