// SPDX-License-Identifier: GPL-3.0-or-later
// The criteria record and its keys: what the settings file and the saved
// search both write and read, without a window.
#include "saved/Criteria.h"
#include "saved/KeyValueFile.h"
#include "saved/KeyValueWriter.h"

#include <gtest/gtest.h>

using namespace saved;

namespace {

// The day handed to Resolve as today. A fixed value lets the cases that fall back to the current
// day compare against a known date, whatever the clock says.
const QDate Today(2024, 5, 17);

// Writes the four key groups one after the other into a single writer, so the result holds the
// whole record as ReadBack expects it.
std::string WriteAll(const TCriteria& c) {
    TKeyValueWriter w;
    for (TCriteriaKeys group :
         {TCriteriaKeys::Folder, TCriteriaKeys::Dates, TCriteriaKeys::Text, TCriteriaKeys::Masks})
        WriteCriteria(w, c, group);
    return w.Bytes();
}

// The way back: the bytes are parsed into keys, ReadCriteria takes the values out, and Resolve
// settles what the file leaves open. There before supplies the date mode when the stored number is
// outside the list, and Today fills in for days that cannot be read.
TCriteria ReadBack(std::string bytes, const TCriteria& before) {
    TKeyValueFile f;
    f.LoadFromBytes(std::move(bytes));
    return ReadCriteria(f).Resolve(before, Today);
}

// Flattens a record into one line so that a failed comparison prints every field. Text is not
// escaped: masks {"a", "b"} and {"a/b"} both give "a/b", and an empty list looks like a list of
// one empty mask. Where such differences matter, the records must be compared with == as well.
std::string Describe(const TCriteria& c) {
    QStringList parts{c.Folder,
                      QString::number(c.SubFolders),
                      QString::number(c.ShowFolders),
                      QString::number(c.DateMode),
                      c.Date1.toString(Qt::ISODate),
                      c.Date2.toString(Qt::ISODate),
                      c.Text,
                      QString::number(c.CaseSensitive),
                      QString::number(c.Regex),
                      QString::number(c.WholeWord)};
    for (const QStringList& masks : c.Masks)
        parts.append(masks.join("/"));
    return parts.join("|").toStdString();
}

// Regex and WholeWord are no parameters and keep what TCriteria starts with; a test that needs
// them sets them on the result.
TCriteria Record(QString folder, bool sub, bool show, int mode, QDate d1, QDate d2, QString text,
                 bool caseSensitive, std::array<QStringList, 4> masks) {
    TCriteria c;
    c.Folder = std::move(folder);
    c.SubFolders = sub;
    c.ShowFolders = show;
    c.DateMode = mode;
    c.Date1 = d1;
    c.Date2 = d2;
    c.Text = std::move(text);
    c.CaseSensitive = caseSensitive;
    c.Masks = std::move(masks);
    return c;
}

} // namespace

// Seven records make the round trip: the four of the table and three copies of the second one with
// the switches changed.
TEST(CriteriaKeys, ARecordSurvivesItsKeys) {
    // The record the controls held is the record they get back: every field,
    // every date mode the list can select, dates far from 1970 and values
    // holding "=" or "|".
    const TCriteria cases[] = {
        Record("", false, false, 0, Today, Today, "", false, {}),
        Record("/home/jörg/a=b ", true, true, 4, QDate(1969, 7, 20), QDate(2040, 2, 29), "Grüße",
               true,
               {QStringList{"*.txt", "*.md"}, QStringList{"*~"}, QStringList{"*/src*"},
                QStringList{"x|y=z"}}),
        Record("/daten", true, false, -1, QDate(2023, 12, 24), QDate(2023, 1, 1), "a b", false,
               {QStringList{}, QStringList{}, QStringList{}, QStringList{"  *.bak "}}),
        Record("/x", false, true, 3, QDate(9999, 12, 31), QDate(1, 1, 1), "=", true, {}),
    };
    std::vector<TCriteria> all(std::begin(cases), std::end(cases));
    // Each switch of the content search on its own, and both.
    for (const auto& [regex, word] : {std::pair{true, false}, {false, true}, {true, true}}) {
        TCriteria c = cases[1];
        // The literal holds a single backslash, so the pattern ends in \b. Together with the "|"
        // it shows that neither character is escaped or cut on the way.
        c.Text = QStringLiteral("Gr(ü|ue)ße\\b");
        c.Regex = regex;
        c.WholeWord = word;
        all.push_back(c);
    }
    TCriteria before;
    // None of the records uses mode 2, so a stored mode that was wrongly turned down and replaced
    // from before would show up as a difference.
    before.DateMode = 2;
    for (const TCriteria& c : all) {
        const std::string bytes = WriteAll(c);
        // The text comparison comes first for a readable message; the == after it catches what
        // Describe cannot tell apart.
        EXPECT_EQ(Describe(ReadBack(bytes, before)), Describe(c)) << bytes;
        EXPECT_EQ(ReadBack(bytes, before), c);
    }
}

TEST(CriteriaKeys, WhatIsNotKeptOnTheWayThrough) {
    // The text is stored trimmed of blanks and control characters; blank mask
    // lines mean nothing and are neither written nor read back.
    const TCriteria written = Record("/d", false, false, 1, Today, Today, " \tabc \r", false,
                                     {QStringList{"*.txt", "", "   ", "*.md"}, {}, {}, {}});
    const std::string bytes = WriteAll(written);
    // Including the key and the line end in the needle makes a blank left on either side of "abc"
    // fail the check.
    EXPECT_NE(bytes.find("SearchPattern=abc\r\n"), std::string::npos) << bytes;
    // The masks are numbered after the blank ones are dropped: "*.md" is the fourth line of the
    // list but is stored as number 1, and the count is 2, not 4.
    EXPECT_NE(bytes.find("Memo1_count=2\r\nMemo1_0=*.txt\r\nMemo1_1=*.md\r\n"), std::string::npos)
        << bytes;
    const TCriteria read = ReadBack(bytes, {});
    EXPECT_EQ(read.Text, QStringLiteral("abc"));
    EXPECT_EQ(read.Masks[saved::FilesIncluded], (QStringList{"*.txt", "*.md"}));
}

TEST(CriteriaKeys, MissingOrBadValuesGiveTheDefaults) {
    // Each argument differs from its counterpart in cleared, so a value that leaks from before
    // into the result is noticed.
    TCriteria before = Record("/vorher", true, true, 2, QDate(2000, 1, 1), QDate(2000, 1, 2),
                              "vorher", true, {QStringList{"*.vorher"}, {}, {}, {}});
    // Nothing of the file's absence is taken from before but the date mode:
    // missing keys clear the other fields, unparsable days become today.
    const TCriteria cleared = Record("", false, false, 0, Today, Today, "", false, {});
    struct Case {
        const char* what;
        std::string bytes;
        TCriteria expected;
    };
    // Applies a change to a copy of cleared, so an expected record names just the fields in which
    // it differs from the defaults.
    auto with = [&](auto change) {
        TCriteria c = cleared;
        change(c);
        return c;
    };
    // Two kinds of bad date mode are told apart: one that is absent, empty or no number gives 0,
    // while a number outside -1 to 4 keeps the 2 of before. Key names match in either case, as
    // "unterordner" shows. With Memo3_count=5 and a single line numbered 3, the gaps are skipped
    // and one mask remains.
    const Case cases[] = {
        {"no keys at all", "", cleared},
        {"no value", "Edit1=\r\nUnterordner=\r\nZeit=\r\nZeit1=\r\nMemo1_count=\r\n", cleared},
        {"words that are no Boolean", "Unterordner=yes\r\nShowfolder=ja\r\nCaseSens=wahr\r\n",
         cleared},
        {"Booleans in every written form", "unterordner=TRUE\r\nShowfolder=1\r\nCaseSens=-1\r\n",
         with([](TCriteria& c) { c.SubFolders = c.ShowFolders = c.CaseSensitive = true; })},
        {"the switches of the content search", "RegEx=-1\r\nwholeword=true\r\n",
         with([](TCriteria& c) { c.Regex = c.WholeWord = true; })},
        {"switches that are no Boolean", "RegEx=ja\r\nWholeWord=\r\n", cleared},
        {"a date mode that is no number", "Zeit=zwei\r\n", cleared},
        {"no date mode selected", "Zeit=-1\r\n", with([](TCriteria& c) { c.DateMode = -1; })},
        {"the last date mode", "Zeit=4\r\n", with([](TCriteria& c) { c.DateMode = 4; })},
        {"a date mode beyond the list keeps the selection", "Zeit=5\r\n",
         with([](TCriteria& c) { c.DateMode = 2; })},
        {"a date mode below none keeps the selection", "Zeit=-2\r\n",
         with([](TCriteria& c) { c.DateMode = 2; })},
        {"a huge date mode keeps the selection", "Zeit=99999999999\r\n",
         with([](TCriteria& c) { c.DateMode = 2; })},
        {"days in the ISO form, as the C locale writes them",
         "Zeit1=2023-12-24\r\nZeit2=2024-01-02\r\n", with([](TCriteria& c) {
             c.Date1 = QDate(2023, 12, 24);
             c.Date2 = QDate(2024, 1, 2);
         })},
        {"days in another regional format", "Zeit1=12/24/2023\r\nZeit2=24/12/2023\r\n", cleared},
        {"days that do not exist", "Zeit1=31.02.2023\r\nZeit2=00.00.0000\r\n", cleared},
        {"a mask count beyond the lines", "Memo3_count=5\r\nMemo3_3=*/src\r\n",
         with([](TCriteria& c) { c.Masks[saved::FoldersIncluded] = {"*/src"}; })},
        {"a negative mask count", "Memo2_count=-1\r\nMemo2_0=*.tmp\r\n", cleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(ReadBack(c.bytes, before)), Describe(c.expected));
    }
}

TEST(CriteriaKeys, TheDateModesTheListCanSelect) {
    for (std::int64_t mode = -3; mode <= 6; ++mode)
        EXPECT_EQ(IsSelectableDateMode(mode), mode >= -1 && mode <= 4) << mode;
    // The argument has to be judged at its full 64 bits: cut to 32 bits, this value would be 0,
    // which is a selectable mode.
    EXPECT_FALSE(IsSelectableDateMode(std::int64_t{1} << 32));
}
