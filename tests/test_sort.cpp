// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting without a window: the text comparison, size values, the compare
// rule, and the key sort that must give the rule's order.
#include "results/ResultModel.h"
#include "results/RowText.h"
#include "results/Sort.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using results::CompareText;

// Reduces a compare result to -1, 0 or 1, because CompareText returns byte differences whose size
// the case table does not care about. For -2 this is 0 - 1 = -1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Each pair is compared in both orders and the second result must have the opposite sign. A
// comparison that failed this would not be usable for sorting.
TEST(SortRule, TextComparisonFoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"readme.txt", "README.TXT", 0},
        {"ärger", "Ärger", 1},                 // 0xC3 0xA4 against 0xC3 0x84: no folding
        {"/A/z.txt", "/AB/y.txt", -1},         // "/" sorts before letters
        {"C:\\AB\\y.txt", "C:\\A\\z.txt", -1}, // "\" sorts after letters
        {"a1", "a10", -1},
        {"a10", "a2", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"", "a", -1},
        {"_", "a", 1}, // a counts as A (0x41), below "_" (0x5F)
        {"datei-mit-einem-langen-namen-0001.txt", "DATEI-MIT-EINEM-LANGEN-NAMEN-0002.TXT", -1},
        {"gleicher-langer-anfang-der-pfade/x", "gleicher-langer-anfang-der-pfade/x", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(CompareText(c.b, c.a)), -c.sign) << c.b << " / " << c.a;
    }
    // The result is the difference of the mapped bytes, or 1 for a prefix.
    EXPECT_EQ(CompareText("a", "c"), -2);
    // Folding maps "a" to 0x41 before the subtraction, so the result is 95 - 65 = 30. Without
    // folding, "a" (0x61) would lie above "_" and the sign would flip.
    EXPECT_EQ(CompareText("_", "a"), 0x5F - 0x41);
    EXPECT_EQ(CompareText("abc", "ab"), 1);
    // 255 - 65 = 190. Read as signed char, 0xFF would be -1 and sort below the letters, which
    // would put UTF-8 text before ASCII.
    EXPECT_EQ(CompareText("\xff", "a"), 0xFF - 0x41) << "bytes count as unsigned";
}

TEST(SortRule, FileNamePartAndSizeValue) {
    // The name is what follows the last "/". Without a "/" it is the whole text, and a path ending
    // in "/" has an empty name.
    const std::pair<const char*, const char*> names[] = {
        {"/a/b/c.txt", "c.txt"},
        {"ohne", "ohne"},
        {"/ordner/", ""},
        // Only "/" separates names: ":" and "\\" are characters of a name.
        {"/a/Treffen 10:30.txt", "Treffen 10:30.txt"},
        {"/a/C:\\a\\b.txt", "C:\\a\\b.txt"},
        {"c:b.txt", "c:b.txt"},
    };
    for (const auto& [path, name] : names)
        EXPECT_EQ(results::FileNamePart(path), name) << path;

    // A size is one optional sign followed by digits up to the end of the text. Anything else
    // gives 0, so for sorting it equals a real 0. The last two rows mark the upper limit:
    // INT64_MAX is read, and one more gives 0 instead of a wrapped or clamped value.
    const std::pair<const char*, std::int64_t> sizes[] = {
        {"123", 123},
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"12a", 0},
        {" 5", 0},
        {"--5", 0},
        {"+-5", 0},
        {"-", 0},
        {"5000000000", 5'000'000'000},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
    };
    for (const auto& [text, value] : sizes)
        EXPECT_EQ(results::SizeValue(text), value) << text;
}

// Gives each test a fresh model that reads dates in the German format, together with the same
// format and a fixed "now" to pass to the sort.
class SortTest : public ::testing::Test {
protected:
    // The format is set before a test adds rows, so date texts are read as German ones from the
    // first Add on.
    SortTest()
        : dates(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("dd.MM.yyyy"),
                QStringLiteral("HH:mm:ss")) {
        model.SetDateFormat(dates);
    }

    struct R {
        std::string caption, size, date;
    };
    // Appends to the rows already there. A test that wants a second, separate list has to call
    // model.Clear() first.
    void Fill(const std::vector<R>& rows) {
        for (const R& r : rows)
            model.Add(r.caption, r.size, r.date);
    }
    // Returns the captions in sorted order. The sort yields row numbers, which are looked up in
    // the model here, so one filled model can serve many rules. The callback returns true each
    // time, which lets the sort run to its end.
    std::vector<std::string> Sorted(results::TSortRule rule, std::int64_t nowMs) {
        const auto order =
            results::SortOrder(model, model.Count(), rule, dates, nowMs, [] { return true; });
        EXPECT_TRUE(order);
        std::vector<std::string> out;
        for (std::uint32_t i : *order)
            out.emplace_back(model.Caption(static_cast<int>(i)));
        return out;
    }

    results::TDateFormat dates;
    results::TResultModel model;
    // A fixed moment keeps the results independent of the clock. It lies between the past and the
    // future dates used in the rows, so the place of an unreadable date can be told.
    const std::int64_t now = results::LocalMs(QDate(2024, 6, 1), QTime(12, 0));
};

// A rule lists column, name sort and direction. Column 0 is the caption, 1 the size, 2 the date.
// Direction 1 sorts upwards; the other values used here, 0, -1 and 2, sort downwards.
TEST_F(SortTest, EachColumnInBothDirections) {
    // The captions differ in folder, file name and letter case, so sorting by path and by name
    // gives different orders. As sizes the rows count as 10, -5, 0 and 7.
    Fill({{"/z/a.txt", "10", "01.01.2020 10:00:00"},
          {"/a/b.txt", "-5", "gestern"},
          {"/m/C.txt", "kein", "31.12.2099"},
          {"/a/A.TXT", "7", "01.01.2020"}});
    using V = std::vector<std::string>;
    struct Case {
        results::TSortRule rule;
        V expected;
    };
    const Case cases[] = {
        {{0, false, 1}, {"/a/A.TXT", "/a/b.txt", "/m/C.txt", "/z/a.txt"}},
        {{0, false, 0}, {"/z/a.txt", "/m/C.txt", "/a/b.txt", "/a/A.TXT"}},
        // Names only: a.txt and A.TXT are equal and keep their order.
        {{0, true, 1}, {"/z/a.txt", "/a/A.TXT", "/a/b.txt", "/m/C.txt"}},
        {{0, true, -1}, {"/m/C.txt", "/a/b.txt", "/z/a.txt", "/a/A.TXT"}},
        // Sizes: a text that is no number counts as 0, -5 below it.
        {{1, false, 1}, {"/a/b.txt", "/m/C.txt", "/a/A.TXT", "/z/a.txt"}},
        {{1, false, 2}, {"/z/a.txt", "/a/A.TXT", "/m/C.txt", "/a/b.txt"}},
        // Dates: an unreadable date counts as now, between past and future.
        {{2, false, 1}, {"/a/A.TXT", "/z/a.txt", "/a/b.txt", "/m/C.txt"}},
        {{2, false, 0}, {"/m/C.txt", "/a/b.txt", "/z/a.txt", "/a/A.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.rule.Column << " names "
                                        << c.rule.NameSort << " dir " << c.rule.Direction);
        EXPECT_EQ(Sorted(c.rule, now), c.expected);
    }
}

// By name "a.txt" comes before "b.txt", while by full path "/a/" comes before "/z/", so the two
// rules must give opposite orders.
TEST_F(SortTest, NameSortPutsTheFileNameFirst) {
    Fill({{"/a/b.txt", "0", ""}, {"/z/a.txt", "0", ""}});
    EXPECT_EQ(Sorted({0, true, 1}, now), (std::vector<std::string>{"/z/a.txt", "/a/b.txt"}));
    EXPECT_EQ(Sorted({0, false, 1}, now), (std::vector<std::string>{"/a/b.txt", "/z/a.txt"}));

    // The whole name counts, whatever ":" or "\\" it holds.
    model.Clear();
    // Ordered by "4", "T" and "x". If ":" ended a folder part, the first row would count as
    // "30.txt" and move ahead of "4.txt".
    Fill({{"/a/Treffen 10:30.txt", "0", ""}, {"/b/4.txt", "0", ""}, {"/c/x\\z.txt", "0", ""}});
    EXPECT_EQ(Sorted({0, true, 1}, now),
              (std::vector<std::string>{"/b/4.txt", "/a/Treffen 10:30.txt", "/c/x\\z.txt"}));
}

/// Fills the model with random rows that have many equal keys; every caption
/// starts with start. Wide sizes span the whole 64-bit range.
void FillRandom(results::TResultModel& model, const std::string& start, bool wideSizes = false) {
    // The fixed seed makes a failing order come back on the next run.
    std::mt19937 random(7);
    // "readme" and "README" are equal after folding, "ä" and "Ä" are not. "/y" puts one more
    // separator into the caption and so shortens the file name to "y".
    const char* names[] = {"a", "B", "a1", "a10", "a2", "ä", "Ä", "_x", "/y", "readme", "README"};
    // The first two texts are the same moment, two others are one second apart, and "Unsinn" and
    // "" both count as now.
    const char* dateTexts[] = {
        "01.01.2020", "01.01.2020 00:00:00", "24.12.2023 18:05:09", "24.12.2023 18:05:10", "Unsinn",
        "",           "31.12.2099 23:59:59"};
    // "0", "x" and "" all count as 0, which gives ties between different texts.
    const char* sizeTexts[] = {"0", "1", "-1", "x", "", "10", "9", "5000000000"};
    // The distance between the smallest and the largest value does not fit into 64 bits, so an
    // order derived by subtracting sizes would go wrong here.
    const char* wideTexts[] = {"0", "-9223372036854775808", "9223372036854775807", "-1", "x"};
    for (int i = 0; i < 3000; ++i) {
        std::string caption = start;
        // Every seventh caption gets one to three zero bytes after the start; for i = 7 it is 1 +
        // 7 % 3 = 2. They are part of the text and the lowest byte value, so code that took them
        // for the end of the string would misplace these rows.
        if (i % 7 == 0)
            caption += std::string(1 + i % 3, '\0');
        caption += names[random() % std::size(names)];
        caption += "/";
        caption += names[random() % std::size(names)];
        model.Add(caption,
                  wideSizes ? wideTexts[random() % std::size(wideTexts)]
                            : sizeTexts[random() % std::size(sizeTexts)],
                  dateTexts[random() % std::size(dateTexts)]);
    }
}

// Runs 3 starts, 3 columns, name sort on and off, 2 directions and 2 formats, 72 sorts in all,
// each checked against a plain sort with CompareRows.
TEST_F(SortTest, KeySortGivesTheOrderOfTheCompareRule) {
    // The rule with one fixed now is a consistent order, so a stable sort
    // with it must give the same result as the key sort: with the keys the
    // model holds, and with keys read from the texts in a format the model
    // does not hold them in.
    results::TDateFormat elsewhere(QLocale(QLocale::German, QLocale::Germany),
                                   QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    // The long start makes captions differ only after many equal bytes. "/weit/" also switches on
    // the wide sizes.
    for (const std::string start : {"/", "/ein/langer/gemeinsamer/Anfang/", "/weit/"}) {
        model.Clear();
        FillRandom(model, start, start == "/weit/");
        for (int column = 0; column < 3; ++column) {
            for (bool names : {false, true}) {
                for (int direction : {1, 0}) {
                    // Both formats have the same locale and patterns, so one expected order holds
                    // for both.
                    for (results::TDateFormat* format : {&dates, &elsewhere}) {
                        const results::TSortRule rule{column, names, direction};
                        SCOPED_TRACE(testing::Message() << start << column << names << direction
                                                        << (format == &dates ? " held" : " read"));
                        const auto order = results::SortOrder(model, model.Count(), rule, *format,
                                                              now, [] { return true; });
                        ASSERT_TRUE(order);
                        std::vector<std::uint32_t> expected(
                            static_cast<std::size_t>(model.Count()));
                        // Starting from the row numbers in model order makes equal rows end up in
                        // model order, which is what the key sort has to give as well.
                        std::iota(expected.begin(), expected.end(), 0u);
                        std::stable_sort(expected.begin(), expected.end(),
                                         [&](std::uint32_t a, std::uint32_t b) {
                                             const auto ra = model.At(static_cast<int>(a));
                                             const auto rb = model.At(static_cast<int>(b));
                                             // Both sides get the same now, so two unreadable
                                             // dates are equal. The test must be "< 0": with "<=
                                             // 0" equal rows would each come before the other,
                                             // which std::stable_sort does not allow.
                                             return results::CompareRows(
                                                        rule, dates, ra.Caption, ra.Size, ra.Date,
                                                        rb.Caption, rb.Size, rb.Date, now, now) < 0;
                                         });
                        EXPECT_EQ(*order, expected);
                    }
                }
            }
        }
    }
}

// The model holds a size key and a date key for each row. After every change to the rows or the
// format, these keys must still be what the row's own texts give.
TEST_F(SortTest, HeldKeysReadAsTheTextsAndFollowTheirRows) {
    const std::pair<const char*, const char*> texts[] = {
        {"123", "24.12.2023 18:05:09"},
        {"-5", "24.12.2023"},
        {"+7", "24.12.2023 00:00:00"},
        {"", ""},
        {"abc", "Unsinn"},
        {"9223372036854775807", "31.12.2099 23:59:59"},
        {"9223372036854775808", "12/24/2023 6:05:09 PM"},
        {"-9223372036854775808", "24.12.2023 24:00:00"},
        {" 5", "24.12.2023  18:05:09"},
        {"0", "01.01.1601"},
    };
    // Reads both keys anew from the texts of each row and compares them with the held ones. It
    // asks the model for its format, so it stays right after SetDateFormat; a text that cannot be
    // read must be held as NoDate.
    const auto expectInStep = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int i = 0; i < model.Count(); ++i) {
            const auto row = model.At(i);
            EXPECT_EQ(model.SizeKey(i), results::SizeValue(row.Size)) << row.Caption;
            EXPECT_EQ(model.DateKey(i),
                      model.DateFormat().Parse(row.Date).value_or(results::TResultModel::NoDate))
                << row.Caption << " " << row.Date;
        }
    };
    for (int i = 0; i < static_cast<int>(std::size(texts)); ++i)
        model.Add("/r" + std::to_string(i), texts[i].first, texts[i].second);
    expectInStep("added");
    // Fixed values back up the lambda, which would not notice if held and newly read keys were
    // wrong in the same way.
    EXPECT_EQ(model.SizeKey(1), -5);
    EXPECT_EQ(model.DateKey(4), results::TResultModel::NoDate);
    EXPECT_EQ(model.DateKey(1), model.DateKey(2)) << "a date alone is midnight";

    // Covers rows 0 to 7 of the ten, so Permute gets fewer entries than there are rows.
    std::vector<std::uint32_t> order(std::size(texts) - 2);
    std::iota(order.begin(), order.end(), 0u);
    // The standard does not fix the outcome of std::shuffle, so the checks below go by row content
    // and not by position.
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    model.Permute(order);
    expectInStep("reordered");
    // Rows 7 and 5 have the smallest and the largest 64-bit size. They come out at the ends only
    // if the keys moved along with their rows.
    const auto sorted = Sorted({1, false, 1}, now);
    EXPECT_EQ(sorted.front(), "/r7");
    EXPECT_EQ(sorted.back(), "/r5");
    model.RemoveRows(2, 3);
    expectInStep("removed");

    results::TDateFormat english(QLocale(QLocale::English, QLocale::UnitedStates),
                                 QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"));
    // The rows are already in the model, so their date keys have to be read again: German dates
    // and the English one may change between readable and NoDate.
    model.SetDateFormat(english);
    expectInStep("read in another format");
    model.Clear();
    model.Add("/neu", "12", "12/24/2023 6:05:09 PM");
    expectInStep("emptied and added again");
    // This text does not fit the German format, so a readable key shows that Clear kept the
    // English one.
    EXPECT_NE(model.DateKey(0), results::TResultModel::NoDate);
}

// Checks large inputs: stability over many equal keys, captions with long shared parts, and a
// callback that ends the sort early.
TEST_F(SortTest, LargeListsAreMergedStablyAndThePumpCanGiveUp) {
    // More rows than one sorted run, with few distinct keys.
    for (int i = 0; i < 70'000; ++i)
        model.Add("/f" + std::to_string(i), std::to_string(i % 3), "");
    int pumps = 0;
    // The callback only counts; its result is true on each call, so the sort is not stopped.
    const auto order = results::SortOrder(model, model.Count(), {1, false, 0}, dates, now,
                                          [&] { return ++pumps > 0; });
    ASSERT_TRUE(order);
    EXPECT_GT(pumps, 10);
    // Checking neighbours is enough for the whole order. Direction 0 means sizes must not rise,
    // yet equal sizes still keep rising row numbers, so sorting downwards is not the reverse of
    // sorting upwards.
    for (std::size_t r = 1; r < order->size(); ++r) {
        const std::uint32_t a = (*order)[r - 1], b = (*order)[r];
        const std::int64_t sa = results::SizeValue(model.SizeText(static_cast<int>(a)));
        const std::int64_t sb = results::SizeValue(model.SizeText(static_cast<int>(b)));
        ASSERT_GE(sa, sb);
        if (sa == sb) {
            ASSERT_LT(a, b) << "equal rows keep their order";
        }
    }

    // Texts with long shared parts and few distinct values, in groups too
    // large to be sorted by comparison.
    model.Clear();
    // With letter case folded there are 5 * 3 * 7 = 105 different captions, about 190 rows each.
    // For i = 4 the varying part is "AAAAA", one zero byte, and "4" at the end. By file name only
    // the seven digits remain.
    for (int i = 0; i < 20'000; ++i)
        model.Add("/gemeinsam/" + std::string(1 + i % 5, i % 2 ? 'a' : 'A') +
                      std::string(i % 3, '\0') + "/noch/ein/langer/Teil/" + std::to_string(i % 7),
                  "1", "");
    for (const results::TSortRule rule :
         {results::TSortRule{0, false, 1}, results::TSortRule{0, false, 0},
          results::TSortRule{0, true, 0}}) {
        const auto texts =
            results::SortOrder(model, model.Count(), rule, dates, now, [] { return true; });
        ASSERT_TRUE(texts);
        std::vector<std::uint32_t> expected(static_cast<std::size_t>(model.Count()));
        std::iota(expected.begin(), expected.end(), 0u);
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            const auto ra = model.At(static_cast<int>(a));
            const auto rb = model.At(static_cast<int>(b));
            return results::CompareRows(rule, dates, ra.Caption, ra.Size, ra.Date, rb.Caption,
                                        rb.Size, rb.Date, now, now) < 0;
        });
        EXPECT_EQ(*texts, expected) << rule.Direction << rule.NameSort;
    }

    int calls = 0;
    // The third call returns false. The result must then be empty instead of a partly sorted
    // order, and the callback must not be asked again.
    EXPECT_FALSE(results::SortOrder(model, model.Count(), {0, false, 1}, dates, now,
                                    [&] { return ++calls < 3; }));
    EXPECT_EQ(calls, 3) << "the sort stops at the first refusal";
}

TEST_F(SortTest, EmptyAndSingleRowListsStayAsTheyAre) {
    // Sorted also checks that a result exists, so an empty list gives an empty order and is not
    // mistaken for a sort that was given up.
    EXPECT_TRUE(Sorted({0, false, 1}, now).empty());
    model.Add("/a", "1", "x");
    EXPECT_EQ(Sorted({2, false, 0}, now), std::vector<std::string>{"/a"});
}

TEST(SortRuleDates, MomentsAreComparedAsTheRuleSays) {
    results::TDateFormat dates(QLocale(QLocale::German, QLocale::Germany),
                               QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    const results::TSortRule up{2, false, 1};
    const results::TSortRule down{2, false, 0};
    const std::int64_t now = results::LocalMs(QDate(2024, 6, 1), QTime(12, 0));
    // Captions and sizes are left empty so that the date alone decides. nowA stands in for an
    // unreadable a, nowB for an unreadable b.
    auto cmp = [&](const results::TSortRule& s, const char* a, const char* b, std::int64_t nowA,
                   std::int64_t nowB) {
        return results::CompareRows(s, dates, "", "", a, "", "", b, nowA, nowB);
    };
    EXPECT_EQ(cmp(up, "01.01.2020", "01.01.2020 00:00:00", now, now), 0);
    // Dates give exactly -1, 0 or 1, unlike CompareText, which returns a difference.
    EXPECT_EQ(cmp(up, "01.01.2020", "01.01.2020 00:00:01", now, now), -1);
    EXPECT_EQ(cmp(down, "01.01.2020", "01.01.2020 00:00:01", now, now), 1);
    // An unreadable date counts as noon on 1 June 2024, so it is later than 2020 here and earlier
    // than 2099 in the next check.
    EXPECT_EQ(cmp(up, "Unsinn", "01.01.2020", now, now), 1);
    EXPECT_EQ(cmp(up, "Unsinn", "31.12.2099", now, now), -1);
    // Read twice, "now" may differ by a millisecond: the rule then is not 0.
    EXPECT_EQ(cmp(up, "Unsinn", "Unsinn", now + 1, now), 1);
    EXPECT_EQ(cmp(up, "Unsinn", "Unsinn", now, now), 0);
}

// QLocale decides which times are valid; Parse has to accept and refuse the same texts and give
// the same time of day.
TEST(SortRuleDates, TimesReadAsTheLocaleReadsThem) {
    const QLocale german(QLocale::German, QLocale::Germany);
    results::TDateFormat dates(german, QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    // A date alone is midnight, the base from which the times below are measured.
    const std::int64_t day = *dates.Parse("24.12.2023");
    for (const char* time :
         {"00:00:00", "18:05:09", "23:59:59", "24:00:00", "23:60:00", "23:59:60", "7:05:09",
          "07:5:09", "0a:00:00", "18-05-09", "18:05:09 ", "+1:00:00", "18:05", ""}) {
        SCOPED_TRACE(time);
        const QTime expected = german.toTime(QString::fromLatin1(time), QStringLiteral("HH:mm:ss"));
        const auto read = dates.Parse(std::string("24.12.2023 ") + time);
        // For "18:05:09" the distance to midnight must be 65109 seconds, or 65109000 ms.
        if (expected.isValid()) {
            ASSERT_TRUE(read);
            EXPECT_EQ(*read - day, expected.msecsSinceStartOfDay());
        } else {
            // An invalid time makes the whole text unreadable; it does not fall back to the date.
            // This includes the empty time, where the text is the date and a trailing space.
            EXPECT_FALSE(read);
        }
    }
}

} // namespace
