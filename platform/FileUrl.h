// SPDX-License-Identifier: GPL-3.0-or-later
// File URLs made from paths as the system gives them, as bytes; a name that is
// not valid UTF-8 keeps its bytes in the URL's percent-encoding.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <string_view>

namespace platform {

/// The encoded file URL of an absolute path: "file://" and the path's bytes,
/// percent-encoded except for "/" and the unreserved characters.
QByteArray EncodedFileUrl(std::string_view Path);

/// The same URL as a QUrl; its encoded form still holds the path's bytes.
QUrl FileUrl(std::string_view Path);

} // namespace platform
