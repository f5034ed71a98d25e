// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point. Qt aborts without a display, and gtest_discover_tests runs
// the binaries too, so the platform defaults to offscreen. Every run gets a
// fresh home folder so that no settings file or documents folder of the user
// is read or written.
#ifdef DATEISUCHE_TEST_WINDOW
#include "app/Application.h"
using TestApplication = TApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir home;
    // One screen of a desktop's size, so that windows are not squeezed into
    // the offscreen platform's small default screen.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") && home.isValid()) {
        QFile config(home.path() + "/screens.json");
        if (config.open(QIODevice::WriteOnly))
            config.write(R"({"screens":[{"name":"screen","x":0,"y":0,"width":1920,)"
                         R"("height":1200,"logicalDpi":96}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toLocal8Bit());
    } else if (platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (home.isValid()) {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    }
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Regional formats are pinned to German, the program's own language;
    // a test that needs another locale sets QLocale's default itself.
    if (qEnvironmentVariableIsEmpty("DATEISUCHE_TEST_KEEP_LOCALE")) {
        qputenv("LC_ALL", "de_DE.UTF-8");
        qputenv("LANG", "de_DE.UTF-8");
    }

    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
