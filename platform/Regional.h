// SPDX-License-Identifier: GPL-3.0-or-later
// The user's regional date and time formats, taken from the locale
// environment (LC_ALL, LC_TIME, LANG).
#pragma once

#include <QLocale>
#include <QString>

namespace platform {

/// The locale whose formats the program uses for dates and times.
QLocale RegionalLocale();

/// The short date format, always with a four-digit year ("dd.MM.yyyy" for
/// German). Without any regional setting (the C locale) it is ISO "yyyy-MM-dd".
QString ShortDateFormat();

/// The long time format, always with seconds and never with a time-zone name
/// ("HH:mm:ss" for German).
QString LongTimeFormat();

/// Turns a locale's short date format into one with a four-digit year.
QString WidenYear(const QString& format);

/// Drops the time-zone name from a locale's long time format.
QString DropTimeZone(const QString& format);

} // namespace platform
