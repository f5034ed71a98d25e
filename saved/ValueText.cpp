// SPDX-License-Identifier: GPL-3.0-or-later
// The forms of values as the reader of key=value files takes them.
#include "saved/ValueText.h"

#include "platform/Regional.h"

#include <charconv>

namespace saved {

// Turns the text of values into integers, truth values, dates and lists; text that does not fit
// gives an empty optional or false. ParseInt is the base: ParseBool tries it first, and ReadList
// reads its key count with it. ParseDay tries ParseDate with two formats in turn. TrimBlanks
// serves IsBlank, which decides the lines ReadList drops.
std::optional<std::int64_t> ParseInt(std::string_view value) {
    if (value.empty())
        return std::nullopt;
    std::size_t start = 0;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading "+".
    if (value[0] == '+' || value[0] == '-') {
        negative = value[0] == '-';
        start = 1;
    }
    if (start == value.size())
        return std::nullopt;
    std::int64_t result = 0;
    const auto [ptr, ec] =
        std::from_chars(value.data() + start, value.data() + value.size(), result);
    // Both tests are needed: ec catches a number out of range, ptr catches text left over, as in
    // "12x".
    if (ec != std::errc() || ptr != value.data() + value.size())
        return std::nullopt;
    return negative ? -result : result;
}

bool ParseBool(std::string_view value) {
    if (const auto n = ParseInt(value))
        return *n != 0;
    static constexpr std::string_view True = "true";
    if (value.size() == True.size()) {
        if (TKeyValueFile::TFoldEqual{}(value, True))
            return true;
    }
    // Numbers written with a fraction count as numbers too.
    if (!value.empty() && value.find_first_not_of("+-0123456789.eE") == std::string_view::npos) {
        // "0.5" is true and "0.0" false. The character test above keeps out "inf" and "nan", which
        // from_chars would read as numbers.
        double d = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), d);
        if (ec == std::errc() && ptr == value.data() + value.size())
            return d != 0;
    }
    return false;
}

std::optional<QDate> ParseDate(std::string_view value, const QString& format) {
    const QString fmt = format.isEmpty() ? platform::ShortDateFormat() : format;
    const QDate date = platform::RegionalLocale().toDate(ToQString(value), fmt);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> ParseDay(std::string_view value) {
    if (auto iso = ParseDate(value, QStringLiteral("yyyy-MM-dd")))
        return iso;
    return ParseDate(value);
}

std::string_view TrimBlanks(std::string_view value) {
    std::size_t b = 0;
    std::size_t e = value.size();
    // Without the cast, bytes from 0x80 on would be negative where char is signed and count as
    // blanks, cutting UTF-8 letters off the ends.
    while (b < e && static_cast<unsigned char>(value[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(value[e - 1]) <= 0x20)
        --e;
    return value.substr(b, e - b);
}

bool IsBlank(std::string_view value) {
    return TrimBlanks(value).empty();
}

QStringList ReadList(const TKeyValueFile& file, std::string_view prefix) {
    const std::string p(prefix);
    const std::optional<std::int64_t> count = ParseInt(file.Value(p + "count"));
    QStringList lines;
    if (!count || *count <= 0)
        return lines;
    // Only keys that exist are visited, so gaps close up: keys 0, 1 and 4 under a count of 5 give
    // at most three lines, and a line's place in the list need not be its index.
    for (const std::int64_t i : file.Indices(p, *count)) {
        const std::string_view value = file.Value(p + std::to_string(i));
        if (!IsBlank(value))
            lines.append(ToQString(value));
    }
    return lines;
}

} // namespace saved
