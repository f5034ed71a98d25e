// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/RowText.h"

#include "platform/Clock.h"
#include "platform/Regional.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace results {
namespace {

// Writes file sizes and local dates as row texts and reads date texts back into numbers that sort.
// Format splits a file time into calendar fields, then joins the results of DatePart and TimePart;
// Parse finds the blank between the two parts and hands each to ParseDate or ParseTime. Texts made
// through the locale are also entered in the read caches, so reading them back seldom needs the
// locale. Even Parse changes these caches, and without a lock, so calls on one formatter must not
// overlap.
constexpr std::int64_t DayMs = 86'400'000;
// Stored in the read caches for a text the locale could not read, so that the failure is
// remembered too. No valid day number or time of day has this value.
constexpr std::int64_t Unreadable = INT64_MIN;
// Read-back caches are dropped when they grow past this, so a list full of
// foreign texts cannot make them grow without bound.
constexpr std::size_t MaxReadCache = 1 << 18;

struct TCivil {
    std::int64_t Year;
    int Month;
    int Day;
    int SecondOfDay;
};

/// UTC calendar fields of a second count (proleptic Gregorian calendar).
TCivil UtcCivil(std::int64_t sec) {
    // Division rounds toward zero, so times before 1970 need the correction: second -1 gives day 0
    // and rest -1, which become day -1 and second 86399.
    std::int64_t days = sec / 86400;
    std::int64_t rest = sec % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Howard Hinnant's days-to-civil algorithm.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    // The corrections for leap days keep the last day of an era in year 399: (146096 - 100 + 4 -
    // 1) / 365 is 399, where a plain 146096 / 365 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Years run from March here, so a leap day comes last, and January and February (mp 10 and 11)
    // belong to the next calendar year. Day 0 gives doy 306, mp 10 and so 1 January 1970.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yoe + era * 400 + (month <= 2);
    return {year, month, day, static_cast<int>(rest)};
}

TCivil LocalCivil(platform::TFileTime t) {
    platform::TLocalDateTime local;
    if (platform::LocalTimeOf(t.Sec, local))
        return {local.Year, static_cast<int>(local.Month), static_cast<int>(local.Day),
                local.SecondOfDay};
    return UtcCivil(t.Sec);
}

// A 64-bit second count can reach years that do not fit an int. Years beyond the limits share the
// text of the limit.
int ClampYear(std::int64_t year) {
    return static_cast<int>(std::clamp<std::int64_t>(year, -999'999, 999'999));
}

} // namespace

std::string SizeText(std::int64_t Size) {
    // The longest value has 19 digits and a sign, so the conversion always fits and its error code
    // needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Size);
    return std::string(buffer, result.ptr);
}

std::string DateText(platform::TFileTime Time) {
    return TDateFormat::Regional().Format(Time);
}

std::int64_t LocalMs(const QDate& Date, const QTime& Time) {
    // Every day counts as 24 hours, even one on which the clocks change: differences are between
    // clock readings, not elapsed time.
    return Date.toJulianDay() * DayMs + (Time.isValid() ? Time.msecsSinceStartOfDay() : 0);
}

std::int64_t CurrentLocalMs() {
    // Read once, so that date and time belong to the same moment even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return LocalMs(now.date(), now.time());
}

TDateFormat::TDateFormat(QLocale UserLocale, QString ShortDate, QString LongTime)
    : Locale(std::move(UserLocale)), FShortDate(std::move(ShortDate)),
      FLongTime(std::move(LongTime)) {
    // A formatter starts from the zone in force now.
    platform::ReadTimeZone();
    // Blanks inside the date part, the same for every day unless month or
    // day names differ in them.
    for (int month = 1; month <= 12; ++month) {
        // Seven days in a row cover every weekday name in each month. Once a count differs,
        // DateBlanks is -1, which no later count equals, so it stays -1.
        for (int day = 3; day <= 9; ++day) {
            const QString text = this->Locale.toString(QDate(2001, month, day), FShortDate);
            const int blanks = static_cast<int>(text.count(u' '));
            if (month == 1 && day == 3)
                DateBlanks = blanks;
            else if (blanks != DateBlanks)
                DateBlanks = -1;
        }
    }
    PlainTime = FLongTime == QLatin1String("HH:mm:ss");
    // Kept apart from PlainTime because a locale with other digits must write through Qt, even
    // when the pattern is the plain one.
    AsciiTime = PlainTime && this->Locale.zeroDigit() == QLatin1String("0");
}

TDateFormat& TDateFormat::Regional() {
    // Built on the first call only; the regional settings are read at that moment, and all callers
    // share the caches.
    static TDateFormat format(platform::RegionalLocale(), platform::ShortDateFormat(),
                              platform::LongTimeFormat());
    return format;
}

const std::string& TDateFormat::DatePart(int Year, int Month, int Day) {
    // Month stays below 16 and day below 32, so no two dates share a key: 2024-03-05 gives (2024 *
    // 16 + 3) * 32 + 5 = 1036389.
    const std::int64_t key = (static_cast<std::int64_t>(Year) * 16 + Month) * 32 + Day;
    auto it = Days.find(key);
    if (it != Days.end())
        return it->second;
    if (Days.size() >= MaxReadCache)
        Days.clear();
    // QDate has no year 0, so the date can be invalid; its text is then kept in Days but not
    // offered for reading back.
    const QDate date(Year, Month, Day);
    std::string text = Locale.toString(date, FShortDate).toStdString();
    // What was written reads back without asking the locale again.
    if (DateReads.size() < MaxReadCache && date.isValid())
        DateReads.Insert(text, date.toJulianDay());
    return Days.emplace(key, std::move(text)).first->second;
}

const std::string& TDateFormat::TimePart(int SecondOfDay) {
    if (AsciiTime) {
        // Written directly: asking the locale costs more than the rest of a
        // row, and ParseTime reads this form without the table.
        const int h = SecondOfDay / 3600, m = SecondOfDay / 60 % 60, s = SecondOfDay % 60;
        const char digits[8] = {char('0' + h / 10), char('0' + h % 10), ':',
                                char('0' + m / 10), char('0' + m % 10), ':',
                                char('0' + s / 10), char('0' + s % 10)};
        // One buffer serves every call, so the caller must copy the text before asking for the
        // next.
        PlainTimeText.assign(digits, sizeof digits);
        return PlainTimeText;
    }
    std::string& text = Seconds[static_cast<std::size_t>(SecondOfDay)];
    // An empty entry is one not written yet.
    if (text.empty()) {
        text = Locale.toString(QTime(0, 0).addSecs(SecondOfDay), FLongTime).toStdString();
        if (TimeReads.size() < MaxReadCache)
            TimeReads.Insert(text, std::int64_t{SecondOfDay} * 1000);
    }
    return text;
}

std::string TDateFormat::Format(platform::TFileTime Time) {
    const TCivil c = LocalCivil(Time);
    std::string text = DatePart(ClampYear(c.Year), c.Month, c.Day);
    // Midnight leaves the time out, and Parse reads a date alone as midnight, so the two agree.
    if (c.SecondOfDay != 0) {
        text += ' ';
        text += TimePart(c.SecondOfDay);
    }
    return text;
}

std::string TDateFormat::FormatLocal(const QDate& Date, const QTime& Time) {
    std::string text = DatePart(Date.year(), Date.month(), Date.day());
    // Whole seconds decide: 00:00:00.999 counts as zero and gives the date alone.
    const int second = Time.isValid() ? Time.msecsSinceStartOfDay() / 1000 : 0;
    if (second != 0) {
        text += ' ';
        text += TimePart(second);
    }
    return text;
}

namespace {

/// Packs a text of up to 15 bytes and its length into two words; false for
/// longer texts.
bool Pack(std::string_view text, std::uint64_t& a, std::uint64_t& b) {
    if (text.size() > 15)
        return false;
    unsigned char bytes[16] = {};
    if (!text.empty()) // an empty view may hold no pointer at all
        std::memcpy(bytes, text.data(), text.size());
    // The last byte is 1 to 16, never 0, so B is nonzero even for an empty text and zero can mark
    // a free slot. It also tells a short text from one that ends in zero bytes.
    bytes[15] = static_cast<unsigned char>(text.size() + 1);
    std::memcpy(&a, bytes, 8);
    std::memcpy(&b, bytes + 8, 8);
    return true;
}

} // namespace

std::size_t TDateFormat::TCache::SlotOf(std::uint64_t A, std::uint64_t B) const {
    const std::uint64_t h = (A * 0x9E3779B97F4A7C15ull) ^ (B * 0xC2B2AE3D27D4EB4Full);
    // The shift brings high bits down, since the mask keeps only low ones. The mask needs a table
    // size that is a power of two.
    return static_cast<std::size_t>((h ^ (h >> 29)) & (Slots.size() - 1));
}

const std::int64_t* TDateFormat::TCache::Find(std::string_view Text) const {
    std::uint64_t a = 0, b = 0;
    if (!Pack(Text, a, b)) {
        const auto it = Long.find(Text);
        return it == Long.end() ? nullptr : &it->second;
    }
    // Without this, the mask made from size 0 would have all bits set and the probe would read
    // outside the table.
    if (Slots.empty())
        return nullptr;
    // Only a match or a free slot ends this loop; Insert guarantees free slots by keeping half the
    // table empty. The pointer returned holds until the next Insert or Clear.
    for (std::size_t i = SlotOf(a, b);; i = (i + 1) & (Slots.size() - 1)) {
        const TSlot& slot = Slots[i];
        if (slot.B == 0)
            return nullptr;
        if (slot.A == a && slot.B == b)
            return &slot.Value;
    }
}

void TDateFormat::TCache::Insert(std::string_view Text, std::int64_t Value) {
    std::uint64_t a = 0, b = 0;
    if (!Pack(Text, a, b)) {
        Long.emplace(std::string(Text), Value);
        return;
    }
    // At most half full, so that a probe ends soon.
    if (2 * (Used + 1) > Slots.size()) {
        // Sizes go 1024, 2048 and so on, staying powers of two; with 1024 slots, the 513th entry
        // makes the table grow.
        std::vector<TSlot> old(std::max<std::size_t>(1024, 2 * Slots.size()));
        old.swap(Slots);
        Used = 0;
        for (const TSlot& slot : old)
            if (slot.B != 0) {
                // The larger mask changes the places, so each entry is placed anew. They all
                // differ, so finding a free slot is enough.
                std::size_t i = SlotOf(slot.A, slot.B);
                while (Slots[i].B != 0)
                    i = (i + 1) & (Slots.size() - 1);
                Slots[i] = slot;
                ++Used;
            }
    }
    std::size_t i = SlotOf(a, b);
    for (; Slots[i].B != 0; i = (i + 1) & (Slots.size() - 1))
        if (Slots[i].A == a && Slots[i].B == b)
            return;
    Slots[i] = {a, b, Value};
    ++Used;
}

std::string& TDateFormat::TSecondTexts::operator[](std::size_t SecondOfDay) {
    // Second 45296 is entry 56 of minute 754. Blocks never move once made, so references into them
    // stay valid.
    std::unique_ptr<std::string[]>& minute = Minutes[SecondOfDay / 60];
    if (!minute)
        minute = std::make_unique<std::string[]>(60);
    return minute[SecondOfDay % 60];
}

void TDateFormat::TCache::Clear() {
    Slots.clear();
    Slots.shrink_to_fit();
    Used = 0;
    Long.clear();
}

std::optional<std::int64_t> TDateFormat::ParseDate(std::string_view Text) {
    const std::int64_t* found = DateReads.Find(Text);
    if (!found) {
        // Cleared before the insertion, not after, so that the look-up below always finds the new
        // entry.
        if (DateReads.size() >= MaxReadCache)
            DateReads.Clear();
        const QDate date = Locale.toDate(
            QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())), FShortDate);
        DateReads.Insert(Text, date.isValid() ? date.toJulianDay() : Unreadable);
        found = DateReads.Find(Text);
    }
    if (*found == Unreadable)
        return std::nullopt;
    return *found;
}

std::optional<std::int64_t> TDateFormat::ParseTime(std::string_view Text) {
    // The common format read directly: a sort reads a million times, and the
    // table of every second of the day does not stay in the caches.
    if (PlainTime && Text.size() == 8 && Text[2] == ':' && Text[5] == ':') {
        const auto two = [&](std::size_t at) {
            // A character below '0' wraps to a huge unsigned value, so one comparison rejects both
            // sides. The 99 then fails each range check below.
            const unsigned hi = static_cast<unsigned char>(Text[at]) - unsigned{'0'};
            const unsigned lo = static_cast<unsigned char>(Text[at + 1]) - unsigned{'0'};
            return hi < 10 && lo < 10 ? static_cast<int>(hi * 10 + lo) : 99;
        };
        const int h = two(0), m = two(3), s = two(6);
        // Anything out of range, such as "24:00:00", goes on to the table and the locale, which
        // decide.
        if (h < 24 && m < 60 && s < 60)
            return (std::int64_t{h} * 3600 + m * 60 + s) * 1000;
    }
    const std::int64_t* found = TimeReads.Find(Text);
    if (!found) {
        if (TimeReads.size() >= MaxReadCache)
            TimeReads.Clear();
        const QTime time = Locale.toTime(
            QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())), FLongTime);
        TimeReads.Insert(Text, time.isValid() ? time.msecsSinceStartOfDay() : Unreadable);
        found = TimeReads.Find(Text);
    }
    if (*found == Unreadable)
        return std::nullopt;
    return *found;
}

std::optional<std::int64_t> TDateFormat::Parse(std::string_view Text) {
    // The blank that separates date and time is the one after the blanks of
    // the date itself; where month or day names make that count vary, every
    // blank is a candidate.
    if (DateBlanks >= 0) {
        std::size_t blank = std::string_view::npos;
        std::size_t from = 0;
        // With two blanks in the date, "5 March 2024 12:34:56" is split at its third blank; "5
        // March 2024" has no third and is read as a date alone.
        for (int i = 0; i <= DateBlanks; ++i) {
            blank = Text.find(' ', from);
            if (blank == std::string_view::npos)
                break;
            from = blank + 1;
        }
        if (blank == std::string_view::npos) {
            const auto day = ParseDate(Text);
            return day ? std::optional(*day * DayMs) : std::nullopt;
        }
        const auto day = ParseDate(Text.substr(0, blank));
        // All that follows the separator goes to ParseTime, so a time may hold blanks itself, as
        // before an AM or PM mark.
        const auto ms = day ? ParseTime(Text.substr(blank + 1)) : std::nullopt;
        return ms ? std::optional(*day * DayMs + *ms) : std::nullopt;
    }
    // Splits are tried from the left, and the first whose two parts both read wins. The whole text
    // is tried as a date only after all have failed.
    for (std::size_t blank = Text.find(' '); blank != std::string_view::npos;
         blank = Text.find(' ', blank + 1)) {
        const auto day = ParseDate(Text.substr(0, blank));
        if (!day)
            continue;
        if (const auto ms = ParseTime(Text.substr(blank + 1)))
            return *day * DayMs + *ms;
    }
    const auto day = ParseDate(Text);
    return day ? std::optional(*day * DayMs) : std::nullopt;
}

} // namespace results
