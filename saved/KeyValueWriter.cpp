// SPDX-License-Identifier: GPL-3.0-or-later
// Building key=value files in memory and writing them whole.
#include "saved/KeyValueWriter.h"

#include "platform/Regional.h"
#include "saved/ValueText.h"

#include <QByteArray>

namespace saved {

// Only the value is rid of line breaks. The key goes out as given, so it must hold neither "=" nor
// a line break, or the reader would split the line elsewhere.
void TKeyValueWriter::Line(std::string_view key, std::string_view value) {
    Buffer.append(key);
    Buffer.push_back('=');
    const std::size_t start = Buffer.size();
    Buffer.append(value);
    // The length is given because the set itself contains a NUL, at which a plain literal would
    // end. Each byte is replaced singly, so CR LF inside a value becomes two blanks.
    static constexpr std::string_view Breaks("\r\n\0", 3);
    for (std::size_t at = Buffer.find_first_of(Breaks, start); at != std::string::npos;
         at = Buffer.find_first_of(Breaks, at + 1))
        Buffer[at] = ' ';
    Buffer.append("\r\n");
}

void TKeyValueWriter::Line(std::string_view key, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    Line(key, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void TKeyValueWriter::Date(std::string_view key, const QDate& value) {
    if (!value.isValid()) {
        Line(key, std::string_view());
        return;
    }
    Line(key, platform::RegionalLocale().toString(value, platform::ShortDateFormat()));
}

void TKeyValueWriter::List(std::string_view prefix, const QStringList& lines) {
    // Blank lines are dropped on reading, so they are not written either:
    // the count then says what the file holds.
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString& line : lines) {
        if (!IsBlank(line.toStdString()))
            kept.append(line);
    }
    const std::string p(prefix);
    // Both the count and the numbers follow the kept lines: "*.c", a blank line and "*.h" under
    // "Memo1_" give Memo1_count=2, Memo1_0=*.c and Memo1_1=*.h, without a gap.
    Int(p + "count", kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        Line(p + std::to_string(i), kept[i]);
}

bool TKeyValueWriter::Commit(const std::string& path, std::string* error) const {
    // Buffer stays as it is, so a failed write can be tried again with the same content.
    return WriteFileAtomically(path, Buffer, error);
}

std::string CannotSaveMessage(const std::string& path, const std::string& reason) {
    return "Datei \"" + path + "\" kann nicht gespeichert werden: " + reason;
}

} // namespace saved
