// TStatusBar: a status bar of fixed-width panels, each showing one text.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(int panelCount, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(Panels.size()); }
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString& text);
    int PanelWidth(int i) const;
    void SetPanelWidth(int i, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        QString Text;
        // In pixels; a panel keeps this width until SetPanelWidth gives it another.
        int Width = 50;
    };
    // Sized once by the constructor, in order from left to right; a panel's index is its place
    // here and stays valid as long as the bar lives.
    std::vector<Panel> Panels;
};
