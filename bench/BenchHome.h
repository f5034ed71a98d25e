// SPDX-License-Identifier: GPL-3.0-or-later
// Set-up and figures shared by the benchmark harnesses.
#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <vector>

/// Offscreen unless the caller chose a platform, and a home of its own, so
/// that no settings file of the user is read. Make it before the application
/// and keep it while the application lives.
class TBenchHome {
public:
    TBenchHome() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!Home.isValid())
            return;
        qputenv("HOME", Home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (Home.path() + "/.config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (Home.path() + "/.local/share").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", Home.path().toLocal8Bit());
    }

private:
    QTemporaryDir Home;
};

/// The middle of the values (of the two in the middle, their mean).
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
