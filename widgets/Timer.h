// SPDX-License-Identifier: GPL-3.0-or-later
// TTimer: a timer whose Enabled switch reports when it starts and stops running.
#pragma once

#include <QTimer>
#include <functional>

class TTimer : public QTimer {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr) : QTimer(parent) {}

    bool Enabled() const { return isActive(); }
    /// Starts or stops the timer. OnStartTimer runs when a stopped timer
    /// starts, OnStopTimer when a running one stops; nothing runs otherwise.
    void SetEnabled(bool on) {
        if (on == isActive())
            return;
        if (on) {
            start();
            if (OnStartTimer)
                OnStartTimer();
        } else {
            stop();
            if (OnStopTimer)
                OnStopTimer();
        }
    }

    std::function<void()> OnStartTimer;
    std::function<void()> OnStopTimer;
};
