// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the built-in pictures: size, transparency and that none is blank or
// a copy of another, so that a slip in an index or a drawing shows up; and the
// window icon against the icon files the desktop gets.
#include "app/BuiltinImages.h"

#include <QPixmap>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Picture {
    std::string Name;
    QImage Image;
};

std::vector<Picture> allPictures() {
    std::vector<Picture> pictures;
    for (int i = 0; i < images::ListImageCount; ++i)
        pictures.push_back({"list " + std::to_string(i), images::ListImage(i)});
    for (int i = 0; i < images::MenuImageCount; ++i)
        pictures.push_back({"menu " + std::to_string(i), images::MenuImage(i)});
    return pictures;
}

int coveredPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(BuiltinImages, EveryPictureIsASixteenPixelShapeOnTransparency) {
    for (const Picture& p : allPictures()) {
        SCOPED_TRACE(p.Name);
        ASSERT_EQ(p.Image.size(), QSize(16, 16));
        EXPECT_EQ(p.Image.format(), QImage::Format_ARGB32_Premultiplied);
        // Something to see, yet not a filled square.
        EXPECT_GE(coveredPixels(p.Image), 16 * 16 / 10);
        for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
            EXPECT_EQ(qAlpha(p.Image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
}

TEST(BuiltinImages, PicturesArePairwiseDifferent) {
    const std::vector<Picture> pictures = allPictures();
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i].Image, pictures[j].Image)
                << pictures[i].Name << " and " << pictures[j].Name;
}

TEST(BuiltinImages, IndexOutOfRangeGivesNoPicture) {
    for (int index : {-1, images::ListImageCount})
        EXPECT_TRUE(images::ListImage(index).isNull()) << index;
    for (int index : {-1, images::MenuImageCount})
        EXPECT_TRUE(images::MenuImage(index).isNull()) << index;
}

// The hicolor PNGs are what the desktop shows in its menu; the window must
// show the very same pictures, at every size the theme gets.
TEST(BuiltinImages, WindowIconIsTheInstalledIconAtEverySize) {
    const QIcon icon = images::ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : images::ApplicationIconSizes) {
        SCOPED_TRACE(size);
        const QString file = QStringLiteral(DATEISUCHE_SOURCE_DIR
                                            "/packaging/icons/hicolor/%1x%1/apps/dateisuche.png")
                                 .arg(size);
        const QImage installed(file);
        ASSERT_FALSE(installed.isNull()) << file.toStdString();
        EXPECT_EQ(installed.size(), QSize(size, size));
        EXPECT_TRUE(installed.hasAlphaChannel());
        EXPECT_GE(coveredPixels(installed), size * size / 4);
        EXPECT_EQ(qAlpha(installed.pixel(0, size - 1)), 0);
        EXPECT_EQ(qAlpha(installed.pixel(size - 1, 0)), 0);

        const QImage shown = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(shown.size(), QSize(size, size));
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  installed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

} // namespace
