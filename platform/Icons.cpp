// SPDX-License-Identifier: GPL-3.0-or-later
// Type icons come from the desktop's icon theme through the MIME type of a
// name with that extension; own pictures only from icon and cursor files.
#include "platform/Icons.h"

#include "platform/FileSystem.h"

#include <QAbstractFileIconProvider>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

#include <cstring>

namespace platform {
namespace {

// An icon file larger than this is not an icon worth reading.
constexpr std::int64_t MaxIconFileSize = 16 * 1024 * 1024;

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ExtensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return LowerAscii(path.substr(dot));
}

/// Of all images in the reader, the one nearest 16x16 (the smallest not
/// below it, else the largest).
QImage BestImage(QImageReader& reader) {
    QImage best;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        const int edge = std::max(image.width(), image.height());
        const int bestEdge = best.isNull() ? 0 : std::max(best.width(), best.height());
        const bool better =
            best.isNull() ||
            (edge >= SmallIconSize && (bestEdge < SmallIconSize || edge < bestEdge)) ||
            (edge < SmallIconSize && bestEdge < SmallIconSize && edge > bestEdge);
        if (better)
            best = image;
    }
    return best;
}

QImage ReadIconBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return BestImage(reader);
}

std::uint32_t Le32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

/// The first frame of an animated cursor: a RIFF "ACON" file whose "fram"
/// list holds one "icon" chunk (an ICO or CUR file) per frame.
QByteArray FirstAniFrame(const QByteArray& data) {
    if (data.size() < 12 || std::memcmp(data.constData(), "RIFF", 4) != 0 ||
        std::memcmp(data.constData() + 8, "ACON", 4) != 0)
        return {};
    const qsizetype end = data.size();
    // Walks the chunks of [pos, limit); descends into "LIST" chunks.
    auto find = [&](auto&& self, qsizetype pos, qsizetype limit) -> QByteArray {
        while (pos + 8 <= limit) {
            const char* head = data.constData() + pos;
            const qsizetype size = static_cast<qsizetype>(Le32(head + 4));
            const qsizetype body = pos + 8;
            if (size > limit - body)
                return {};
            if (std::memcmp(head, "icon", 4) == 0)
                return data.mid(body, size);
            if (std::memcmp(head, "LIST", 4) == 0 && size >= 4) {
                QByteArray found = self(self, body + 4, body + size);
                if (!found.isEmpty())
                    return found;
            }
            pos = body + size + (size & 1);
        }
        return {};
    };
    return find(find, 12, end);
}

class TSystemIconSource final : public TIconSource {
public:
    QImage SmallFileIcon(const std::string& Ext) override {
        const QMimeType mime = Mimes.mimeTypeForFile(QStringLiteral("x") + QString::fromUtf8(Ext),
                                                     QMimeDatabase::MatchExtension);
        QIcon icon;
        for (const QString& name : {mime.iconName(), mime.genericIconName()}) {
            if (name.isEmpty())
                continue;
            icon = QIcon::fromTheme(name);
            if (!icon.isNull())
                break;
        }
        if (icon.isNull())
            icon = QAbstractFileIconProvider().icon(QAbstractFileIconProvider::File);
        if (icon.isNull())
            return {};
        return ToSmallIcon(icon.pixmap(QSize(SmallIconSize, SmallIconSize), 1.0).toImage());
    }

    QImage AssociatedIcon(const std::string& Path, int&) override {
        // Only icon and cursor files carry a picture of their own here;
        // programs and links have none, so their rows share their type's icon.
        const std::string ext = ExtensionOf(Path);
        if (ext != ".ico" && ext != ".cur" && ext != ".ani")
            return {};
        return ReadIconFile(Path);
    }

private:
    QMimeDatabase Mimes;
};

TIconSource* current = nullptr;

} // namespace

TIconSource& TIconSource::Instance() {
    static TSystemIconSource system;
    return current ? *current : system;
}

void TIconSource::SetInstance(TIconSource* source) {
    current = source;
}

void SetUpIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    auto add = [&paths](const QString& path) {
        if (!path.isEmpty() && !paths.contains(path) && QFileInfo(path).isDir())
            paths << path;
    };
    add(QDir::homePath() + QStringLiteral("/.local/share/icons"));
    add(QDir::homePath() + QStringLiteral("/.icons"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts))
        add(dir + QStringLiteral("/icons"));
    add(QStringLiteral("/usr/share/icons"));
    QIcon::setThemeSearchPaths(paths);

    auto installed = [&paths](const QString& theme) {
        for (const QString& path : paths)
            if (QFileInfo::exists(path + u'/' + theme + QStringLiteral("/index.theme")))
                return true;
        return false;
    };
    // A desktop's own theme stays; hicolor alone has hardly any type icons.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QStringLiteral("hicolor") || !installed(theme)) {
        for (const char* name : {"Adwaita", "breeze", "hicolor"}) {
            if (installed(QString::fromLatin1(name))) {
                QIcon::setThemeName(QString::fromLatin1(name));
                break;
            }
        }
    }
    if (QIcon::fallbackThemeName().isEmpty() && installed(QStringLiteral("hicolor")))
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

QImage ReadIconFile(const std::string& Path) {
    // Only regular files: opening a FIFO would block the window.
    const std::optional<TEntryState> state = GetEntryState(Path);
    if (!state || !state->IsRegular || state->Size > MaxIconFileSize)
        return {};
    QFile file(QFile::decodeName(Path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.read(MaxIconFileSize);
    if (ExtensionOf(Path) == ".ani") {
        const QByteArray frame = FirstAniFrame(data);
        return frame.isEmpty() ? QImage() : ToSmallIcon(ReadIconBytes(frame));
    }
    return ToSmallIcon(ReadIconBytes(data));
}

QImage ToSmallIcon(const QImage& Image) {
    if (Image.isNull())
        return {};
    const QSize target(SmallIconSize, SmallIconSize);
    QImage image = Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.size() == target)
        return image;
    const QImage scaled = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawImage((SmallIconSize - scaled.width()) / 2, (SmallIconSize - scaled.height()) / 2,
                      scaled);
    painter.end();
    return out;
}

} // namespace platform
