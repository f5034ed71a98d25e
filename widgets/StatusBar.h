// SPDX-License-Identifier: GPL-3.0-or-later
// TStatusBar: a status bar of fixed-width panels, each showing one text.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(int panelCount, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(Panels.size()); }
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString& text);
    /// The same for text in UTF-8, converted only when it is read or painted:
    /// a walk sets a panel for every entry, a paint shows a few of them.
    void SetPanelTextUtf8(int i, std::string_view text);
    int PanelWidth(int i) const;
    void SetPanelWidth(int i, int width);
    /// Where panel i is drawn. Panels follow each other from the left at
    /// their widths; the last one takes the rest of the bar and at least its
    /// own width, and the panels before it give way to it.
    QRect PanelRect(int i) const;
    /// The part of panel i that shows its text.
    QRect PanelTextRect(int i) const;
    /// The width a panel needs to show text in full.
    int WidthFor(const QString& text) const;
    /// A note kept with panel i whatever its text becomes, shown in its
    /// tooltip: a message the next status text would wipe stays readable.
    void SetPanelNote(int i, const QString& note);
    /// What the tooltip of panel i says: its text when the panel cuts it off,
    /// then its note; empty when there is neither.
    QString PanelToolTip(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct TPanel {
        QString Text;
        std::string Utf8; ///< the text while FromUtf8
        bool FromUtf8 = false;
        int Width = 50;
        QString Note;
    };
    const QString& TextOf(std::size_t i) const;
    int LeftOf(std::size_t i) const;
    void Changed();
    mutable std::vector<TPanel> Panels;
    /// An update is asked for and not yet painted: asking again costs as
    /// much as the rest of an entry's work.
    bool UpdatePending = false;
};
