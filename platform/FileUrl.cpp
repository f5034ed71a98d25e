// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileUrl.h"

namespace platform {

// Percent-encodes the path's raw bytes first, then has QUrl parse that text, so no step decodes
// the name.
QByteArray EncodedFileUrl(std::string_view Path) {
    const QByteArray bytes(Path.data(), static_cast<qsizetype>(Path.size()));
    return QByteArrayLiteral("file://") + bytes.toPercentEncoding("/");
}

QUrl FileUrl(std::string_view Path) {
    return QUrl::fromEncoded(EncodedFileUrl(Path), QUrl::StrictMode);
}

} // namespace platform
