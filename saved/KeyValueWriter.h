// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the program's key=value text files: the lines built in memory, then
// written whole through the platform's atomic file.
#pragma once

#include "platform/AtomicFile.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>

namespace saved {

/// Builds a key=value file in memory: UTF-8, CR LF after every line. A value
/// never starts a new line, whatever it holds: its line ends (and NUL bytes,
/// which no reader takes) are written as blanks.
class TKeyValueWriter {
public:
    void Line(std::string_view key, std::string_view value);
    void Line(std::string_view key, const QString& value);
    void Bool(std::string_view key, bool value) { Line(key, std::string_view(value ? "-1" : "0")); }
    void Int(std::string_view key, std::int64_t value) { Line(key, std::to_string(value)); }
    /// A date in the regional short date format; an invalid date as "".
    void Date(std::string_view key, const QDate& value);
    /// prefix + "count" with the number of lines, then prefix + i for every
    /// line, empty ones included.
    void List(std::string_view prefix, const QStringList& lines);

    const std::string& Bytes() const { return Buffer; }
    /// Writes the bytes through a temporary file renamed over path.
    bool Commit(const std::string& path, std::string* error) const;

protected:
    std::string Buffer;
};

/// The message of a file that cannot be written, with the system's reason.
std::string CannotSaveMessage(const std::string& path, const std::string& reason);

/// Files are replaced whole through the platform's atomic file.
using platform::TAtomicFile;
using platform::WriteFileAtomically;

} // namespace saved
