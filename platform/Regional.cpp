// SPDX-License-Identifier: GPL-3.0-or-later
// Regional formats. Qt's locale data gives two-digit years in short dates and a
// zone name in long times; a two-digit year would read back a century off.
#include "platform/Regional.h"

#include <QRegularExpression>

namespace platform {

QLocale RegionalLocale() {
    return QLocale::system();
}

QString WidenYear(const QString& format) {
    QString out;
    out.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == u'y') {
            qsizetype n = 0;
            while (i + n < format.size() && format[i + n] == u'y')
                ++n;
            out += QStringLiteral("yyyy");
            i += n;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString DropTimeZone(const QString& format) {
    QString out = format;
    // "t", "tt", "ttt" or "tttt" with its surrounding blanks or brackets.
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?\\bt{1,4}\\b\\)?"));
    out.remove(zone);
    return out.trimmed();
}

QString ShortDateFormat() {
    const QLocale locale = RegionalLocale();
    if (locale.language() == QLocale::C)
        return QStringLiteral("yyyy-MM-dd");
    return WidenYear(locale.dateFormat(QLocale::ShortFormat));
}

QString LongTimeFormat() {
    const QLocale locale = RegionalLocale();
    if (locale.language() == QLocale::C)
        return QStringLiteral("HH:mm:ss");
    QString format = DropTimeZone(locale.timeFormat(QLocale::LongFormat));
    if (!format.contains(u's'))
        format += QStringLiteral(":ss");
    return format;
}

} // namespace platform
