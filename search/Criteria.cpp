// SPDX-License-Identifier: GPL-3.0-or-later
// The date filter and the rules that decide about an entry of a walk.
#include "search/Criteria.h"

#include "platform/Clock.h"

#include <algorithm>
#include <limits>

namespace search {

namespace {

// Julian day number of 1970-01-01.
constexpr std::int64_t UnixEpochJulianDay = 2440588;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

/// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

std::int64_t DayValue(QDate Date) {
    if (!Date.isValid())
        return std::numeric_limits<std::int64_t>::min();
    return Date.toJulianDay() - UnixEpochJulianDay;
}

std::int64_t FileDay(platform::TFileTime Time) {
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (platform::LocalDate(Time.Sec, year, month, day))
        return DaysFromCivil(year, month, day);
    return FloorDiv(Time.Sec, 86400);
}

bool DateVerdict(int DateMode, std::int64_t F, std::int64_t D1, std::int64_t D2) {
    switch (DateMode) {
    case dmBefore:
        return F <= D1;
    case dmAfter:
        return F >= D1;
    case dmOn:
        return F == D1;
    case dmBetween:
        return D1 <= F && F <= D2;
    default:
        return true;
    }
}

bool DateFilterActive(const TSearchCriteria& Criteria) {
    return Criteria.DateMode >= dmBefore && Criteria.DateMode <= dmBetween;
}

bool DatePasses(const TSearchCriteria& Criteria, platform::TFileTime LastChange) {
    // The file's day is only worked out when a mode needs it.
    if (!DateFilterActive(Criteria))
        return true;
    return DateVerdict(Criteria.DateMode, FileDay(LastChange), DayValue(Criteria.Date1),
                       DayValue(Criteria.Date2));
}

TTextOptions TextOptionsOf(const TSearchCriteria& Criteria) {
    return {Criteria.CaseSensitive, Criteria.Regex, Criteria.WholeWord};
}

std::shared_ptr<const TPattern> PatternOf(const TSearchCriteria& Criteria) {
    const TTextOptions options = TextOptionsOf(Criteria);
    if (!options.Regex || !TextFilterActive(Criteria.Text))
        return nullptr;
    return CompilePattern(Criteria.Text, options);
}

bool TextFilterActive(const QString& Text) {
    // Trimming drops every character up to the blank, control characters
    // included; anything else left over makes the filter active.
    return std::any_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() > 0x20; });
}

bool FolderPassesMasks(bool ValidDirectoryInclude, bool ValidDirectoryExclude) {
    return ValidDirectoryInclude && !ValidDirectoryExclude;
}

bool IsExistingFile(const std::optional<platform::TEntryState>& State) {
    return State && !State->IsDirectory && !platform::IsDanglingLink(*State);
}

bool FileNamePasses(bool ValidMaskInclude, bool ValidMaskExclude) {
    return ValidMaskInclude && !ValidMaskExclude;
}

} // namespace search
