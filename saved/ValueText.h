// SPDX-License-Identifier: GPL-3.0-or-later
// The forms of values in key=value files as the reader takes them: truth
// values, numbers, dates, lists, and blanks around a value.
#pragma once

#include "saved/KeyValueFile.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string_view>

namespace saved {

/// The lines of a list written by TKeyValueWriter::List: as many keys as
/// prefix + "count" says (bounded by the keys present); blank lines skipped,
/// the others kept untrimmed.
QStringList ReadList(const TKeyValueFile& file, std::string_view prefix);

/// True for a number other than zero or "True" in any case; false for
/// everything else, the empty value included.
bool ParseBool(std::string_view value);
/// A decimal integer with an optional sign and nothing else around it.
std::optional<std::int64_t> ParseInt(std::string_view value);
/// A date in the given format (the regional short date format by default).
std::optional<QDate> ParseDate(std::string_view value, const QString& format = {});
/// A day in the ISO form (yyyy-MM-dd) or in the regional short date format,
/// so a day written under other regional settings (the C locale writes ISO)
/// is read as well.
std::optional<QDate> ParseDay(std::string_view value);

/// Text of a value for a control; values are UTF-8.
inline QString ToQString(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

/// Whether a text is empty once blanks and control characters are removed
/// from both ends.
bool IsBlank(std::string_view value);

/// Removes blanks and control characters (bytes up to 0x20) from both ends.
std::string_view TrimBlanks(std::string_view value);

} // namespace saved
