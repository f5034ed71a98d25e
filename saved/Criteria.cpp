// SPDX-License-Identifier: GPL-3.0-or-later
#include "saved/Criteria.h"

#include "saved/ValueText.h"

namespace saved {
namespace {

// Stores search criteria as key/value lines and reads them back in two stages. ReadCriteria parses
// the values and keeps the raw text of both days; Resolve then replaces what is unusable with
// fallbacks, while UnreadableDay reports a day that the date mode needs but that could not be
// parsed. Writing goes group by group, so a full set takes one WriteCriteria call per group.
const char* const MaskKeys[4] = {"Memo1_", "Memo2_", "Memo3_", "Memo4_"};

} // namespace

bool IsSelectableDateMode(std::int64_t mode) {
    return mode >= NoDateMode && mode <= LastDateMode;
}

void WriteCriteria(TKeyValueWriter& w, const TCriteria& c, TCriteriaKeys group) {
    switch (group) {
    case TCriteriaKeys::Folder:
        w.Line("Edit1", c.Folder);
        w.Bool("Unterordner", c.SubFolders);
        w.Bool("Showfolder", c.ShowFolders);
        w.Int("Zeit", c.DateMode);
        return;
    case TCriteriaKeys::Dates:
        w.Date("Zeit1", c.Date1);
        w.Date("Zeit2", c.Date2);
        return;
    // The named byte array must outlive the view that TrimBlanks gets into it.
    case TCriteriaKeys::Text: {
        const QByteArray text = c.Text.toUtf8();
        w.Line("SearchPattern", TrimBlanks(std::string_view(
                                    text.constData(), static_cast<std::size_t>(text.size()))));
        w.Bool("CaseSens", c.CaseSensitive);
        w.Bool("RegEx", c.Regex);
        w.Bool("WholeWord", c.WholeWord);
        return;
    }
    case TCriteriaKeys::Masks:
        // MaskKeys has four entries, so Masks must not grow beyond that without new keys.
        for (std::size_t m = 0; m < c.Masks.size(); ++m)
            w.List(MaskKeys[m], c.Masks[m]);
        return;
    }
}

TReadCriteria ReadCriteria(const TKeyValueFile& file) {
    TReadCriteria c;
    c.Lastdir = ToQString(file.Value("Lastdir"));
    c.Edit1 = ToQString(file.Value("Edit1"));
    c.Unterordner = ParseBool(file.Value("Unterordner"));
    // Unreadable text becomes 0 here, so Resolve's range check judges 0 and not a missing value.
    c.Zeit = ParseInt(file.Value("Zeit")).value_or(0);
    c.Zeit1Text = ToQString(file.Value("Zeit1"));
    c.Zeit2Text = ToQString(file.Value("Zeit2"));
    c.Zeit1 = ParseDay(file.Value("Zeit1"));
    c.Zeit2 = ParseDay(file.Value("Zeit2"));
    c.OpenDir = ToQString(file.Value("OpenDir"));
    c.SearchPattern = ToQString(TrimBlanks(file.Value("SearchPattern")));
    c.CaseSens = ParseBool(file.Value("CaseSens"));
    c.RegEx = ParseBool(file.Value("RegEx"));
    c.WholeWord = ParseBool(file.Value("WholeWord"));
    c.Showfolder = ParseBool(file.Value("Showfolder"));
    c.Namesort = ParseBool(file.Value("Namesort"));
    for (std::size_t m = 0; m < c.Memo.size(); ++m)
        c.Memo[m] = ReadList(file, MaskKeys[m]);
    return c;
}

TCriteria TReadCriteria::Resolve(const TCriteria& before, QDate today) const {
    TCriteria c;
    c.Folder = Edit1;
    c.SubFolders = Unterordner;
    c.ShowFolders = Showfolder;
    // The range is checked on the 64-bit value before the cast; otherwise 4294967297 could wrap to
    // 1 in a 32-bit int and pass as a mode.
    c.DateMode = IsSelectableDateMode(Zeit) ? static_cast<int>(Zeit) : before.DateMode;
    c.Date1 = Zeit1.value_or(today);
    c.Date2 = Zeit2.value_or(today);
    c.Text = SearchPattern;
    c.CaseSensitive = CaseSens;
    c.Regex = RegEx;
    c.WholeWord = WholeWord;
    c.Masks = Memo;
    return c;
}

// Gives the key with its raw text, such as "Zeit1=abc", or an empty string when each day the mode
// needs was parsed. A bad first day hides a bad second one.
QString TReadCriteria::UnreadableDay(int dateMode) const {
    // Every mode from "before" to "between" compares with the first day, only
    // "between" with the second.
    if (dateMode >= 1 && dateMode <= LastDateMode && !Zeit1)
        return QStringLiteral("Zeit1=") + Zeit1Text;
    if (dateMode == LastDateMode && !Zeit2)
        return QStringLiteral("Zeit2=") + Zeit2Text;
    return {};
}

} // namespace saved
