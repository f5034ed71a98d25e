// SPDX-License-Identifier: GPL-3.0-or-later
// TPreviewPane: the matching lines of the current row below the result list,
// with their numbers, their matches highlighted and a count of context lines
// in its header. Read-only; its text can be selected and copied.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <deque>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTimer;

/// One line as the pane shows it.
struct TPaneLine {
    qint64 Number = 0;
    QString Text;
    QList<QPair<int, int>> Marks; ///< highlighted: start and length in Text
    bool Match = false;           ///< a matching line ("12:"), else context ("12-")
    bool AfterGap = false;        ///< a "--" line goes before it
};

class TPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPane(QWidget* parent = nullptr);

    QPlainTextEdit* View() const { return FView; }
    QSpinBox* ContextBox() const { return FContext; }
    QLabel* Caption() const { return FCaption; }

    /// Empties the pane; lines still waiting to be shown are dropped.
    void Clear();
    /// Adds lines at the end. They are shown a few hundred at a time, so that
    /// a long preview never holds up the window.
    void AppendLines(std::vector<TPaneLine> Lines);
    /// A line of its own after the lines: why there are none, or that more follow.
    void AppendMessage(const QString& Message);
    /// Shows every waiting line now.
    void ShowPending();
    /// How many matches are highlighted.
    int MatchCount() const { return static_cast<int>(Matches.size()); }
    /// Selects the next match after the current one (or the previous one)
    /// and scrolls it into sight; false when there is none.
    bool GoToMatch(bool Backwards);
    /// Which match is selected, from 0; -1 for none.
    int CurrentMatch() const { return Current; }

private:
    struct TQueued {
        TPaneLine Line;
        QString Message; ///< a message line when Line is unused
        bool IsMessage = false;
    };
    void ShowSome();

    QLabel* FCaption = nullptr;
    QLabel* FContextLabel = nullptr;
    QSpinBox* FContext = nullptr;
    QPlainTextEdit* FView = nullptr;
    QTimer* FDrain = nullptr;
    std::deque<TQueued> Queue;
    std::vector<QPair<int, int>> Matches; ///< document position and length of each mark
    int Current = -1;
};
