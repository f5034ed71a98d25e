// SPDX-License-Identifier: GPL-3.0-or-later
// The system's icon source: type icons from the installed icon theme, and the
// own pictures of icon and cursor files.
#include "platform/Icons.h"
#include "tests/TestSupport.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray IcoBytes(const QColor& color, int edge) {
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    // The check does not stop the function, because the asserting form needs a void return type.
    // On failure the caller gets whatever bytes were written.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// RIFF sizes are little-endian whatever the machine: 36 becomes 24 00 00 00 in hexadecimal.
void PutLe32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The size field counts the body without the padding. "Pfeil" has 5 bytes, so the chunk says 5 but
// is followed by a zero byte, which a reader must skip to find the next chunk at an even offset.
QByteArray Chunk(const char* id, const QByteArray& body) {
    QByteArray out(id, 4);
    PutLe32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    if (body.size() % 2)
        out.append('\0');
    return out;
}

/// An animated cursor whose first frame has the given picture.
QByteArray AniBytes(const QByteArray& firstFrame, const QByteArray& secondFrame) {
    // The header is 36 bytes long and starts with its own size, which fits in the lowest byte; the
    // rest stays zero.
    QByteArray header(36, '\0');
    header[0] = 36;
    const QByteArray frames =
        QByteArray("fram") + Chunk("icon", firstFrame) + Chunk("icon", secondFrame);
    // The INFO list comes before the frames and has a padded entry, so a reader has to check the
    // type of each LIST and step over this one correctly.
    const QByteArray body = QByteArray("ACON") + Chunk("anih", header) +
                            Chunk("LIST", QByteArray("INFO") + Chunk("INAM", "Pfeil")) +
                            Chunk("LIST", frames);
    return Chunk("RIFF", body);
}

QColor Centre(const QImage& image) {
    return image.pixelColor(8, 8);
}

TEST(SystemIcons, TypesShowTheirThemeIcons) {
    // The theme must be set up before the first icon is asked for. An unknown ending still has to
    // give a picture of the row size, not a null image.
    platform::SetUpIconTheme();
    platform::TIconSource& source = platform::TIconSource::Instance();
    const QImage pdf = source.SmallFileIcon(".pdf");
    const QImage txt = source.SmallFileIcon(".txt");
    const QImage unknown = source.SmallFileIcon(".keine-solche-endung");
    for (const QImage& image : {pdf, txt, unknown}) {
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(16, 16));
    }
    EXPECT_NE(pdf, txt) << "a .pdf row looks different from a .txt row";
    int number = 0;
    EXPECT_TRUE(source.AssociatedIcon("/bin/ls.exe", number).isNull())
        << "programs carry no picture of their own here";
}

TEST(SystemIcons, IconAndCursorFilesShowTheirOwnPicture) {
    testsupport::TempTree tree;
    const QByteArray red = IcoBytes(Qt::red, 32);
    tree.Write("rot.ico", red.toStdString());
    tree.Write("ROT.CUR", red.toStdString());
    // The two frames differ in colour, so a reader that takes the last one shows red and fails.
    tree.Write("pfeil.ani", AniBytes(IcoBytes(Qt::blue, 16), red).toStdString());
    tree.Write("kaputt.ico", "keine Bilddaten");
    tree.Write("kaputt.ani", "RIFF\x04\0\0\0ACON");
    // Opening a pipe for reading blocks until a writer appears, and there is none here. The source
    // must notice that this is no regular file, or the test would hang.
    ASSERT_EQ(mkfifo(tree.Path("rohr.ico").c_str(), 0600), 0);

    platform::TIconSource& source = platform::TIconSource::Instance();
    int number = 0;
    const QImage ico = source.AssociatedIcon(tree.Path("rot.ico"), number);
    ASSERT_EQ(ico.size(), QSize(16, 16)) << "scaled down to the row size";
    EXPECT_EQ(Centre(ico), QColor(Qt::red));
    number = 1;
    EXPECT_EQ(Centre(source.AssociatedIcon(tree.Path("ROT.CUR"), number)), QColor(Qt::red));
    EXPECT_EQ(Centre(source.AssociatedIcon(tree.Path("pfeil.ani"), number)), QColor(Qt::blue))
        << "the first frame";
    // Broken contents, a pipe and a file that does not exist all end in a null image, which
    // callers take as "no picture of its own".
    for (const char* name : {"kaputt.ico", "kaputt.ani", "rohr.ico", "fehlt.ico"})
        EXPECT_TRUE(source.AssociatedIcon(tree.Path(name), number).isNull()) << name;
}

TEST(SystemIcons, SmallIconsKeepTheirAspectRatio) {
    QImage wide(32, 16, QImage::Format_RGB32);
    wide.fill(Qt::green);
    // 32 x 16 shrinks to 16 x 8 and is centred, which leaves 4 clear rows above and below. Row 0
    // is in the upper band and row 8 inside the picture. The source has no alpha channel, so the
    // result needs a format that does.
    const QImage small = platform::ToSmallIcon(wide);
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(small.pixel(8, 0)), 0) << "the band above the picture stays clear";
    EXPECT_EQ(small.pixelColor(8, 8), QColor(Qt::green));
    EXPECT_TRUE(platform::ToSmallIcon(QImage()).isNull());
}

} // namespace
