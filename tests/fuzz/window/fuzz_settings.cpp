// SPDX-License-Identifier: GPL-3.0-or-later
// The settings reader on the real window, offscreen: each input is written as
// the settings file and restored into one window.
#include "app/Application.h"
#include "app/Unit1.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

TForm1* Form = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // A home of its own, so no settings file of the user is read or written.
    // On a memory file system where there is one: rewriting a file on a disk
    // can wait for the disk at every close.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QByteArray home = base.toUtf8() + "/dateisuche-fuzz-home";
    QDir().mkpath(QString::fromUtf8(home));
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    static auto* app = new TApplication(*argc, *argv);
    (void)app;
    Form = new TForm1();
    Unit1::SettingsFile = QString::fromUtf8(home) + "/fuzz.ini";
    Unit1::SettingsFolder.clear(); // never store on close
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        QFile f(Unit1::SettingsFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        Form->RestoreSettings();
    } catch (const std::exception&) {
        // Reported in the status bar by the caller; not a fault here.
    }
    return 0;
}
