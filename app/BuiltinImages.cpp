// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the built-in row and menu pictures with QPainter. The small pictures are laid out
// on the 16-pixel grid: 1-pixel outlines sit on pixel centres (x + 0.5) so they
// stay crisp, and antialiasing only softens the slanted and round edges.
#include "app/BuiltinImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

// The icon's PNGs are compiled into this static library, and nothing refers to
// them by symbol: their registration is pulled in by name.
static void InitApplicationIcon() {
    Q_INIT_RESOURCE(appicon);
}

namespace images {
namespace {

constexpr int Small = 16;

// GNOME palette colours, so the pictures sit well beside theme icons; every
// light fill has a dark outline so it reads on white and on a menu's grey.
const QColor Ink(0x3d, 0x38, 0x46);
const QColor Outline(0x5e, 0x5c, 0x64);
const QColor Paper(0xff, 0xff, 0xff);
const QColor PaperShade(0xde, 0xdd, 0xda);
const QColor TextLine(0x9a, 0x99, 0x96);
const QColor FolderBack(0xe5, 0xa5, 0x0a);
const QColor FolderFront(0xf6, 0xd3, 0x2d);
const QColor FolderLight(0xf9, 0xf0, 0x6b);
const QColor FolderLine(0x9c, 0x6a, 0x00);
const QColor Red(0xe0, 0x1b, 0x24);
const QColor DarkRed(0xa5, 0x1d, 0x2d);
const QColor Blue(0x35, 0x84, 0xe4);
const QColor DarkBlue(0x1a, 0x5f, 0xb4);
const QColor GlassBlue(0xb4, 0xd2, 0xf7);
const QColor DarkGreen(0x26, 0x8f, 0x5c);
const QColor Wood(0xb5, 0x83, 0x5a);
const QColor DarkWood(0x63, 0x45, 0x2c);

QImage Canvas(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

template <class Draw> QImage Render(int size, Draw draw) {
    QImage image = Canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// Draws dark ink with a faint light rim one pixel wide around it, so that it
// still reads on a dark menu; on white the rim vanishes. The rim keeps off the
// outermost pixels, the margin that keeps icons apart.
template <class Draw> void DrawInk(QPainter& p, Draw draw) {
    const int n = p.device()->width();
    const QImage ink = Render(n, draw);
    QImage rim = Canvas(n);
    for (int y = 1; y < n - 1; ++y)
        for (int x = 1; x < n - 1; ++x) {
            int alpha = 0;
            for (int dy = std::max(0, y - 1); dy <= std::min(n - 1, y + 1); ++dy)
                for (int dx = std::max(0, x - 1); dx <= std::min(n - 1, x + 1); ++dx)
                    alpha = std::max(alpha, qAlpha(ink.pixel(dx, dy)));
            rim.setPixel(x, y, qPremultiply(qRgba(255, 255, 255, alpha * 2 / 5)));
        }
    p.drawImage(0, 0, rim);
    p.drawImage(0, 0, ink);
}

QPen LinePen(const QColor& color, qreal width = 1) {
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

QPen RoundPen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Fill(QPainter& p, int x, int y, int w, int h, const QColor& color) {
    p.fillRect(QRect(x, y, w, h), color);
}

// A filled box whose 1-pixel outline covers the pixels x..x+w-1, y..y+h-1.
void Box(QPainter& p, int x, int y, int w, int h, const QColor& inside, const QColor& line) {
    p.setPen(LinePen(line));
    p.setBrush(inside);
    p.drawRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1));
}

// Pixel art: '#' cells are filled, anything else is left alone.
template <std::size_t N>
void Bitmap(QPainter& p, int x, int y, const std::array<const char*, N>& rows,
            const QColor& color) {
    for (std::size_t r = 0; r < N; ++r)
        for (int c = 0; rows[r][c] != '\0'; ++c)
            if (rows[r][c] == '#')
                Fill(p, x + c, y + static_cast<int>(r), 1, 1, color);
}

// A page with a folded corner; its outline covers the pixels x0..x1, y0..y1.
void DrawPage(QPainter& p, int x0, int y0, int x1, int y1, int ear, int lines = 0) {
    const qreal l = x0 + 0.5, t = y0 + 0.5, r = x1 + 0.5, b = y1 + 0.5;
    QPainterPath page;
    page.moveTo(l, t);
    page.lineTo(r - ear, t);
    page.lineTo(r, t + ear);
    page.lineTo(r, b);
    page.lineTo(l, b);
    page.closeSubpath();
    p.setPen(LinePen(Outline));
    p.setBrush(Paper);
    p.drawPath(page);

    QPainterPath fold;
    fold.moveTo(r - ear, t);
    fold.lineTo(r - ear, t + ear);
    fold.lineTo(r, t + ear);
    p.setBrush(PaperShade);
    p.drawPath(fold);

    for (int i = 0, y = y0 + ear + 2; i < lines && y < y1 - 1; ++i, y += 2)
        Fill(p, x0 + 2, y, x1 - x0 - 3 - (i % 2) * 2, 1, TextLine);
}

// A closed folder filling the pixel box, with outlines lw pixels wide; the
// proportions follow the box so the same drawing serves every icon size.
// inside draws what sits between the back and the front flap.
void DrawFolder(QPainter& p, const QRect& area, int lw,
                const std::function<void(QPainter&)>& inside = {}) {
    const qreal k = area.height() / 12.0;
    const qreal h = lw / 2.0;
    const qreal l = area.left() + h, t = area.top() + h;
    const qreal r = area.left() + area.width() - h, b = area.top() + area.height() - h;
    const qreal tab = std::round(5 * k), step = std::max<qreal>(lw, std::round(k));
    const qreal front = area.top() + std::round(4 * k) + h;

    QPen pen = LinePen(FolderLine, lw);
    if (lw > 1)
        pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);

    QPainterPath back;
    back.moveTo(l, b);
    back.lineTo(l, t);
    back.lineTo(l + tab, t);
    back.lineTo(l + tab + step, t + step);
    back.lineTo(r, t + step);
    back.lineTo(r, b);
    back.closeSubpath();
    p.setBrush(FolderBack);
    p.drawPath(back);

    if (inside) {
        inside(p);
        p.setPen(pen);
    }
    p.setBrush(FolderFront);
    p.drawRect(QRectF(l, front, r - l, b - front));
    // A light rim under the front's top edge gives the flap some depth.
    p.fillRect(QRectF(l + h, front + h, r - l - lw, lw), FolderLight);
}

// An open folder: the back with its tab, and the front flap tipped forward.
void DrawOpenFolder(QPainter& p) {
    p.setPen(LinePen(FolderLine));
    QPainterPath back;
    back.moveTo(1.5, 13.5);
    back.lineTo(1.5, 2.5);
    back.lineTo(5.5, 2.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(12.5, 3.5);
    back.lineTo(12.5, 7.5);
    p.setBrush(FolderBack);
    p.drawPath(back);

    DrawPage(p, 3, 4, 11, 9, 0);

    QPainterPath front;
    front.moveTo(4.5, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(12.5, 13.5);
    front.lineTo(1.5, 13.5);
    front.closeSubpath();
    p.setBrush(FolderFront);
    p.drawPath(front);
}

// A diagonal cross; a light halo keeps it apart from what lies beneath.
void DrawCross(QPainter& p, const QRectF& area, qreal width, bool halo) {
    const QLineF a(area.topLeft(), area.bottomRight());
    const QLineF b(area.topRight(), area.bottomLeft());
    if (halo) {
        p.setPen(QPen(Paper, width + 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(a);
        p.drawLine(b);
    }
    p.setPen(QPen(Red, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a);
    p.drawLine(b);
}

// A magnifying glass: lens centre, radius to the middle of the ring, ring
// width and handle end.
void DrawMagnifier(QPainter& p, QPointF centre, qreal radius, qreal ring, QPointF handleEnd,
                   qreal handleWidth) {
    const QLineF axis(centre, handleEnd);
    const QPointF handleStart = axis.pointAt((radius + ring / 2) / axis.length());
    p.setPen(RoundPen(Ink, handleWidth));
    p.drawLine(handleStart, handleEnd);

    QColor glass = GlassBlue;
    glass.setAlpha(235);
    p.setPen(LinePen(Ink, ring));
    p.setBrush(glass);
    p.drawEllipse(centre, radius, radius);

    // A glint on the upper left makes the disc read as glass.
    p.setPen(QPen(Paper, ring * 0.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const qreal g = radius * 0.55;
    p.drawArc(QRectF(centre.x() - g, centre.y() - g, 2 * g, 2 * g), 100 * 16, 70 * 16);
}

// The marching-ants frame of a selection: dashes of 2 with gaps of 1 around
// the 14-pixel square at (1, 1), so that every corner is drawn.
void DrawSelectionFrame(QPainter& p) {
    for (int i = 0; i < 14; ++i) {
        if (i % 3 == 2)
            continue;
        Fill(p, 1 + i, 1, 1, 1, Ink);
        Fill(p, 1 + i, 14, 1, 1, Ink);
        Fill(p, 1, 1 + i, 1, 1, Ink);
        Fill(p, 14, 1 + i, 1, 1, Ink);
    }
}

void DrawSortLetters(QPainter& p) {
    Bitmap<6>(p, 1, 1, {".###.", "#...#", "#...#", "#####", "#...#", "#...#"}, Ink);
    Bitmap<6>(p, 1, 9, {"#####", "...#.", "..#..", ".#...", "#....", "#####"}, Ink);
}

// Row images of the results list.

QImage FileImage() {
    return Render(Small, [](QPainter& p) { DrawPage(p, 3, 1, 12, 14, 4); });
}

QImage GoneImage() {
    return Render(Small, [](QPainter& p) {
        p.setPen(LinePen(Red, 2));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        const qreal d = 5 / std::sqrt(2.0);
        p.setPen(QPen(Red, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(8 - d, 8 - d), QPointF(8 + d, 8 + d));
    });
}

QImage FolderImage() {
    return Render(Small, [](QPainter& p) { DrawFolder(p, QRect(1, 2, 14, 12), 1); });
}

QImage GoneFolderImage() {
    return Render(Small, [](QPainter& p) {
        DrawFolder(p, QRect(1, 2, 14, 12), 1);
        DrawCross(p, QRectF(3, 3, 10, 10), 2, false);
    });
}

// Menu pictures.

QImage OpenImage() {
    return Render(Small, DrawOpenFolder);
}

QImage DeleteImage() {
    return Render(Small, [](QPainter& p) {
        const QRectF area(3.5, 3.5, 9, 9);
        p.setPen(QPen(DarkRed, 4.5, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(area.topLeft(), area.bottomRight());
        p.drawLine(area.topRight(), area.bottomLeft());
        p.setPen(QPen(Red, 2.5, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(area.topLeft(), area.bottomRight());
        p.drawLine(area.topRight(), area.bottomLeft());
    });
}

QImage SaveImage() {
    return Render(Small, [](QPainter& p) {
        QPainterPath body;
        body.moveTo(1.5, 1.5);
        body.lineTo(12.5, 1.5);
        body.lineTo(14.5, 3.5);
        body.lineTo(14.5, 14.5);
        body.lineTo(1.5, 14.5);
        body.closeSubpath();
        p.setPen(LinePen(DarkBlue));
        p.setBrush(Blue);
        p.drawPath(body);
        // Metal shutter with its window, and the paper label.
        Fill(p, 4, 2, 7, 4, PaperShade);
        Fill(p, 8, 3, 2, 2, Outline);
        Box(p, 3, 8, 10, 7, Paper, DarkBlue);
        Fill(p, 5, 10, 6, 1, TextLine);
        Fill(p, 5, 12, 4, 1, TextLine);
    });
}

QImage CopyFilesImage() {
    return Render(Small, [](QPainter& p) {
        DrawPage(p, 1, 0, 9, 11, 3);
        DrawPage(p, 6, 4, 14, 15, 3, 3);
    });
}

QImage SelectAllImage() {
    return Render(Small, [](QPainter& p) {
        DrawInk(p, DrawSelectionFrame);
        for (int y : {4, 7, 10})
            Fill(p, 4, y, 8, 2, Blue);
    });
}

QImage ClearSelectionImage() {
    return Render(Small, [](QPainter& p) {
        DrawInk(p, DrawSelectionFrame);
        for (int y : {4, 7, 10})
            Fill(p, 4, y, 8, 2, PaperShade);
        DrawCross(p, QRectF(9.5, 9.5, 5, 5), 2, true);
    });
}

QImage PropertiesImage() {
    return Render(Small, [](QPainter& p) {
        p.setPen(LinePen(DarkBlue));
        p.setBrush(Blue);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        Fill(p, 7, 4, 2, 2, Paper);
        Fill(p, 7, 7, 2, 5, Paper);
    });
}

QImage ShowInFolderImage() {
    return Render(Small, [](QPainter& p) {
        // Drawn between the back and the front flap, the arrow points into the folder.
        DrawFolder(p, QRect(1, 6, 14, 9), 1, [](QPainter& q) {
            Fill(q, 7, 0, 2, 4, Blue);
            Bitmap<5>(q, 3, 4,
                      {"##########", ".########.", "..######..", "...####...", "....##...."}, Blue);
        });
    });
}

QImage SortImage() {
    return Render(Small, [](QPainter& p) {
        DrawInk(p, DrawSortLetters);
        Fill(p, 11, 1, 2, 9, Blue);
        Bitmap<4>(p, 8, 10, {"########", ".######.", "..####..", "...##..."}, Blue);
    });
}

QImage SortCheckedImage() {
    return Render(Small, [](QPainter& p) {
        DrawInk(p, DrawSortLetters);
        p.setPen(RoundPen(DarkGreen, 2.5));
        QPainterPath check;
        check.moveTo(8, 8.5);
        check.lineTo(10.5, 11.5);
        check.lineTo(14.5, 4);
        p.drawPath(check);
    });
}

QImage CopyNamesImage() {
    return Render(Small, [](QPainter& p) {
        Box(p, 2, 2, 12, 14, Wood, DarkWood);
        Box(p, 4, 4, 8, 10, Paper, DarkWood);
        Box(p, 5, 1, 6, 3, PaperShade, Outline);
        for (int y : {6, 8, 10})
            Fill(p, 6, y, y == 8 ? 3 : 4, 1, Outline);
    });
}

QImage SearchImage() {
    return Render(Small, [](QPainter& p) {
        DrawInk(p, [](QPainter& q) {
            DrawMagnifier(q, QPointF(6.5, 6.5), 4, 1.6, QPointF(13.5, 13.5), 2.6);
        });
    });
}

} // namespace

// The pictures are drawn once; callers get cheap shared copies, so a list may
// ask for its row image on every paint.
QImage ListImage(int index) {
    static const std::array<QImage, ListImageCount> Pictures{FileImage(), GoneImage(),
                                                             FolderImage(), GoneFolderImage()};
    if (index < 0 || index >= ListImageCount)
        return {};
    return Pictures[index];
}

QImage MenuImage(int index) {
    static const std::array<QImage, MenuImageCount> Pictures{
        OpenImage(),      DeleteImage(),         SaveImage(),       CopyFilesImage(),
        SelectAllImage(), ClearSelectionImage(), PropertiesImage(), ShowInFolderImage(),
        SortImage(),      SortCheckedImage(),    CopyNamesImage(),  SearchImage()};
    if (index < 0 || index >= MenuImageCount)
        return {};
    return Pictures[index];
}

QIcon ApplicationIcon() {
    static const QIcon Built = [] {
        InitApplicationIcon();
        QIcon icon;
        for (int size : ApplicationIconSizes)
            icon.addFile(QStringLiteral(":/icons/dateisuche-%1.png").arg(size), QSize(size, size));
        return icon;
    }();
    // A theme that draws its own picture for the program wins, as for any
    // other program of the desktop.
    return QIcon::fromTheme(QStringLiteral("dateisuche"), Built);
}

} // namespace images
