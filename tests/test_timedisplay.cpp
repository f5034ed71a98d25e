// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of TTimeDisplay: the split of a time and its text, the frames, where
// the text stands, and when the control draws.
#include "widgets/cmpTimeDisplay.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

const QColor kBackground(Qt::white);
const QColor kShadow(Qt::red);
const QColor kHighlight(Qt::blue);

// A control with colours that tell frame, background and text apart.
std::unique_ptr<TTimeDisplay> makeDisplay(int width = 100, int height = 20) {
    auto display = std::make_unique<TTimeDisplay>();
    QPalette palette = display->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Dark, kShadow);
    palette.setColor(QPalette::Light, kHighlight);
    display->setPalette(palette);
    display->resize(width, height);
    return display;
}

QImage toRgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage snapshot(TTimeDisplay& display) {
    return toRgb(display.grab().toImage());
}

// What the window system holds for a shown control, without painting it anew.
QImage onScreen(TTimeDisplay& display) {
    return toRgb(display.screen()->grabWindow(display.winId()).toImage());
}

// Bounding box of the text: every pixel that is neither background nor frame.
QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c != kBackground && c != kShadow && c != kHighlight)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The ink of a text drawn with the top-left corner of its cell at (x, y).
QRect referenceInk(const QFont& font, const QString& text, QSize size, int x, int y) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), text);
    painter.end();
    return inkBox(image);
}

int textWidth(const TTimeDisplay& display) {
    return QFontMetrics(display.font()).horizontalAdvance(display.TimeText());
}

TEST(TimeDisplayText, SplitsTheTimeAndFormatsIt) {
    struct Case {
        std::int32_t ms;
        const char* text;
        int hours, mins, secs, cs;
    };
    const Case cases[] = {
        {0, " 0:00:00.00", 0, 0, 0, 0},
        {59'999, " 0:00:59.99", 0, 0, 59, 99},
        {60'000, " 0:01:00.00", 0, 1, 0, 0},
        {65'300, " 0:01:05.30", 0, 1, 5, 30},
        {65'309, " 0:01:05.30", 0, 1, 5, 30},
        {3'599'999, " 0:59:59.99", 0, 59, 59, 99},
        {36'000'000, "10:00:00.00", 10, 0, 0, 0},
        {360'000'000, "100:00:00.00", 100, 0, 0, 0},
        {INT32_MAX, "596:31:23.64", 596, 31, 23, 64},
        // Negative times split toward zero; each part keeps its own sign.
        {-65'300, " 0:-01:-05.-30", 0, -1, -5, -30},
        {-3'600'000, "-1:00:00.00", -1, 0, 0, 0},
        {INT32_MIN, "-596:-31:-23.-64", -596, -31, -23, -64},
    };
    for (const Case& c : cases) {
        TTimeDisplay display;
        display.SetTime(c.ms);
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(display.Time(), c.ms);
        EXPECT_EQ(display.TimeText(), QString::fromLatin1(c.text));
        EXPECT_EQ(display.Hours(), c.hours);
        EXPECT_EQ(display.Mins(), c.mins);
        EXPECT_EQ(display.Secs(), c.secs);
        EXPECT_EQ(display.CS(), c.cs);
    }
}

TEST(TimeDisplayPaint, FreshControlShowsZeroAtOneOne) {
    auto display = makeDisplay();
    EXPECT_EQ(display->size(), QSize(100, 20));
    EXPECT_EQ(display->Time(), 0);
    EXPECT_EQ(display->BevelInner(), TTimeDisplay::bvNone);
    EXPECT_EQ(display->BevelOuter(), TTimeDisplay::bvNone);
    EXPECT_EQ(display->BorderStyle(), TTimeDisplay::bsNone);
    EXPECT_EQ(display->Alignment(), TTimeDisplay::taLeftJustify);
    EXPECT_EQ(display->InnerRect(), TRect{});

    const QImage image = snapshot(*display);
    EXPECT_EQ(display->InnerRect(), (TRect{0, 0, 100, 20}));
    const QRect ink = inkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_EQ(ink, referenceInk(display->font(), " 0:00:00.00", image.size(), 1, 1));
}

TEST(TimeDisplayPaint, FramesArePixelExact) {
    using B = TTimeDisplay;
    // A segment from (x0, y0) to (x1, y1), both included, in one colour.
    struct Segment {
        int x0, y0, x1, y1;
        QColor color;
    };
    struct Case {
        const char* name;
        B::TBevelCut outer, inner;
        int b;
        QColor outerFirst, outerSecond, innerFirst, innerSecond;
    };
    const QColor S = kShadow, H = kHighlight, N = kBackground;
    const Case cases[] = {
        {"outer lowered", B::bvLowered, B::bvNone, 1, S, H, N, N},
        {"outer raised", B::bvRaised, B::bvNone, 1, H, S, N, N},
        {"both", B::bvLowered, B::bvRaised, 2, S, H, H, S},
        {"inner only", B::bvNone, B::bvLowered, 2, N, N, S, H},
        {"space draws nothing", B::bvSpace, B::bvSpace, 2, N, N, N, N},
    };
    const int cw = 100, ch = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto display = makeDisplay(cw, ch);
        display->SetBevelOuter(c.outer);
        display->SetBevelInner(c.inner);
        const QImage image = snapshot(*display);
        EXPECT_EQ(display->InnerRect(), (TRect{c.b, c.b, cw - 2 * c.b, ch - 2 * c.b}));

        const Segment segments[] = {
            // Outer: left and top, then right and bottom.
            {0, 0, 0, ch - 1, c.outerFirst},
            {0, 0, cw - 1, 0, c.outerFirst},
            {cw - 1, 1, cw - 1, ch - 1, c.outerSecond},
            {1, ch - 1, cw - 1, ch - 1, c.outerSecond},
            // Inner: the same one pixel further in.
            {1, 1, 1, ch - 2, c.innerFirst},
            {1, 1, cw - 2, 1, c.innerFirst},
            {cw - 2, 2, cw - 2, ch - 2, c.innerSecond},
            {2, ch - 2, cw - 2, ch - 2, c.innerSecond},
        };
        for (const Segment& s : segments)
            for (int y = s.y0; y <= s.y1; ++y)
                for (int x = s.x0; x <= s.x1; ++x)
                    ASSERT_EQ(image.pixelColor(x, y), s.color) << "at " << x << "," << y;
    }
}

TEST(TimeDisplayPaint, TextStandsWhereTheAlignmentPutsIt) {
    using B = TTimeDisplay;
    struct Case {
        const char* name;
        B::TAlignment alignment;
        B::TBevelCut outer;
        int width; // 0: as wide as the text
        int (*x)(int textWidth, int width);
    };
    const Case cases[] = {
        {"left", B::taLeftJustify, B::bvNone, 100, [](int, int) { return 1; }},
        {"right", B::taRightJustify, B::bvNone, 100, [](int tw, int w) { return w - tw - 1; }},
        {"centre", B::taCenter, B::bvNone, 100, [](int tw, int w) { return (w - tw) / 2; }},
        {"left framed", B::taLeftJustify, B::bvLowered, 100, [](int, int) { return 2; }},
        // The right edge of the inner area is CW - 2b, not CW - b.
        {"right framed", B::taRightJustify, B::bvLowered, 100,
         [](int tw, int w) { return w - 2 - tw - 1; }},
        {"centre framed", B::taCenter, B::bvLowered, 100,
         [](int tw, int w) { return (w - 2 - 1 - tw) / 2 + 1; }},
        // A text as wide as the area starts left of it.
        {"right, text fills the area", B::taRightJustify, B::bvNone, 0,
         [](int, int) { return -1; }},
    };
    auto reference = makeDisplay();
    const QRect atOne = inkBox(snapshot(*reference));
    ASSERT_FALSE(atOne.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto display = makeDisplay(c.width ? c.width : textWidth(*reference), 20);
        display->SetAlignment(c.alignment);
        display->SetBevelOuter(c.outer);
        const int x = c.x(textWidth(*display), display->width());
        EXPECT_EQ(inkBox(snapshot(*display)), atOne.translated(x - 1, 0));
    }
}

TEST(TimeDisplayPaint, TextIsNotClippedToTheInnerArea) {
    // A 17-pixel font in a 20-pixel control with both frames reaches below
    // the inner area; the text still shows in full.
    auto display = makeDisplay(96, 20);
    QFont font = display->font();
    font.setPixelSize(17);
    display->setFont(font);
    display->SetBevelOuter(TTimeDisplay::bvLowered);
    display->SetBevelInner(TTimeDisplay::bvLowered);
    const QImage image = snapshot(*display);
    const QRect ink = inkBox(image);
    ASSERT_GE(ink.bottom(), display->InnerRect().Bottom);
    EXPECT_EQ(ink, referenceInk(font, display->TimeText(), image.size(), 3, 1));
}

class TimeDisplayShown : public ::testing::Test {
protected:
    void SetUp() override {
        display = makeDisplay();
        display->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(display.get()));
        QApplication::processEvents();
    }
    std::unique_ptr<TTimeDisplay> display;
};

TEST_F(TimeDisplayShown, SettingTheTimeDrawsAtOnceAndOnlyOnChange) {
    const int before = display->drawCount();
    ASSERT_GT(before, 0);
    display->SetTime(65'300);
    EXPECT_EQ(display->drawCount(), before + 1);
    display->SetTime(65'300);
    EXPECT_EQ(display->drawCount(), before + 1);
    display->SetTime(65'310);
    EXPECT_EQ(display->drawCount(), before + 2);
}

TEST_F(TimeDisplayShown, SettingTheTimeShowsTheNewTextWithoutAnEventLoop) {
    // At a 17-pixel font the text reaches below the inner area; right-aligned,
    // a wider text starts further left. What is shown must match a full paint
    // each time, so the old and the new text area are both redrawn.
    display->resize(200, 20);
    QFont font = display->font();
    font.setPixelSize(17);
    display->setFont(font);
    display->SetAlignment(TTimeDisplay::taRightJustify);
    display->SetBevelInner(TTimeDisplay::bvLowered);
    QApplication::processEvents();

    for (std::int32_t ms : {65'300, 360'000'000, 65'300}) {
        SCOPED_TRACE(ms);
        display->SetTime(ms);
        EXPECT_EQ(onScreen(*display), snapshot(*display));
    }
}

TEST_F(TimeDisplayShown, SettersRepaintOnlyOnChange) {
    const int before = display->drawCount();
    display->SetBevelInner(TTimeDisplay::bvNone);
    display->SetBevelOuter(TTimeDisplay::bvNone);
    display->SetBorderStyle(TTimeDisplay::bsNone);
    display->SetAlignment(TTimeDisplay::taLeftJustify);
    QApplication::processEvents();
    EXPECT_EQ(display->drawCount(), before);

    display->SetBorderStyle(TTimeDisplay::bsSingle);
    QApplication::processEvents();
    EXPECT_GT(display->drawCount(), before);
}

} // namespace
