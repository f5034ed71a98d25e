// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Shell.h"

#include "platform/FileUrl.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace platform {

namespace {

// Long enough for a file manager that is started on demand to open its window.
constexpr int FileManagerTimeoutMs = 5000;

} // namespace

bool OpenWithAssociatedProgram(const std::string& Path) {
    return QDesktopServices::openUrl(FileUrl(Path));
}

bool SessionBusAvailable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without either, the bus library would try to start a bus of its own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

QDBusMessage FileManagerMessage(const char* Method, const std::vector<std::string>& Paths) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(Method));
    QStringList uris;
    uris.reserve(static_cast<qsizetype>(Paths.size()));
    for (const std::string& path : Paths)
        uris.append(QString::fromLatin1(EncodedFileUrl(path)));
    message << uris << QString();
    return message;
}

void AskFileManager(QObject* Context, const char* Method, const std::vector<std::string>& Paths,
                    std::function<void()> Fallback) {
    if (!SessionBusAvailable()) {
        Fallback();
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Fallback();
        return;
    }
    // A file manager that is not running but can be started is started by the
    // bus; without one the bus answers at once with an error.
    const QDBusPendingCall call =
        bus.asyncCall(FileManagerMessage(Method, Paths), FileManagerTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(call, Context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [Fallback = std::move(Fallback)](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         if (done->isError() && done->error().type() != QDBusError::NoReply &&
                             done->error().type() != QDBusError::Timeout)
                             Fallback();
                     });
}

} // namespace platform
