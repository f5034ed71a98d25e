// SPDX-License-Identifier: GPL-3.0-or-later
// TTimeDisplay: a small self-drawn control that shows a duration in
// milliseconds as hours, minutes, seconds and hundredths.
#pragma once

#include <QPainter>
#include <QWidget>
#include <cstdint>

/// A rectangle by its edges, as the drawing rules state them.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TRect&) const = default;
};

class TTimeDisplay : public QWidget {
    Q_OBJECT
public:
    enum TBevelCut { bvNone = 0, bvLowered = 1, bvRaised = 2, bvSpace = 3 };
    enum TBorderStyle { bsNone = 0, bsSingle = 1 };
    enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

    explicit TTimeDisplay(QWidget* owner = nullptr);

    std::int32_t Time() const { return FTime; }
    void SetTime(std::int32_t value);
    std::int32_t Hours() const { return FHours; }
    std::int32_t Mins() const { return FMins; }
    std::int32_t Secs() const { return FSecs; }
    std::int32_t CS() const { return FCS; }

    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);

    /// The area inside the frames that is filled and written on; all 0 until
    /// the first paint.
    TRect InnerRect() const { return FInnerRect; }

    /// The text shown for the current time, e.g. " 0:01:05.30".
    QString TimeText() const;
    /// How often the time text has been drawn; lets tests see redraws.
    int drawCount() const { return FDrawCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawTime(QPainter& canvas);
    void DrawBevel(QPainter& canvas, int X, int Y, int W, int H, TBevelCut kind);
    int TextLeft(int textWidth) const;
    QRect TextRect(const QFontMetrics& metrics, const QString& text) const;

    std::int32_t FTime = 0;
    std::int32_t FHours = 0;
    std::int32_t FMins = 0;
    std::int32_t FSecs = 0;
    std::int32_t FCS = 0;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvNone;
    TBorderStyle FBorderStyle = bsNone;
    TAlignment FAlignment = taLeftJustify;
    TRect FInnerRect;
    int FDrawCount = 0;
    QRect FTextRect; // where the text was last drawn
};
