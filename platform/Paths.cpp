// SPDX-License-Identifier: GPL-3.0-or-later
// Well-known folders through Qt's standard locations.
#include "platform/Paths.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace platform {

QString ConfigFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/dateisuche");
}

QString DocumentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool MakeFolder(const QString& path) {
    const std::string bytes = QFile::encodeName(path).toStdString();
    if (bytes.empty())
        return false;
    // Each parent in turn, from the root down; those there already stay as
    // they are.
    for (std::size_t slash = bytes.find('/', 1); slash != std::string::npos;
         slash = bytes.find('/', slash + 1))
        ::mkdir(bytes.substr(0, slash).c_str(), 0700);
    if (::mkdir(bytes.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::stat(bytes.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
