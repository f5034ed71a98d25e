// SPDX-License-Identifier: GPL-3.0-or-later
// The saved-search file: the bytes written, the reading rules, row lines and
// the atomic write that never damages an existing file.
#include "platform/FileSystem.h"
#include "saved/KeyValueFile.h"
#include "saved/KeyValueWriter.h"
#include "saved/NumberedFileReader.h"
#include "saved/SearchFile.h"
#include "saved/ValueText.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace saved;

namespace {

// Checks the saved-search format from both ends: a writer turns criteria and rows into bytes, and
// two readers, one loading the whole file and one going through it in chunks, turn them back.
// OpenWhole and OpenStreamed fill the same TOpened record from one path, so equal records mean
// that both readers took the same things from the file. The chunked reader is asked about a cut
// end only after NextRow has returned false. The tests of writing use real temporary folders and
// look at links, permissions, leftover files and the old content after a failed save.
std::string ReadAll(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // text, so comparing the content notices that as well.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses bytes without touching the disk, so that a test can state line ends, byte-order marks and
// a missing last line end exactly.
TKeyValueFile FromBytes(std::string bytes) {
    TKeyValueFile f;
    f.LoadFromBytes(std::move(bytes));
    return f;
}

// Pins the order of the keys, the form of each value and the CR LF after each line. True is
// written as -1 and false as 0, dates as day.month.year.
TEST(SearchFileWriter, WritesTheFormatByteForByte) {
    TSavedCriteria c;
    c.Edit1 = QStringLiteral("/daten");
    c.Unterordner = true;
    c.Zeit1 = QDate(2023, 12, 24);
    c.Zeit2 = QDate(2023, 12, 24);
    c.SaveDir = QStringLiteral("/suchen/");
    // A pattern of nothing but blanks is written as an empty value; the key itself stays.
    c.SearchPattern = QStringLiteral(" \t ");
    // The lists count from 0 here but from 1 in the keys: Memo[0] becomes Memo1_count and Memo1_0.
    c.Memo[0] = QStringList{QStringLiteral("*.txt")};
    TSearchFileWriter w(c, 1);
    w.AddRow(0, "/daten/liesmich.txt", "1024", "24.12.2023 18:05:09");
    EXPECT_EQ(w.Bytes(), "Edit1=/daten\r\n"
                         "Unterordner=-1\r\n"
                         "Showfolder=0\r\n"
                         "Zeit=0\r\n"
                         "Zeit1=24.12.2023\r\n"
                         "Zeit2=24.12.2023\r\n"
                         "Namesort=0\r\n"
                         "SaveDir=/suchen/\r\n"
                         "SearchPattern=\r\n"
                         "CaseSens=0\r\n"
                         "RegEx=0\r\n"
                         "WholeWord=0\r\n"
                         "Memo1_count=1\r\n"
                         "Memo1_0=*.txt\r\n"
                         "Memo2_count=0\r\n"
                         "Memo3_count=0\r\n"
                         "Memo4_count=0\r\n"
                         "ListItemCount=1\r\n"
                         "ListItem0=/daten/liesmich.txt|1024|24.12.2023 18:05:09\r\n");

    // Without rows the count line is the last one, and it still has its line end.
    TSearchFileWriter empty(TSavedCriteria{}, 0);
    EXPECT_TRUE(empty.Bytes().ends_with("\r\nListItemCount=0\r\n"));
}

TEST(SearchFile, CriteriaAndRowsSurviveARoundTrip) {
    TSavedCriteria c;
    // Holds an equals sign, a letter outside ASCII and a blank at the end; all three must come
    // back, so only the first = of a line separates key and value.
    c.Edit1 = QStringLiteral("/home/jörg/a=b ");
    c.Unterordner = false;
    c.Showfolder = true;
    c.Zeit = 4;
    // A day before 1970 and a leap day, so that neither the sign of a time stamp nor the calendar
    // gets in the way.
    c.Zeit1 = QDate(1969, 7, 20);
    c.Zeit2 = QDate(2040, 2, 29);
    c.Namesort = true;
    c.SearchPattern = QStringLiteral(" Grüße ");
    c.CaseSens = true;
    c.Memo = {QStringList{"*.txt", "", "*.md"}, QStringList{"*~"}, QStringList{"*/src*"},
              QStringList{}};
    // Paths with the format's own separators, with UTF-8 and with bytes that are not valid UTF-8.
    // The second row is written as "/tmp/pipe|name|x.txt|42|24.12.2023 18:05:09", and only its
    // last two bars separate fields.
    const std::string rows[][3] = {
        {"/tmp/a=b/c.txt", "0", "01.01.1970"},
        {"/tmp/pipe|name|x.txt", "42", "24.12.2023 18:05:09"},
        {"/tmp/Ärger/Übersicht.pdf", "5368709120", "29.02.2040 00:00:01"},
        {"/tmp/bad\xff\xfe name", "7", "31.12.9999 23:59:59"},
    };
    // The number of rows is given up front, because the count line stands before the rows in the
    // file.
    TSearchFileWriter w(c, std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
        w.AddRow(static_cast<std::int64_t>(i), rows[i][0], rows[i][1], rows[i][2]);

    const TKeyValueFile f = FromBytes(w.Bytes());
    const TReadCriteria r = ReadCriteria(f);
    EXPECT_EQ(r.Edit1, c.Edit1);
    EXPECT_FALSE(r.Unterordner);
    EXPECT_TRUE(r.Showfolder);
    EXPECT_EQ(r.Zeit, 4);
    EXPECT_EQ(r.Zeit1, c.Zeit1);
    EXPECT_EQ(r.Zeit2, c.Zeit2);
    EXPECT_TRUE(r.Namesort);
    // Unlike Edit1, the pattern loses the blanks around it on the way.
    EXPECT_EQ(r.SearchPattern, QStringLiteral("Grüße"));
    EXPECT_TRUE(r.CaseSens);
    // Blank mask lines are written but not read back.
    EXPECT_EQ(r.Memo[0], (QStringList{"*.txt", "*.md"}));
    EXPECT_EQ(r.Memo[1], QStringList{"*~"});
    EXPECT_EQ(r.Memo[2], QStringList{"*/src*"});
    EXPECT_TRUE(r.Memo[3].isEmpty());

    // Fatal, because the loop below asks for each of the four rows by its index.
    ASSERT_EQ(RowKeyCount(f), 4);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const TRowTexts t = SplitRowLine(RowLine(f, static_cast<std::int64_t>(i)));
        EXPECT_EQ(t.Caption, rows[i][0]);
        EXPECT_EQ(t.Size, rows[i][1]);
        EXPECT_EQ(t.Date, rows[i][2]);
    }
}

TEST(SearchFile, ARowWhosePathHoldsALineBreakIsLeftOut) {
    // States three rows, though only the first can be written.
    TSearchFileWriter w(TSavedCriteria{}, 3);
    EXPECT_TRUE(w.AddRow(0, "/a", "1", "d"));
    // Written as it stands, the text behind the line break would be read as a key ListItem7 of its
    // own.
    EXPECT_FALSE(w.AddRow(1, "/b\nListItem7=/etc/passwd", "1", "d"));
    EXPECT_FALSE(w.AddRow(2, "/c\r", "1", "d"));
    EXPECT_EQ(w.SkippedRows(), 2);
    const TKeyValueFile f = FromBytes(w.Bytes());
    // The stated 3 is bounded by the highest index in the file: 0 + 1 gives 1.
    EXPECT_EQ(RowKeyCount(f), 1);
    EXPECT_EQ(RowLine(f, 0), "/a|1|d");
    EXPECT_FALSE(f.Has("ListItem7"));
}

TEST(SearchFile, NoValueStartsANewLine) {
    // Whatever the controls hold, each key stays one line: line ends and NUL
    // bytes in a value are written as blanks.
    TSavedCriteria c;
    // Each value below would add a row, a count or a mask count to the file if its line end were
    // kept.
    c.Edit1 = QStringLiteral("/daten\r\nListItem0=/etc/passwd|1|x");
    c.SaveDir = QStringLiteral("/ablage\n");
    c.SearchPattern = QStringLiteral("wort\rListItemCount=9\nmehr");
    // Covers the three bytes that are replaced, one in each mask line: LF, CR and NUL.
    c.Memo[0] = {QStringLiteral("*.txt\nMemo1_count=0"), QStringLiteral("*.md\r"),
                 QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    const TSearchFileWriter w(c, 0);
    const std::string& bytes = w.Bytes();
    // Twelve criteria, four counts, three mask lines, the row count.
    const auto count = [&](char ch) { return std::count(bytes.begin(), bytes.end(), ch); };
    EXPECT_EQ(count('\n'), 20) << bytes;
    EXPECT_EQ(count('\r'), 20) << bytes;
    EXPECT_EQ(count('\0'), 0);

    const TKeyValueFile f = FromBytes(bytes);
    // CR LF turns into two blanks, as each byte is replaced on its own and the length stays the
    // same.
    EXPECT_EQ(f.Value("Edit1"), "/daten  ListItem0=/etc/passwd|1|x");
    EXPECT_EQ(f.Value("SaveDir"), "/ablage ");
    EXPECT_EQ(f.Value("SearchPattern"), "wort ListItemCount=9 mehr");
    // The count is the one the writer was given, not the 9 from inside the pattern.
    EXPECT_EQ(f.Value("ListItemCount"), "0");
    // -1 stands for no numbered key at all, which keeps it apart from index 0.
    EXPECT_EQ(f.MaxIndex("ListItem"), -1);
    // The blank that took the place of the CR stays at the end of the mask; reading drops blank
    // lines but does not trim the others.
    EXPECT_EQ(ReadList(f, "Memo1_"), (QStringList{"*.txt Memo1_count=0", "*.md ", "a b"}));
}

TEST(SearchFileReader, RowLinesFollowTheIndexAndTheFirstLineOfEachKey) {
    // Keys out of order, in other case, repeated, with leading zeros, beyond
    // the count and with gaps: the rows are what a loop over RowLine finds.
    const TKeyValueFile f = FromBytes("ListItemCount=6\r\n"
                                      "ListItem3=/d|4|x\r\n"
                                      "listitem0=/a|1|x\r\n"
                                      "LISTITEM0=/second|1|x\r\n"
                                      "ListItem01=/lead|1|x\r\n"
                                      "ListItem2=\r\n"
                                      "ListItem5=/f|6|x\r\n"
                                      "ListItem6=/beyond|7|x\r\n"
                                      "ListItem99999999999999999999=/huge|0|x\r\n"
                                      "Edit1=/start\r\n");
    // The plain loop over the indices serves as the definition. Index 1 has no key and is left
    // out, while index 2 has a key with an empty value and counts; Has tells the two apart.
    std::vector<std::pair<std::int64_t, std::string>> expected;
    for (std::int64_t i = 0; i < RowKeyCount(f); ++i)
        if (f.Has("ListItem" + std::to_string(i)))
            expected.emplace_back(i, std::string(RowLine(f, i)));
    std::vector<std::pair<std::int64_t, std::string>> rows;
    // RowLines has to give rising indices although the file starts with ListItem3, and "/a" rather
    // than "/second" for the repeated index 0.
    for (const TKeyValueFile::TNumbered& row : RowLines(f))
        rows.emplace_back(row.Index, std::string(row.Value));
    EXPECT_EQ(rows, expected);
    // Also spelled out, so that the loop and RowLines cannot agree on a wrong result unnoticed.
    EXPECT_EQ(rows, (std::vector<std::pair<std::int64_t, std::string>>{
                        {0, "/a|1|x"}, {2, ""}, {3, "/d|4|x"}, {5, "/f|6|x"}}));
    // A number with a leading zero is not a row index, so this line is an ordinary key and does
    // not stand in for the missing row 1.
    EXPECT_EQ(f.Value("ListItem01"), "/lead|1|x");
    // Twenty digits do not fit a 64-bit index, so this too stays an ordinary key, found in either
    // case of letters.
    EXPECT_EQ(f.Value("LISTITEM99999999999999999999"), "/huge|0|x");
    EXPECT_EQ(f.Value("edit1"), "/start");
    EXPECT_FALSE(f.Has("ListItem1"));
    // Looks at the keys alone and not at the count: ListItem6 lies beyond the six rows stated, yet
    // its index is the highest.
    EXPECT_EQ(f.MaxIndex("ListItem"), 6);

    EXPECT_TRUE(RowLines(FromBytes("ListItem0=/a|1|x\r\n")).empty()) << "no count, no rows";
}

TEST(SearchFileReader, ReadingRules) {
    // Mixes LF, CR and CR LF in one text, writes keys in odd case, and leaves the last line
    // without a line end.
    const TKeyValueFile f = FromBytes("edit1=/x=y\n"
                                      "EDIT1=/second\n"
                                      "no equals sign here\n"
                                      "unterordner=TRUE\r"
                                      "ShowFolder=2\r\n"
                                      "Zeit=7\n"
                                      "Zeit1=12/24/2023\n"
                                      "Zeit2=24.12.2023\n"
                                      "searchpattern=  abc \t\n"
                                      "CaseSens=false\n"
                                      "MEMO1_COUNT=5\n"
                                      "memo1_0=*.txt\n"
                                      "Memo1_1=   \n"
                                      "Memo1_3=*.md\n"
                                      "Memo1_9=beyond the count\n"
                                      "Memo2_0=no count line\n"
                                      "LISTITEMCOUNT=2000000000\n"
                                      "listitem0=/a|1|x\n"
                                      "ListItem1=\n"
                                      "ListItem2=/c|3|z");
    const TReadCriteria r = ReadCriteria(f);
    EXPECT_EQ(r.Edit1, QStringLiteral("/x=y")) << "first line wins, a value may hold =";
    EXPECT_TRUE(r.Unterordner);
    // A number other than 0 means true, so 2 does as well as the -1 the writer uses.
    EXPECT_TRUE(r.Showfolder);
    EXPECT_EQ(r.Zeit, 7) << "the caller keeps its selection for values beyond 4";
    // Only day.month.year is read. Another form gives no value rather than a guessed date.
    EXPECT_FALSE(r.Zeit1.has_value()) << "another regional format";
    EXPECT_EQ(r.Zeit2, QDate(2023, 12, 24));
    EXPECT_EQ(r.SearchPattern, QStringLiteral("abc"));
    EXPECT_FALSE(r.CaseSens);
    EXPECT_EQ(r.Memo[0], (QStringList{"*.txt", "*.md"}));
    // Without its count line a list is empty, even if a numbered line is there.
    EXPECT_TRUE(r.Memo[1].isEmpty());
    EXPECT_TRUE(r.Lastdir.isEmpty());

    // A huge count is bounded by the rows the file holds; empty rows are the
    // caller's to skip.
    ASSERT_EQ(RowKeyCount(f), 3);
    EXPECT_EQ(RowLine(f, 0), "/a|1|x");
    // A row with an empty value still has its index and reads as empty text.
    EXPECT_EQ(RowLine(f, 1), "");
    EXPECT_EQ(RowLine(f, 2), "/c|3|z");

    // Missing keys give the plain defaults, with no error.
    const TKeyValueFile none = FromBytes("Edit1=/x\r\n");
    EXPECT_EQ(RowKeyCount(none), 0);
    EXPECT_EQ(ReadCriteria(none).Zeit, 0);
    EXPECT_TRUE(ReadCriteria(none).Memo[0].isEmpty());
}

TEST(SearchFileReader, ByteOrderMarksSelectTheDecoding) {
    const std::string lines = "Edit1=/grüße\r\nListItemCount=1\r\nListItem0=/ä|1|d\r\n";
    const QString text = QString::fromUtf8(lines);
    // Puts the two bytes of each unit together by hand, so the result does not depend on the byte
    // order of the machine: ü is 0x00FC and becomes 00 FC in big order, FC 00 in little order.
    auto utf16 = [&text](bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            // The braces make a string of exactly two characters, so a zero byte is kept and does
            // not end the text.
            out += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    testsupport::TempTree tree;
    // Plain UTF-8 without a mark, UTF-8 with one, and UTF-16 in both byte orders must end up as
    // the same text.
    for (const std::string& bytes : {lines, "\xEF\xBB\xBF" + lines, utf16(false), utf16(true)}) {
        // Given as bytes and read from a file.
        TKeyValueFile read;
        tree.Write("bom.search", bytes);
        ASSERT_TRUE(read.Load(tree.Path("bom.search")));
        const TKeyValueFile given = FromBytes(bytes);
        // The cast gives both pointers one type, as the list needs: read is not const, given is.
        for (const TKeyValueFile* f : {static_cast<const TKeyValueFile*>(&read), &given}) {
            EXPECT_EQ(ReadCriteria(*f).Edit1, QStringLiteral("/grüße"));
            EXPECT_EQ(RowLine(*f, 0), "/ä|1|d");
            // Whatever the file was encoded in, the content is held as UTF-8 without the mark.
            EXPECT_EQ(f->Content(), lines);
        }
    }
}

/// What the open command takes from a file: the criteria, the stated count,
/// the rows with their indices, and the two checks.
struct TOpened {
    std::string Criteria;
    // The count line's text as it stands, so that an unreadable count such as "x" is compared too.
    std::string Claimed;
    // The count after bounding, which may be far below the claimed one.
    std::int64_t Count = 0;
    std::vector<std::pair<std::int64_t, std::string>> Rows;
    bool Nul = false;
    // True when the last byte is not a line end; an empty file is not cut.
    bool Cut = false;
    // Compares member by member, so a member added later takes part by itself.
    bool operator==(const TOpened&) const = default;
};

// Lets a failed comparison print both records in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TOpened& o) {
    out << "criteria {" << o.Criteria << "} claimed " << o.Claimed << " count " << o.Count
        << " nul " << o.Nul << " cut " << o.Cut << " rows";
    for (const auto& [i, line] : o.Rows)
        out << " " << i << ":" << line;
    return out;
}

// Flattens the criteria into one line for comparing. It is not meant to be split again, since a
// value may hold the separators itself. A missing date becomes "-", which no ISO date can equal.
std::string Describe(const TReadCriteria& c) {
    QStringList parts{c.Lastdir,
                      c.Edit1,
                      QString::number(c.Unterordner),
                      QString::number(c.Zeit),
                      c.Zeit1 ? c.Zeit1->toString(Qt::ISODate) : "-",
                      c.Zeit2 ? c.Zeit2->toString(Qt::ISODate) : "-",
                      c.OpenDir,
                      c.SearchPattern,
                      QString::number(c.CaseSens),
                      QString::number(c.Showfolder),
                      QString::number(c.Namesort)};
    for (const QStringList& memo : c.Memo)
        parts.append(memo.join("/"));
    return parts.join("|").toStdString();
}

/// The file read whole, as the open command read every file before.
TOpened OpenWhole(const std::string& path) {
    TKeyValueFile f;
    EXPECT_TRUE(f.Load(path));
    TOpened o;
    const std::string_view text = f.Content();
    o.Nul = text.find('\0') != std::string_view::npos;
    // Both kinds of line end count, so "...|x\r" is complete while "ListItem6=/g|7" is cut.
    o.Cut = !text.empty() && text.back() != '\n' && text.back() != '\r';
    o.Criteria = Describe(ReadCriteria(f));
    o.Claimed = f.Value("ListItemCount");
    o.Count = RowKeyCount(f);
    for (const TKeyValueFile::TNumbered& row : RowLines(f))
        o.Rows.emplace_back(row.Index, std::string(row.Value));
    return o;
}

// Fills the same record through the chunked reader, whose buffer has the size given by chunk.
// Keys, the NUL check and the row count are there as soon as Open returns; Cut is asked for after
// the last row, when the end of the file has been reached. A caller not interested in the way of
// reading leaves streamed null.
TOpened OpenStreamed(const std::string& path, std::size_t chunk, bool* streamed = nullptr) {
    TSearchFileReader r(chunk);
    EXPECT_TRUE(r.Open(path));
    TOpened o;
    o.Nul = r.HasNul();
    o.Criteria = Describe(ReadCriteria(r.Keys()));
    o.Claimed = r.Keys().Value("ListItemCount");
    o.Count = r.RowKeyCount();
    // One record serves for all rows; its text is copied out before the next call fills it again.
    TKeyValueFile::TNumbered row;
    while (r.NextRow(row))
        o.Rows.emplace_back(row.Index, std::string(row.Value));
    // The room a list makes for the rows never falls short of them.
    EXPECT_GE(r.MostRows(), o.Rows.size()) << path;
    o.Cut = r.Cut();
    if (streamed)
        *streamed = r.Streamed();
    return o;
}

// Buffers from smaller than a line to the default: every line end, CR LF and
// key falls across a buffer's end somewhere.
constexpr std::size_t Chunks[] = {1, 2, 3, 5, 8, 13, 64, 4096, TNumberedFileReader::DefaultChunk};

TEST(SearchFileReader, OpenedInTwoPassesGivesWhatTheWholeFileGives) {
    using namespace std::string_literals;
    // Seven lines of criteria in front of most cases, so that rows do not start at the beginning
    // of the file.
    const std::string head = "Edit1=/start\r\nSearchPattern=wort\r\nMemo1_count=2\r\n"
                             "Memo1_0=*.txt\r\nMemo1_1=*.md\r\nZeit=2\r\nZeit1=24.12.2023\r\n";
    // Makes six rows with the line end asked for; row 2 is "ListItem2=/d/2|2|x".
    auto rows = [](const std::string& end) {
        std::string out;
        for (int i = 0; i < 6; ++i)
            out += "ListItem" + std::to_string(i) + "=/d/" + std::to_string(i) + "|" +
                   std::to_string(i) + "|x" + end;
        return out;
    };
    std::string utf16 = "\xFF\xFE";
    // Each character gets a zero byte behind it, which is right for UTF-16 only because the text
    // is pure ASCII.
    for (const char c : head + "ListItemCount=1\r\nListItem0=/u|1|x\r\n")
        utf16 += std::string{c, '\0'};
    struct Case {
        const char* what;
        std::string bytes;
        // Whether the file can be read in two passes, or has to be read whole.
        bool streamed;
    };
    // Rows must come out by rising index, and the first line of a key wins. A second pass manages
    // that as long as the indices never fall: 0, 0, 1, 1 only needs the direct repeats skipped.
    // With 2, 0, 1 or 0, 1, 0 the file is read whole, as it is for UTF-16 and for a NUL byte. Keys
    // that are no row index, such as ListItem007 or ListItem-1, do not disturb the order. The s
    // behind one literal keeps its text from ending at the NUL.
    const Case cases[] = {
        {"as written", head + "ListItemCount=6\r\n" + rows("\r\n"), true},
        {"LF only", head + "ListItemCount=6\n" + rows("\n"), true},
        {"CR only", head + "ListItemCount=6\r" + rows("\r"), true},
        {"mixed line ends",
         "ListItemCount=4\rListItem0=/a|1|x\nListItem1=/b|2|y\r\n\r\nListItem2=/c|3|z\n\r"
         "ListItem3=/d|4|w\r",
         true},
        {"byte-order mark", "\xEF\xBB\xBF" + head + "ListItemCount=6\r\n" + rows("\r\n"), true},
        {"two byte-order marks",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "Edit1=/x\r\nListItemCount=1\r\n"
         "ListItem0=/a|1|x\r\n",
         true},
        {"UTF-16", utf16, false},
        {"out of order",
         "ListItemCount=3\r\nListItem2=/c|3|z\r\nListItem0=/a|1|x\r\n"
         "ListItem1=/b|2|y\r\n",
         false},
        {"repeated later",
         "ListItemCount=3\r\nListItem0=/a|1|x\r\nListItem1=/b|2|y\r\n"
         "ListItem0=/again|1|x\r\n",
         false},
        {"repeated at once, other case",
         "ListItemCount=3\r\nlistitem0=/a|1|x\r\nLISTITEM0=/second|1|x\r\nListItem1=/b|2|y\r\n"
         "listITEM1=/b2|2|y\r\nListItem2=\r\nListItem2=/late|3|z\r\n",
         true},
        {"count smaller than the rows", head + "ListItemCount=2\r\n" + rows("\r\n"), true},
        {"count far larger", "ListItemCount=2000000000\r\n" + rows("\r\n"), true},
        {"no count", head + rows("\r\n"), true},
        {"count and criteria after the rows",
         rows("\r\n") + "Edit1=/after\r\nlistitemcount=4\r\nMemo2_count=1\r\nMemo2_0=*~\r\n", true},
        {"criteria between the rows, the first line wins",
         "Edit1=/first\r\nListItemCount=6\r\nListItem0=/a|1|x\r\nEdit1=/between\r\n"
         "SearchPattern=mitten\r\nListItem1=/b|2|y\r\nno equals sign\r\nListItem3=/d|4|w\r\n",
         true},
        {"leading zeros and huge indices",
         "ListItemCount=9\r\nListItem0=/a|1|x\r\nListItem007=/lead|1|x\r\nListItem1=/b|2|y\r\n"
         "ListItem99999999999999999999=/huge|1|x\r\nListItem2=/c|3|z\r\n",
         true},
        {"other stems that look alike",
         "ListItemCount=3\r\nListItem0=/a|1|x\r\nXListItem0=/not|1|x\r\nListItem-1=/neg|1|x\r\n"
         "ListItems1=/s|1|x\r\nListItem2=/c|3|z\r\n",
         true},
        {"values with = and |", "ListItemCount=2\r\nListItem0=/a=b|c|1|x\r\nListItem1=|||\r\n",
         true},
        {"cut in the last row", head + "ListItemCount=6\r\n" + rows("\r\n") + "ListItem6=/g|7",
         true},
        {"cut in a key", "ListItemCount=6\r\n" + rows("\r\n") + "ListIt", true},
        {"ends with CR", "ListItemCount=1\r\nListItem0=/a|1|x\r", true},
        {"NUL in a row", "ListItemCount=2\r\nListItem0=/a|1|x\r\nListItem1=/b\0|2|y\r\n"s, false},
        {"NUL at the end", head + "ListItemCount=6\r\n" + rows("\r\n") + std::string(1, '\0'),
         false},
        {"empty", "", true},
        {"byte-order mark only", "\xEF\xBB\xBF", true},
        {"blank lines only", "\r\n\n\r", true},
        {"one long row", "ListItemCount=1\r\nListItem0=/" + std::string(100000, 'l') + "|1|x\r\n",
         true},
    };
    testsupport::TempTree tree;
    const std::string path = tree.Path("f.search");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Write("f.search", c.bytes);
        // Read whole once per case, as the measure for each chunk size.
        const TOpened whole = OpenWhole(path);
        for (const std::size_t chunk : Chunks) {
            bool streamed = false;
            EXPECT_EQ(OpenStreamed(path, chunk, &streamed), whole) << "chunk " << chunk;
            // The way of reading must depend on the content alone: the row of 100,000 bytes is
            // streamed even with a buffer of one byte.
            EXPECT_EQ(streamed, c.streamed) << "chunk " << chunk;
        }
    }
}

TEST(SearchFileReader, GeneratedFilesOpenAlikeBothWays) {
    // Files put together from the pieces the rules distinguish: rows mostly
    // by rising index, keys in other case, every kind of line end, criteria
    // among the rows, a cut end.
    std::mt19937 random(20261217);
    // Gives 0 to n - 1. The generator has a fixed seed, so a failing file comes up again on the
    // next run; one more or one less call changes all files after it.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // CR LF stands here twice and so is picked about half of the time.
    const char* const ends[] = {"\r\n", "\n", "\r", "\r\n"};
    // The last stem puts a zero before the index, so 5 becomes ListItem05, which is an ordinary
    // key and not a row.
    const char* const stems[] = {"ListItem", "listitem", "LISTITEM", "ListItem0"};
    // Has two counts that compete for the first line, a count that is no number, a line without =,
    // an empty line and an = without a key.
    const char* const others[] = {"Edit1=/e",
                                  "ListItemCount=5",
                                  "listitemcount=12",
                                  "Memo1_count=3",
                                  "Memo1_1=*.c",
                                  "SearchPattern= s ",
                                  "no key",
                                  "",
                                  "Zeit=3",
                                  "ListItemCount=x",
                                  "=",
                                  "Memo1_0=*.h"};
    testsupport::TempTree tree;
    const std::string path = tree.Path("g.search");
    int streamed = 0;
    for (int file = 0; file < 300; ++file) {
        std::string bytes = pick(4) == 0 ? "\xEF\xBB\xBF" : "";
        std::int64_t index = 0;
        const int lines = pick(40);
        for (int l = 0; l < lines; ++l) {
            if (pick(3) == 0) {
                bytes += others[pick(std::size(others))];
            } else {
                // Mostly the next index or the same again, now and then one lower.
                index += pick(10) == 0 ? -1 : pick(3);
                // The index itself may drop below 0, but the key never shows less than 0. The line
                // number at the end of the value tells repeated rows apart, so taking the wrong
                // one of two shows up. Zero to four bars give rows with too few fields and with
                // too many.
                bytes += stems[pick(std::size(stems))] +
                         std::to_string(std::max<std::int64_t>(0, index)) + "=/r" +
                         std::string(pick(5), '|') + std::to_string(l);
            }
            bytes += ends[pick(std::size(ends))];
        }
        // About every fourth file ends inside a row that has no line end.
        if (pick(4) == 0)
            bytes += "ListItem" + std::to_string(index + 1) + "=/cut";
        tree.Write("g.search", bytes);
        const TOpened whole = OpenWhole(path);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
            bool wasStreamed = false;
            // The whole text goes into the message, as the file is overwritten in the next round;
            // a fatal failure stops at the first file that differs.
            ASSERT_EQ(OpenStreamed(path, chunk, &wasStreamed), whole)
                << "file " << file << " chunk " << chunk << ": " << bytes;
            streamed += wasStreamed;
        }
    }
    // Counts openings, of which there are 900: 300 files with three chunk sizes each. The bound
    // keeps the test from passing by comparing whole reads with whole reads.
    EXPECT_GT(streamed, 300) << "most files take the two passes";
}

TEST(SearchFileReader, AFileChangedWhileItsRowsAreReadNeverGivesMoreThanItHeld) {
    std::string lines = "Edit1=/x\r\nListItemCount=1000\r\n";
    for (int i = 0; i < 1000; ++i)
        lines += "ListItem" + std::to_string(i) + "=/zeile/" + std::to_string(i) + "|1|x\r\n";
    testsupport::TempTree tree;
    const std::string path = tree.Path("w.search");

    struct Change {
        const char* what;
        std::function<void()> apply;
        // Whether all 1000 rows must still come in spite of the change.
        bool allRows;
        bool cut;
    };
    // Each change hits the file while the reader has it open. The row appended by "grown" has
    // index 1000, which lies beyond the count taken at opening and so must not appear.
    const Change changes[] = {
        {"shrunk", [&] { ASSERT_EQ(::truncate(path.c_str(), lines.size() / 2), 0); }, false, true},
        {"emptied", [&] { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }, false, true},
        {"grown", [&] { std::ofstream(path, std::ios::app) << "ListItem1000=/mehr|1|x\r\n"; }, true,
         false},
        {"written over in place",
         [&] {
             // Turns round the last two thirds byte by byte and keeps the length, so the size
             // gives no hint of the change. Opening with ios::in does not empty the file first, so
             // the reader's own file is the one written to.
             std::string other = lines;
             std::reverse(other.begin() + other.size() / 3, other.end());
             std::ofstream(path, std::ios::in | std::ios::binary) << other;
         },
         false, false},
        {"replaced by a save",
         [&] {
             // A save puts a new file in place of the name. The reader goes on with the file it
             // opened and gets all of the old rows.
             std::string error;
             ASSERT_TRUE(
                 WriteFileAtomically(path, "ListItemCount=1\r\nListItem0=/neu|1|x\r\n", &error));
         },
         true, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        tree.Write("w.search", lines);
        // The file has about 28,000 bytes, so with this buffer most of it is still unread when the
        // change comes.
        TSearchFileReader r(4096);
        ASSERT_TRUE(r.Open(path));
        ASSERT_EQ(r.RowKeyCount(), 1000);
        TKeyValueFile::TNumbered row;
        std::int64_t last = -1;
        int rows = 0;
        // Takes ten rows first, so that the change falls into the middle of the reading.
        for (; rows < 10 && r.NextRow(row); ++rows)
            last = row.Index;
        c.apply();
        while (r.NextRow(row)) {
            // Whatever the bytes have become, indices go on rising from where they were, and none
            // reaches the count stated at opening.
            ASSERT_GT(row.Index, last);
            ASSERT_LT(row.Index, 1000);
            last = row.Index;
            ++rows;
        }
        if (c.allRows)
            EXPECT_EQ(rows, 1000);
        else
            EXPECT_LT(rows, 1000);
        EXPECT_EQ(r.Cut(), c.cut);
        EXPECT_EQ(r.Truncated(), c.cut) << "a file that shrank while read lost rows";
    }
}

TEST(SearchFileReader, OnlyALineReallyCutOffCountsAsTruncated) {
    // The count of 2 decides several cases: with row 1 missing something is lost, while a row 9 is
    // not waited for.
    const std::string head = "Edit1=/da\r\nMemo1_count=0\r\nListItemCount=2\r\n";
    const std::string row0 = "ListItem0=/da/a|1|24.12.2023 18:05:09";
    const std::string row1 = "ListItem1=/da/b|48213|03.05.2024 09:12:44";
    auto utf16 = [](const std::string& text) {
        std::string out = "\xFF\xFE";
        for (const char c : text)
            out += std::string{c, '\0'};
        return out;
    };
    // Turns CR LF into CR CR first and then joins neighbouring CRs into one. This would swallow
    // blank lines as well, but the texts here have none.
    auto withCr = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', '\r');
        text.erase(std::unique(text.begin(), text.end(),
                               [](char a, char b) { return a == '\r' && b == '\r'; }),
                   text.end());
        return text;
    };
    struct Case {
        const char* what;
        std::string bytes;
        // Narrower than Cut, which looks only at the last byte: a last row without a line end is
        // cut but has lost nothing if its date is complete.
        bool truncated;
    };
    // Taking four characters off row 1 leaves "03.05.2024 09:1", which is no date, whereas
    // "03.05.2024" alone is one. The case that ends after row 0 has a complete last row, yet the
    // count says that another was due.
    const Case cases[] = {
        {"whole", head + row0 + "\r\n" + row1 + "\r\n", false},
        {"no line end after the last row", head + row0 + "\r\n" + row1, false},
        {"CR line ends, none at the end", withCr(head + row0 + "\r\n" + row1), false},
        {"UTF-16 with CR line ends", utf16(withCr(head + row0 + "\r\n" + row1)), false},
        {"a date alone", head + row0 + "\r\nListItem1=/da/b|7|03.05.2024", false},
        {"no rows, last line a count", "Edit1=/da\r\nMemo1_count=0", false},
        {"a row beyond the count", head + row0 + "\r\n" + row1 + "\r\nListItem9=/x", false},
        {"cut inside the date", head + row0 + "\r\n" + row1.substr(0, row1.size() - 4), true},
        {"cut after the size", head + row0 + "\r\nListItem1=/da/b|48213|", true},
        {"cut inside the size", head + row0 + "\r\nListItem1=/da/b|482", true},
        {"cut inside a key", head + row0 + "\r\nListIt", true},
        {"cut at the end of a row with rows due", head + row0, true},
        {"UTF-16 cut inside the date",
         utf16(head + row0 + "\r\n" + row1.substr(0, row1.size() - 6)), true},
    };
    testsupport::TempTree tree;
    const std::string path = tree.Path("t.search");
    for (const Case& c : cases) {
        tree.Write("t.search", c.bytes);
        // Five bytes are fewer than any of these lines has, so the cut end is also met in pieces.
        for (const std::size_t chunk : {std::size_t{5}, TNumberedFileReader::DefaultChunk}) {
            SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
            TSearchFileReader r(chunk);
            ASSERT_TRUE(r.Open(path));
            TKeyValueFile::TNumbered row;
            // Runs to the last row first, because only the end of the file can show whether
            // something is missing.
            while (r.NextRow(row)) {
            }
            EXPECT_EQ(r.Truncated(), c.truncated);
        }
    }
}

TEST(AtomicFile, WritesThroughSymbolicLinksAndKeepsThem) {
    testsupport::TempTree tree;
    tree.Mkdir("ziel");
    tree.Mkdir("links");
    struct Case {
        const char* what;
        std::string link;   ///< the path written to
        std::string target; ///< the file that must get the bytes
    };
    tree.Write("ziel/a.search", "alt");
    tree.Symlink(tree.Path("ziel/a.search"), "links/a");
    tree.Write("ziel/b.search", "alt");
    // A relative target counts from the folder the link lies in, not from the folder the process
    // runs in.
    tree.Symlink("../ziel/b.search", "links/b1");
    // Leads over b1 to the file, so two links have to be followed.
    tree.Symlink("b1", "links/b2");
    // Points to a file that does not exist yet; writing has to create it in ziel and not replace
    // the link.
    tree.Symlink("../ziel/neu.search", "links/neu");
    ASSERT_EQ(::chmod(tree.Path("ziel/a.search").c_str(), 0640), 0);
    const Case cases[] = {
        {"absolute link", "links/a", "ziel/a.search"},
        {"chain of relative links", "links/b2", "ziel/b.search"},
        {"dangling link", "links/neu", "ziel/neu.search"},
    };
    // Sorted, because a directory is listed in no fixed order.
    auto names = [&](const char* dir) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tree.Path(dir)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // readlink adds no terminating zero. The zeroed buffer and the size less one make sure
        // there is one for the comparison below.
        char before[4096] = {};
        ASSERT_GT(::readlink(tree.Path(c.link).c_str(), before, sizeof before - 1), 0);
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(tree.Path(c.link), "neu\r\n", &error)) << error;
        EXPECT_EQ(ReadAll(tree.Path(c.target)), "neu\r\n");
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it and report on the target.
        ASSERT_EQ(::lstat(tree.Path(c.link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        char after[4096] = {};
        ASSERT_GT(::readlink(tree.Path(c.link).c_str(), after, sizeof after - 1), 0);
        EXPECT_STREQ(after, before);
    }
    struct stat st {};
    ASSERT_EQ(::stat(tree.Path("ziel/a.search").c_str(), &st), 0);
    // The mask takes off the bits for the file type and leaves the permissions with the set-user,
    // set-group and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the target keeps its permissions";
    EXPECT_EQ(names("ziel"), (std::vector<std::string>{"a.search", "b.search", "neu.search"}))
        << "no temporary file is left anywhere";
    EXPECT_EQ(names("links"), (std::vector<std::string>{"a", "b1", "b2", "neu"}));

    // A loop of links is refused and changes nothing.
    tree.Symlink("schleife2", "links/schleife1");
    tree.Symlink("schleife1", "links/schleife2");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(tree.Path("links/schleife1"), "x", &error));
    EXPECT_EQ(error, platform::ErrorText(ELOOP));
    // The four links from before and the two of the loop, with nothing added by the refused write.
    EXPECT_EQ(names("links").size(), 6u);
}

TEST(AtomicFile, KeepsTheOwnerAndGroupWhereTheProcessMay) {
    // Only root may give a file to someone else; anyone else's saves are
    // theirs, as a new file would be.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may keep another user's file theirs";
    testsupport::TempTree tree;
    tree.Write("fremd.search", "alt");
    // Written through a link, so owner and mode must come from the file behind it.
    tree.Symlink("fremd.search", "link.search");
    const std::string target = tree.Path("fremd.search");
    // Numbers need no account on the machine; user and group differ so that mixing them up would
    // show.
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
    // Comes after chown, since a change of owner may clear the set-group bit.
    ASSERT_EQ(::chmod(target.c_str(), 02664), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(tree.Path("link.search"), "neu", &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 02664u) << "the set-group bit survives the change of owner";
    EXPECT_EQ(ReadAll(target), "neu");
}

TEST(SearchFileReader, AFileLongerThanItsStatedSizeIsReadToItsEnd) {
    // The system states size 0 for this file, yet it has lines.
    TKeyValueFile f;
    // Reading by the stated size would take no bytes at all, so the reader has to go on until the
    // system reports the end.
    ASSERT_TRUE(f.Load("/proc/self/status"));
    EXPECT_TRUE(f.Content().starts_with("Name:"));
    EXPECT_GT(f.LineCount(), 5u);
    EXPECT_EQ(f.Content().back(), '\n') << "nothing cut off";
}

TEST(SearchFileReader, Booleans) {
    struct Case {
        const char* value;
        bool expected;
    };
    // A number other than 0 is true, and so is the word "true" in any case of letters. The whole
    // text has to fit: a blank in front or a letter behind the digits makes it false, as does any
    // other word.
    for (const Case& c : std::initializer_list<Case>{{"-1", true},
                                                     {"1", true},
                                                     {"+7", true},
                                                     {"true", true},
                                                     {"tRuE", true},
                                                     {"0.5", true},
                                                     {"0", false},
                                                     {"-0", false},
                                                     {"false", false},
                                                     {"", false},
                                                     {"yes", false},
                                                     {" 1", false},
                                                     {"1x", false}})
        EXPECT_EQ(ParseBool(c.value), c.expected) << c.value;
    // A sign is taken, but at least one digit has to follow and nothing may come after the digits;
    // otherwise there is no value, which is not the same as 0.
    EXPECT_EQ(ParseInt("-12"), -12);
    EXPECT_EQ(ParseInt("+3"), 3);
    EXPECT_FALSE(ParseInt("3 ").has_value());
    EXPECT_FALSE(ParseInt("-").has_value());
    EXPECT_FALSE(ParseInt("0x10").has_value());
}

TEST(SearchFileReader, RowLinesSplitFromTheRight) {
    struct Case {
        const char* line;
        const char* caption;
        const char* size;
        const char* date;
    };
    // The last two bars separate size and date, and earlier ones belong to the path:
    // "/a|b|c.txt|12|d" gives "/a|b|c.txt", "12" and "d". With one bar the text behind it is the
    // size and the date stays empty; with none the whole line is the path.
    for (const Case& c : std::initializer_list<Case>{
             {"/a/b.txt|12|24.12.2023 18:05:09", "/a/b.txt", "12", "24.12.2023 18:05:09"},
             {"/a|b|c.txt|12|d", "/a|b|c.txt", "12", "d"},
             {"/a||", "/a", "", ""},
             {"|1|d", "", "1", "d"},
             {"/only/path", "/only/path", "", ""},
             {"/path|5", "/path", "5", ""},
         }) {
        const TRowTexts t = SplitRowLine(c.line);
        EXPECT_EQ(t.Caption, c.caption) << c.line;
        EXPECT_EQ(t.Size, c.size) << c.line;
        EXPECT_EQ(t.Date, c.date) << c.line;
    }
}

TEST(SearchFileWrite, ReplacesTheTargetAndKeepsItsPermissions) {
    testsupport::TempTree tree;
    const std::string target = tree.Path("alt.search");
    tree.Write("alt.search", "old content");
    // Neither the new content nor the way it gets there may change the mode set above.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    TSearchFileWriter w(TSavedCriteria{}, 0);
    std::string error;
    // Commit without a preceding Open writes the bytes collected in memory, which can still be
    // asked for afterwards.
    ASSERT_TRUE(w.Commit(target, &error)) << error;
    EXPECT_EQ(ReadAll(target), w.Bytes());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Nothing but the target is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tree.Root()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(SearchFileWrite, AFailedSaveLeavesTheOldFileWhole) {
    testsupport::TempTree tree;
    const std::string target = tree.Path("gut.search");
    tree.Write("gut.search", "Edit1=/good\r\n");

    // A write that runs into the file-size limit fails half-way.
    TSearchFileWriter w(TSavedCriteria{}, 1);
    // A row of 64 KiB, well over the limit of 4096 bytes set below.
    w.AddRow(0, std::string(64 * 1024, 'x'), "1", "d");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The signal for going over the limit would end the process; ignored, it lets the write fail
    // with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, so that the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // Kept in a variable and checked later: a fatal check here would leave the limit in force for
    // the tests that follow.
    const bool ok = w.Commit(target, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(ok);
    // Found at position 0 means that the message starts with this text; the reason from the system
    // follows and is left open.
    EXPECT_EQ(error.rfind("Datei \"" + target + "\" kann nicht gespeichert werden: ", 0), 0u)
        << error;
    // A file written in place would by now be emptied or half new.
    EXPECT_EQ(ReadAll(target), "Edit1=/good\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tree.Root()))
        ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";

    // A folder that does not exist fails without creating anything.
    EXPECT_FALSE(w.Commit(tree.Path("fehlt/x.search"), &error));
}

TEST(SearchFileWrite, AnOpenedFileGetsTheSameBytesAndFailsTheSameWay) {
    testsupport::TempTree tree;
    const std::string target = tree.Path("gross.search");
    tree.Write("gross.search", "Edit1=/alt\r\n");
    auto entries = [&] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tree.Root()))
            ++n;
        return n;
    };
    // Rows enough for several chunks, one of them left out.
    const int rows = 30'000;
    // Gives both writers the same rows, a good 3 MB in all. Row 7 ends in a line break and is the
    // one left out.
    auto fill = [&](TSearchFileWriter& w) {
        for (int i = 0; i < rows; ++i)
            w.AddRow(i, "/daten/" + std::string(60, 'a') + std::to_string(i) + (i == 7 ? "\n" : ""),
                     std::to_string(i), "24.12.2023 18:05:09");
    };
    // Never opened, so it keeps all bytes in memory and serves as the measure for the streamed
    // file.
    TSearchFileWriter inMemory(TSavedCriteria{}, rows);
    fill(inMemory);

    TSearchFileWriter streamed(TSavedCriteria{}, rows);
    std::string error;
    ASSERT_TRUE(streamed.Open(target, &error)) << error;
    fill(streamed);
    EXPECT_EQ(ReadAll(target), "Edit1=/alt\r\n") << "the target changes only on commit";
    // Until here the rows have gone to a temporary file; commit puts it in the target's place.
    ASSERT_TRUE(streamed.Commit(target, &error)) << error;
    EXPECT_EQ(streamed.SkippedRows(), 1);
    EXPECT_EQ(ReadAll(target), inMemory.Bytes());
    EXPECT_EQ(entries(), 1);

    // Dropped before commit: the old file stays and no temporary file is
    // left; until its commit the temporary file has no name at all.
    {
        TSearchFileWriter dropped(TSavedCriteria{}, rows);
        ASSERT_TRUE(dropped.Open(target, &error)) << error;
        fill(dropped);
        // Counted while the writer is still open, so even now the folder shows only the target.
        EXPECT_EQ(entries(), 1);
    }
    EXPECT_EQ(ReadAll(target), inMemory.Bytes());
    EXPECT_EQ(entries(), 1);

    // A write that runs into the file-size limit half-way fails at commit.
    TSearchFileWriter limited(TSavedCriteria{}, rows);
    // Opened before the limit is set, so that it is the writing of rows that fails and not the
    // opening.
    ASSERT_TRUE(limited.Open(target, &error)) << error;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The return values are not looked at here; a failure on the way has to be remembered until
    // Commit reports it.
    fill(limited);
    const bool ok = limited.Commit(target, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind("Datei \"" + target + "\" kann nicht gespeichert werden: ", 0), 0u)
        << error;
    // Still the content of the last good commit, as the half-written rows never reached the
    // target.
    EXPECT_EQ(ReadAll(target), inMemory.Bytes());
    EXPECT_EQ(entries(), 1);

    // A target that cannot be created fails at once, with the same message.
    TSearchFileWriter missing(TSavedCriteria{}, 0);
    const std::string nowhere = tree.Path("fehlt/x.search");
    // Known before the first row, so a caller need not produce a long list only to lose it at the
    // end.
    EXPECT_FALSE(missing.Open(nowhere, &error));
    EXPECT_EQ(error, "Datei \"" + nowhere +
                         "\" kann nicht gespeichert werden: " + platform::ErrorText(ENOENT));
}

} // namespace
