// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs found by the fuzz targets of tests/fuzz, replayed on the readers of
// outside text. Each once crashed, hung, or gave another answer than reading
// the whole input at once.
#include "results/ResultModel.h"
#include "saved/SearchFile.h"
#include "search/ContentMatcher.h"
#include "search/zqSearchFiles.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using saved::TKeyValueFile;

TKeyValueFile FromBytes(const std::string& bytes) {
    TKeyValueFile f;
    f.LoadFromBytes(bytes);
    return f;
}

TEST(FuzzCases, SavedSearchCountsAndIndices) {
    // Huge counts with far-off indices once looped over every index in between
    // (hours) or overflowed on the highest index.
    struct Case {
        const char* what;
        std::string bytes;
        QStringList memo1;
        std::vector<std::int64_t> rows;
    };
    const Case cases[] = {
        {"highest index",
         "Memo1_count=9223372036854775807\nMemo1_9223372036854775806=a\n"
         "Memo1_9223372036854775807=b\nListItemCount=9223372036854775807\n"
         "ListItem9223372036854775807=/x|1|2\n",
         {"a"},
         {}},
        {"far apart",
         "Memo1_count=99999999999\nMemo1_0=a\nMemo1_99999999998=b\n"
         "ListItemCount=999999999999\nListItem3=/c||\nListItem999999999990=/d\n",
         {"a", "b"},
         {3, 999999999990}},
        {"out of order, twice, other case",
         "ListItemCount=3\nlistitem2=/b\nListItem0=/a\n"
         "LISTITEM2=/z\nMemo1_count=2\nmemo1_1=y\nMEMO1_0=x\n",
         {"x", "y"},
         {0, 2}},
        {"leading zeros are no index",
         "ListItemCount=9\nListItem05=/a\nListItem00=/b\nListItem0=/c\n"
         "Memo1_count=9\nMemo1_01=q\n",
         {},
         {0}},
        {"negative count", "ListItemCount=-5\nListItem0=/a\nMemo1_count=-1\nMemo1_0=x\n", {}, {}},
        {"count beyond int64", "ListItemCount=99999999999999999999\nListItem0=/a\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TKeyValueFile f = FromBytes(c.bytes);
        EXPECT_EQ(saved::ReadCriteria(f).Memo[0], c.memo1);
        EXPECT_EQ(saved::RowIndices(f), c.rows);
    }
}

TEST(FuzzCases, SavedSearchRowsReachTheList) {
    // Row lines of any bytes: split, stored and shown without a fault.
    const std::string lines[] = {"|",
                                 "||",
                                 "|||",
                                 "a|b|c|d",
                                 std::string("\0|\0|\0", 5),
                                 "\xFF\xFE|\xC3|\xE2\x82",
                                 "/pfad|" + std::string(5000, '9') + "|x"};
    results::TResultModel model;
    for (const std::string& line : lines) {
        const saved::TRowTexts t = saved::SplitRowLine(line);
        const int row = model.Add(t.Caption, t.Size, t.Date, -1);
        for (int column = 0; column < 3; ++column)
            (void)model.data(model.index(row, column), Qt::DisplayRole);
        EXPECT_EQ(line.substr(0, t.Caption.size()), t.Caption);
        EXPECT_EQ(model.Caption(row), t.Caption);
    }
}

TEST(FuzzCases, ContentTestAtTheEndOfTheFile) {
    // An unfinished sequence at the very end decodes as one U+FFFD per byte,
    // as when the whole file is decoded at once.
    const QChar r(QChar::ReplacementCharacter);
    struct Case {
        const char* what;
        std::string content;
        QString text;
        bool found;
        bool caseSensitive = true;
    };
    const Case cases[] = {
        {"two bytes of three", "a\xE2\x82", QString("a") + r + r, true},
        {"one byte of four", "a\xF0", QString("a") + r, true},
        {"three bytes of four, with a line end", "x\r\na\xF0\x9F\x98", QString("\na") + r + r + r,
         true},
        {"only three replacements", "a\xF0\x9F\x98", QString("a") + r + r + r + r, false},
        {"after a BOM", "\xEF\xBB\xBF\xC3", QString(r), true},
        {"UTF-16 with an odd last byte",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         QString("a") + r, true},
        {"UTF-16 BE with an odd last byte", std::string("\xFE\xFF\0a\0", 5), QString("a") + r,
         true},
        {"UTF-16 with nothing but a stray byte, without case", "\xFF\xFE\x01", QString(r), true,
         false},
    };
    testsupport::TempTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Write("f", c.content);
        search::TContentMatcher matcher(c.text, c.caseSensitive);
        EXPECT_EQ(matcher.Search(tree.Path("f")).Found(), c.found);
    }
}

TEST(FuzzCases, ContentTestAcrossTheChunkBorder) {
    // An invalid sequence cut by the border between two chunks decodes as it
    // does in the whole file, each byte one U+FFFD, and the characters after
    // it stay.
    const QChar r(QChar::ReplacementCharacter);
    struct Case {
        const char* what;
        std::string before, after; ///< the bytes on either side of the border
        QString text;
        bool found;
    };
    const Case cases[] = {
        {"a lead byte, then an invalid one", "\xEF",
         "\xFF\xF0"
         "A",
         QString(r) + r + r + "A", true},
        {"two bytes of three, then ASCII", "\xE2\x82", "A", QString(r) + r + "A", true},
        {"one byte of three, then a continuation and ASCII", "\xE2",
         "\x82"
         "A",
         QString(r) + r + "A", true},
        {"a sequence finished across the border", "\xE2\x82", "\xAC!", QString("x\u20AC!") + r,
         false},
        {"a sequence finished, with a replacement after", "\xE2\x82", "\xAC\xFF",
         QString("\u20AC") + r, true},
    };
    testsupport::TempTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string content(search::TContentMatcher::ChunkSize - c.before.size(), 'x');
        content += c.before + c.after;
        tree.Write("f", content);
        search::TContentMatcher matcher(c.text, true);
        EXPECT_EQ(matcher.Search(tree.Path("f")).Found(), c.found);
    }
}

TEST(FuzzCases, MatchingLinesAsEveryLineAlone) {
    // A block of lines whose last line is empty ends in the LF before it,
    // where ^ did not hold: the empty line was left out.
    struct Case {
        const char* what;
        std::string content;
        const char* pattern;
        std::vector<std::int64_t> lines;
    };
    const Case cases[] = {
        {"an empty line before the unfinished last one", "$ab\nb\n\na", "^|a'b", {1, 2, 3, 4}},
        {"the empty line alone", "ab\nb\n\na", "^$", {3}},
        {"two empty lines", "a\n\n\nb", "^$", {2, 3}},
    };
    testsupport::TempTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Write("f", c.content);
        search::TContentMatcher matcher(QString::fromUtf8(c.pattern),
                                        search::TTextOptions{true, true, false});
        std::vector<std::int64_t> lines;
        matcher.MatchLines(tree.Path("f"), [&](const search::TMatchedLine& l) {
            lines.push_back(l.Number);
            return true;
        });
        EXPECT_EQ(lines, c.lines);
    }
}

} // namespace
