// Well-known folders through Qt's standard locations.
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString DocumentsFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        return {};
    if (!QDir().mkpath(dir))
        return {};
    return dir;
}

} // namespace platform
