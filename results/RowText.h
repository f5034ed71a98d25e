// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a result row: the size and the date of last change, written in
// the user's regional formats and read back for sorting. The window, saved
// searches and the command-line companion all write rows through these
// (library results_text, on Qt Core alone).
#pragma once

#include "platform/FileSystem.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace results {

/// The size text: the value in plain decimal digits, no grouping, no unit.
std::string SizeText(std::int64_t Size);

/// The date text of a file time in the user's regional formats (see
/// TDateFormat::Format).
std::string DateText(platform::TFileTime Time);

/// Milliseconds of local wall-clock time on one continuous scale (Julian day
/// times a day's milliseconds plus the milliseconds of the day), the scale on
/// which dates are sorted.
std::int64_t LocalMs(const QDate& Date, const QTime& Time);

/// The present moment on the LocalMs scale.
std::int64_t CurrentLocalMs();

/// One pair of regional formats (short date, long time) with the caches that
/// make writing and reading a million texts cheap: a date text is made once
/// per day and a time text once per second of the day.
class TDateFormat {
public:
    TDateFormat(QLocale UserLocale, QString ShortDate, QString LongTime);

    /// The user's formats (platform/Regional.h), made on first use.
    static TDateFormat& Regional();

    QString ShortDate() const { return FShortDate; }
    QString LongTime() const { return FLongTime; }

    /// The file time converted from UTC to local time with the zone's rule for
    /// that date (UTC when that fails), written as the short date, a blank and
    /// the long time; the blank and the time are left out when hours, minutes
    /// and seconds are all zero. Fractions of a second do not count.
    std::string Format(platform::TFileTime Time);

    /// A local date and time written the same way.
    std::string FormatLocal(const QDate& Date, const QTime& Time);

    /// Reads back a text in the form Format writes: the short date alone
    /// (midnight) or the short date, a blank and the long time. The moment on
    /// the LocalMs scale, or nothing for any other text.
    std::optional<std::int64_t> Parse(std::string_view Text);

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    /// Texts read back and what they gave. A sort reads a million of them:
    /// texts of up to 15 bytes are packed into an open-addressing table, so
    /// that a look-up costs no allocation and mostly one memory access.
    class TCache {
    public:
        /// The value stored for the text, or null.
        const std::int64_t* Find(std::string_view Text) const;
        /// Stores a value unless the text has one already.
        void Insert(std::string_view Text, std::int64_t Value);
        std::size_t size() const { return Used + Long.size(); }
        void Clear();

    private:
        struct TSlot {
            std::uint64_t A = 0, B = 0; ///< the bytes, then the length plus one
            std::int64_t Value = 0;
        };
        std::size_t SlotOf(std::uint64_t A, std::uint64_t B) const;
        std::vector<TSlot> Slots;
        std::size_t Used = 0;
        std::unordered_map<std::string, std::int64_t, THash, std::equal_to<>> Long;
    };

    std::optional<std::int64_t> ParseDate(std::string_view Text);
    std::optional<std::int64_t> ParseTime(std::string_view Text);
    const std::string& DatePart(int Year, int Month, int Day);
    const std::string& TimePart(int SecondOfDay);

    /// The texts of a day's seconds, kept by the minute as they are first
    /// written, so that a formatter costs next to nothing to make.
    class TSecondTexts {
    public:
        std::string& operator[](std::size_t SecondOfDay);

    private:
        std::array<std::unique_ptr<std::string[]>, 1440> Minutes;
    };

    QLocale Locale;
    QString FShortDate;
    QString FLongTime;
    std::unordered_map<std::int64_t, std::string> Days;
    TSecondTexts Seconds; ///< for formats not written directly
    std::string PlainTimeText;
    /// Blanks inside every date part, or -1 when that differs between days.
    int DateBlanks = 0;
    /// The long time is "HH:mm:ss".
    bool PlainTime = false;
    /// PlainTime, and the locale writes ASCII digits.
    bool AsciiTime = false;
    TCache DateReads;
    TCache TimeReads;
};

} // namespace results
