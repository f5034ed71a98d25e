// SPDX-License-Identifier: GPL-3.0-or-later
// The one-line progress of dateisuche-cli on standard error: redrawn in place
// at most ten times a second, and only while standard error is a terminal.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <string>

namespace cli {

class TProgressLine {
public:
    /// Shows nothing unless enabled and standard error is a terminal. Noun
    /// follows the count ("Treffer").
    TProgressLine(bool enabled, QString noun);
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    bool Active() const { return FActive; }

    /// The entry in hand and the count so far; the line is redrawn when its
    /// last drawing is old enough.
    void Update(const std::string& Current, std::int64_t Count);
    /// Takes the line off the screen, so that other output starts on a clean
    /// line; the next Update that is due draws it again.
    void Clear();

private:
    void Draw();

    bool FActive;
    bool FShown = false;
    std::chrono::steady_clock::time_point Start;
    std::chrono::steady_clock::time_point LastDraw;
    QString FNoun;
    std::string FCurrent;
    std::int64_t FCount = 0;
};

} // namespace cli
