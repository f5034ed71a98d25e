// SPDX-License-Identifier: GPL-3.0-or-later
// dateisuche-cli run as a program on folder trees made by the tests: its
// criteria, a saved search as criteria, saving and checking, the error exits,
// Ctrl+C.
#include "tests/CliSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::DeepChain;
using testsupport::Local;
using testsupport::SetMTime;
using testsupport::Sorted;
using testsupport::TempTree;

using clisupport::Args;
using clisupport::CliRun;
using clisupport::CliTree;
using clisupport::Lines;
using clisupport::ReadAll;
using clisupport::RunCli;
using clisupport::SplitLines;

// One run per case on a shared tree. The rows are compared sorted, because the walk takes files in
// the order the folder listing gives them, and tree.Rows therefore has to deliver its rows sorted
// too.
TEST(Cli, CriteriaGiveTheirRows) {
    const CliTree tree;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> rows;
    };
    const std::vector<std::string>& all = CliTree::AllFiles;
    // Excluding "o*" takes old.txt out of what "*.txt" let in. The folder masks leave the files
    // directly in the start folder alone, while skip/f.txt goes because its folder matches no
    // include mask. Without sub-folders, --folders adds no row: sub and skip are neither entered
    // nor listed. old.txt is dated before 1970, where Unix times are negative, so the comparison
    // must be signed.
    const Case cases[] = {
        {"no criteria: every file, no hidden one", {}, all},
        {"file masks",
         {"--include", "*.txt", "--exclude", "o*"},
         {"a.txt", "c.txt", "sub/d.txt", "skip/f.txt"}},
        {"two lines of a mask list", {"--include", "*.txt", "--include", "*.log"}, all},
        {"an empty mask line matches every name",
         {"--include", "", "--exclude", "*.txt"},
         {"b.log", "sub/deep/e.log"}},
        {"folder masks",
         {"--dir-include", "*/sub*", "--dir-exclude", "*/deep"},
         {"a.txt", "b.log", "c.txt", "old.txt", "sub/d.txt"}},
        {"no sub-folders",
         {"--no-subfolders", "--folders"},
         {"a.txt", "b.log", "c.txt", "old.txt"}},
        {"folders listed",
         {"--folders"},
         {"a.txt", "b.log", "c.txt", "old.txt", "sub/d.txt", "sub/deep/e.log", "skip/f.txt", "sub",
          "sub/deep", "skip"}},
        {"on: 23:59 in, midnight of the next day out",
         {"--changed", "on", "--date1", "2023-03-27"},
         {"b.log", "skip/f.txt"}},
        {"between, the second day in the regional format",
         {"--changed", "between", "--date1", "20.03.2023", "--date2", "2023-03-28"},
         {"b.log", "c.txt", "sub/d.txt", "skip/f.txt"}},
        {"folder rows by date, files below still searched",
         {"--folders", "--changed", "after", "--date1", "2023-03-29"},
         {"sub/deep", "sub/deep/e.log"}},
        {"before 1970", {"--changed", "before", "--date1", "1970-01-01"}, {"old.txt"}},
        {"content with case",
         {"--contains", "Nadel", "--case-sensitive"},
         {"a.txt", "old.txt", "sub/d.txt", "skip/f.txt"}},
        {"content without case",
         {"--contains", "nadel"},
         {"a.txt", "b.log", "old.txt", "sub/d.txt", "skip/f.txt"}},
        {"blanks are no content test", {"--contains", "   "}, all},
        {"name=value options, no hit at all",
         {"--include=*.log", "--contains=NADEL", "--case-sensitive"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const, so the arguments are copied before the start folder is added as the
        // last one.
        std::vector<std::string> args = c.args;
        args.push_back(tree.Root());
        const CliRun run = RunCli(args);
        // Holds for the case without a hit as well: unlike grep, the program does not turn
        // "nothing found" into a failure status.
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(Sorted(SplitLines(run.Out)), tree.Rows(c.rows));
    }
}

// The start folder comes from the file's EDIT1 line here, so no folder is added to the arguments
// unless a case brings its own.
TEST(Cli, SavedSearchAsCriteriaWithKeysInOtherCase) {
    const CliTree tree;
    TempTree files;
    const std::string search = files.Path("criteria.search");
    // The values are as uneven as the keys: 1 and TRUE both switch an option on, where the program
    // itself writes -1. The blank second mask must be dropped: taken as an empty mask it would
    // match every name and let b.log in. The pattern must lose its blanks: skip/f.txt is expected
    // here, yet the search for " Nadel" in SaveThenCheck does not find it.
    files.Write("criteria.search", "EDIT1=" + tree.Root() +
                                       "\r\nUNTERORDNER=1\r\nshowfolder=TRUE\r\nzeit=2\r\n"
                                       "ZEIT1=01.03.2023\r\nmemo1_COUNT=2\r\nMEMO1_0=*.txt\r\n"
                                       "Memo1_1=   \r\nMEMO4_count=1\r\nmemo4_0=*/deep\r\n"
                                       "searchPATTERN=  nadel  \r\ncasesens=0\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> rows;
    };
    // An empty --contains removes the saved text, which lets c.txt in, and --no-subfolders wins
    // over both UNTERORDNER and showfolder. The saved masks and date stay in force, so b.log and
    // old.txt are still missing. With sub as start folder, memo4 still keeps sub/deep out.
    const Case cases[] = {
        {"as saved", {}, {"a.txt", "sub/d.txt", "skip/f.txt", "sub"}},
        {"options override what they name",
         {"--contains", "", "--no-subfolders"},
         {"a.txt", "c.txt"}},
        {"the folder overrides the start folder", {tree.Path("sub")}, {"sub/d.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--criteria", search};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(Sorted(SplitLines(run.Out)), tree.Rows(c.rows));
    }
}

// Runs in two halves that depend on each other: a search writes the file, which is compared byte
// for byte, then the same file is checked after one of its rows has lost its file. The rows
// printed by the first run are the reference for both halves.
TEST(Cli, SaveThenCheck) {
    const CliTree tree;
    TempTree files;
    // The save goes to a tree of its own, so neither it nor a temporary file beside it can turn up
    // in the searched folders.
    const std::string search = files.Path("hits.search");
    // The text is searched with its blank and saved without it.
    const CliRun run =
        RunCli({"--include", "*.txt", "--folders", "--changed", "after", "--date1", "2023-03-01",
                "--contains", " Nadel", "--save", search, tree.Root()});
    ASSERT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "");
    const Lines rows = SplitLines(run.Out);
    // Folder rows pass by date alone: sub/deep is listed though its e.log fails the "*.txt" mask,
    // and neither folder is tested for the text.
    EXPECT_EQ(Sorted(rows), tree.Rows({"a.txt", "sub/d.txt", "sub", "sub/deep"}));

    // Written as the window's save writes it, the rows in the order printed.
    const std::string today =
        QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    // Switches that are on are written as -1, those that are off as 0. Zeit2 gets today's date
    // although "after" uses one date, and SaveDir ends with a slash. An empty mask list leaves
    // just its count line, with no item lines behind it.
    std::string expected = "Edit1=" + tree.Root() +
                           "\r\nUnterordner=-1\r\nShowfolder=-1\r\nZeit=2\r\nZeit1=01.03.2023\r\n"
                           "Zeit2=" +
                           today + "\r\nNamesort=0\r\nSaveDir=" + files.Root() +
                           "/\r\nSearchPattern=Nadel\r\nCaseSens=0\r\nRegEx=0\r\nWholeWord=0\r\n"
                           "Memo1_count=1\r\n"
                           "Memo1_0=*.txt\r\nMemo2_count=0\r\nMemo3_count=0\r\nMemo4_count=0\r\n"
                           "ListItemCount=4\r\n";
    // Items are numbered from 0, so the four rows end with ListItem3. A row is stored exactly as
    // printed.
    for (std::size_t i = 0; i < rows.size(); ++i)
        expected += "ListItem" + std::to_string(i) + "=" + rows[i] + "\r\n";
    EXPECT_EQ(ReadAll(search), expected);

    // Has to happen after the save and before the check, so that the file lists a row whose file
    // is gone.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(tree.Path("a.txt"))));
    // The states --check prints before a row: -1 for a path that no longer exists, 1 for a file, 2
    // for a folder.
    const std::map<std::string, std::string> state = {{tree.Row("a.txt"), "-1"},
                                                      {tree.Row("sub/d.txt"), "1"},
                                                      {tree.Row("sub"), "2"},
                                                      {tree.Row("sub/deep"), "2"}};
    Lines checked;
    // at() throws for a row outside the map, so an unexpected hit ends the test instead of getting
    // an empty state.
    for (const std::string& row : rows)
        checked.push_back(state.at(row) + "\t" + row);

    const CliRun check = RunCli({"--check", search});
    EXPECT_EQ(check.ExitCode, 0);
    EXPECT_EQ(check.Err, "");
    // Compared unsorted: --check must keep the order of the saved list.
    EXPECT_EQ(SplitLines(check.Out), checked);
}

/// Rows that each end with a NUL byte.
Lines SplitNul(const std::string& text) {
    // For "a\0bc\0" begin goes from 0 to 2 to 5, the size, and the rows are "a" and "bc". Empty
    // text gives no rows, while a lone NUL gives one empty row.
    Lines rows;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\0', begin);
        // An ASSERT cannot be used in a function that returns a value, so the check goes on and
        // the break below has to leave the loop. Without it, npos + 1 would wrap to 0 and the scan
        // would start over without end.
        EXPECT_NE(end, std::string::npos) << "the output ends in the middle of a row";
        if (end == std::string::npos)
            break;
        rows.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return rows;
}

// With -0 a name with a line break or "|" stays one row; the save leaves out
// what one line of its file cannot hold, and says how many in German.
TEST(Cli, NullEndsRowsSoEveryNameStaysWhole) {
    struct Case {
        std::vector<std::string> broken; ///< names with a line break
        const char* note;
    };
    // The two cases cover the singular and the plural of the note. The second also has a carriage
    // return alone and a line feed as the last character of a name, where it is easily lost.
    const Case cases[] = {
        {{"zwei\nZeilen.txt"}, "1 Eintrag mit Zeilenumbruch im Pfad nicht gespeichert"},
        {{"zwei\nZeilen.txt", "wagen\rruecklauf.txt", "ende\n"},
         "3 Einträge mit Zeilenumbruch im Pfad nicht gespeichert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        TempTree tree;
        std::vector<std::string> names = c.broken;
        // Two names that one line can hold go into both cases; "|" is also the separator within a
        // row, and such a name must be saved all the same.
        names.insert(names.end(), {"senk|recht.txt", "normal.txt"});
        Lines expected;
        for (const std::string& name : names) {
            tree.Write(name, "Nadel");
            SetMTime(tree.Path(name), Local(2023, 3, 10));
            // The size is 5 because "Nadel" has five bytes. The fixed modification time makes the
            // whole row predictable.
            expected.push_back(tree.Path(name) + "|5|10.03.2023 12:00:00");
        }
        TempTree files;
        const std::string search = files.Path("hits.search");
        const CliRun run = RunCli({"-0", "--save", search, tree.Root()});
        EXPECT_EQ(run.ExitCode, 0);
        // Rows left out of the save are reported but do not count as a failure: the exit code
        // stays 0 and the note is all there is on standard error.
        EXPECT_EQ(run.Err, "dateisuche-cli: " + std::string(c.note) + "\n");
        const Lines rows = SplitNul(run.Out);
        EXPECT_EQ(Sorted(rows), Sorted(expected));

        // --check ends its lines the same way; the file holds the other rows.
        const CliRun check = RunCli({"--check", search, "--null"});
        EXPECT_EQ(check.ExitCode, 0);
        Lines stored;
        for (const std::string& row : rows) {
            // Keeps the printed order while filtering, since --check is compared unsorted below.
            // In both cases the two names without a line break are left.
            if (row.find_first_of("\r\n") == std::string::npos)
                stored.push_back("1\t" + row);
        }
        EXPECT_EQ(stored.size(), 2u);
        EXPECT_EQ(SplitNul(check.Out), stored);
    }
}

// Status 2 means that the search or check was refused or could not be carried out, as opposed to
// 1, which marks a search that could not read everything.
TEST(Cli, ErrorsExitWithOneGermanLine) {
    const CliTree tree;
    const std::string root = tree.Root();
    struct Case {
        std::vector<std::string> args;
        const char* message; // a part of the line on standard error
    };
    // Several cases sit on a boundary. 0 and 257 lie just outside the thread range. In "-j -1" the
    // -1 is taken as the value, not as another option. An option at the very end has no value left
    // to take. "ab(c" has four characters, so position 5, counted from 1, is the place behind the
    // last one, where the bracket is missed.
    const Case cases[] = {
        {{"--bogus", root}, "Unbekannte Option: --bogus"},
        {{root, "--include"}, "Der Option --include fehlt ihr Wert"},
        {{"--folders=ja", root}, "erwartet keinen Wert"},
        {{"--changed", "sometimes", root}, "Unbekannte Zeitangabe"},
        {{"--changed", "on", "--date1", "2023-02-30", root}, "Ungültiges Datum für --date1"},
        {{"--changed", "between", "--date1", "2023-01-01", root}, "braucht --date2"},
        {{"--changed", "before", root}, "braucht --date1"},
        {{root, root}, "Mehr als ein Startordner"},
        {{}, "Kein Startordner angegeben"},
        {{tree.Path("missing")}, "Startordner nicht gefunden"},
        {{tree.Path("a.txt")}, "Startordner ist kein Ordner"},
        {{"--criteria", tree.Path("missing.search"), root}, "kann nicht gelesen werden"},
        {{"--check", tree.Path("missing.search")}, "kann nicht gelesen werden"},
        {{"--check", root}, "kann nicht gelesen werden"},
        {{"--check", tree.Path("a.txt"), "--include", "*"}, "--check"},
        {{"--save", tree.Path("missing/hits.search"), root}, "kann nicht in"},
        {{"--save", tree.Path("sub"), root}, "kann nicht in"},
        {{"-j", "0", root}, "Ungültige Anzahl für -j: 0 (1 bis 256)"},
        {{"-j257", root}, "Ungültige Anzahl für -j: 257"},
        {{"--threads=zwei", root}, "Ungültige Anzahl für --threads: zwei"},
        {{"--threads=", root}, "Ungültige Anzahl für --threads"},
        {{"-j", "-1", root}, "Ungültige Anzahl für -j: -1"},
        {{root, "-j"}, "Der Option -j fehlt ihr Wert"},
        {{"--regex", "--contains", "ab(c", root},
         "Ungültiger regulärer Ausdruck bei Zeichen 5: schließende Klammer fehlt"},
        {{"--matches", root}, "--matches braucht einen Text"},
        {{"--matches", "-l", "--contains", "a", root}, "lassen sich nicht verbinden"},
        {{"--matches", "--contains", "a\nb", root}, "keinen Zeilenumbruch"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += " '" + a + "'";
        SCOPED_TRACE(shown);
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.ExitCode, 2);
        // No row may have been printed by the time the error is found, or a script reading the
        // output would take it for a result.
        EXPECT_EQ(run.Out, "");
        // One line feed in all, and it is the last character: together the two checks mean exactly
        // one complete line.
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1);
        EXPECT_TRUE(run.Err.ends_with("\n"));
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    }
    // A save aimed at the folder sub must fail rather than put a file inside it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tree.Path("sub/hits.search"))));
}

// --matches writes the matching lines as grep -Hn does, for literal text and
// patterns, whole words or not, in walk order and file order.
TEST(Cli, MatchesListsTheLinesAsGrepDoes) {
    TempTree tree;
    tree.Write("a.txt", "erste Zeile\nBestellung 4711\r\nnoch eine Bestellung\n");
    // The two bytes are the UTF-16 little-endian byte order mark. The loop puts a zero byte behind
    // each character, which is right for ASCII text. The expected rows hold plain text, so the
    // program must convert the line before printing it.
    std::string utf16 = "\xFF\xFE";
    for (const char ch : std::string("x\nBESTELLUNG 0815\n"))
        utf16.append({ch, '\0'});
    tree.Write("sub/b.txt", utf16);
    tree.Write("c.txt", "Bestellungen\n");
    const std::string a = tree.Path("a.txt"), b = tree.Path("sub/b.txt"), c = tree.Path("c.txt");
    struct Case {
        std::vector<std::string> options;
        Lines lines; // in any order: the walk takes files in the listing's order
    };
    const Case cases[] = {
        {{"--contains", "bestellung"},
         {a + ":2:Bestellung 4711", a + ":3:noch eine Bestellung", b + ":2:BESTELLUNG 0815",
          c + ":1:Bestellungen"}},
        {{"--contains", "bestellung", "-w"},
         {a + ":2:Bestellung 4711", a + ":3:noch eine Bestellung", b + ":2:BESTELLUNG 0815"}},
        {{"--contains", "Bestellung \\d+$", "--regex", "--case-sensitive"}, {}},
        {{"--contains", "Bestellung \\d+\\r?$", "--regex"},
         {a + ":2:Bestellung 4711", b + ":2:BESTELLUNG 0815"}},
        {{"--contains", "^\\w+$", "--regex", "--word"}, {b + ":1:x", c + ":1:Bestellungen"}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = k.options;
        args.insert(args.end(), {"--matches", "-q", tree.Root()});
        const CliRun run = RunCli(args);
        SCOPED_TRACE(k.options[1]);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(Sorted(SplitLines(run.Out)), Sorted(k.lines));
    }
    // Lines of one file come together, in file order.
    const CliRun run = RunCli({"--matches", "--contains", "Bestellung", "-q", "--no-subfolders",
                               "--include", "a.txt", tree.Root()});
    EXPECT_EQ(run.Out, a + ":2:Bestellung 4711\n" + a + ":3:noch eine Bestellung\n");
    // With -0 the path ends with a NUL, as grep -Z writes it.
    const CliRun nul = RunCli({"--matches", "-0", "--contains", "4711", "-q", tree.Root()});
    // The NUL takes the place of the colon after the path; the line itself still ends with a line
    // feed.
    EXPECT_EQ(nul.Out, a + std::string(1, '\0') + "2:Bestellung 4711\n");
}

TEST(Cli, ContextLinesAreWrittenAsGrepDoes) {
    TempTree tree;
    tree.Write("a/f1", "a\nb\nX1\nc\nd\ne\nf\ng\nX2\nh\n");
    tree.Write("b/f2", "X3\nz\n");
    const std::string f1 = tree.Path("a/f1"), f2 = tree.Path("b/f2");
    // One folder at a time, so that the files come in a known order.
    const auto run = [&](std::vector<std::string> options) {
        // The output of two separate runs is joined here, so no "--" stands between the rows of f1
        // and f2 in the expected texts.
        std::string out;
        for (const char* folder : {"a", "b"}) {
            std::vector<std::string> args = options;
            args.insert(args.end(), {"--matches", "--contains", "X", "-q", tree.Path(folder)});
            const CliRun r = RunCli(args);
            EXPECT_EQ(r.ExitCode, 0);
            EXPECT_EQ(r.Err, "");
            out += r.Out;
        }
        return out;
    };
    EXPECT_EQ(run({"-C", "1"}), f1 + "-2-b\n" + f1 + ":3:X1\n" + f1 + "-4-c\n--\n" + f1 + "-8-g\n" +
                                    f1 + ":9:X2\n" + f1 + "-10-h\n" + f2 + ":1:X3\n" + f2 +
                                    "-2-z\n");
    EXPECT_EQ(run({"--context=3"}).find("--"), std::string::npos) << "the groups touch";
    EXPECT_EQ(run({"-C0"}), f1 + ":3:X1\n--\n" + f1 + ":9:X2\n" + f2 + ":1:X3\n");

    // Across files a "--" goes between the groups, and -0 ends every path with a NUL.
    const CliRun both = RunCli(
        {"--matches", "--contains", "z", "-C", "1", "-0", "-q", "--include", "f*", tree.Root()});
    // The NUL replaces just the separator after the path. The one after the number stays and still
    // tells context ("1-") from a match ("2:").
    EXPECT_EQ(both.Out, f2 + std::string(1, '\0') + "1-X3\n" + f2 + std::string(1, '\0') + "2:z\n");
    const CliRun two = RunCli({"--matches", "--contains", "^[ah]$", "--regex", "-C", "0", "-q",
                               "--include", "f*", tree.Root()});
    EXPECT_EQ(two.Out, f1 + ":1:a\n--\n" + f1 + ":10:h\n");

    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    // -1 and 1001 lie just outside the range; 0 is valid, as the -C0 run above shows.
    const Bad bad[] = {
        {{"-C", "2", "--contains", "X"}, "--context gilt nur zusammen mit --matches"},
        {{"--matches", "--contains", "X", "-C", "-1"}, "Ungültige Anzahl für -C: -1 (0 bis 1000)"},
        {{"--matches", "--contains", "X", "--context", "1001"},
         "Ungültige Anzahl für --context: 1001 (0 bis 1000)"},
        {{"--matches", "--contains", "X", "--context", "zwei"},
         "Ungültige Anzahl für --context: zwei (0 bis 1000)"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args = b.args;
        args.push_back(tree.Root());
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Out, "");
        EXPECT_NE(r.Err.find(b.message), std::string::npos) << r.Err;
    }
}

// One file that the regex engine gives up on must not end the search: the other file is still
// found, and the status 1 tells that the result is incomplete.
TEST(Cli, APatternThatBacktracksWithoutEndIsNamed) {
    TempTree tree;
    // The run of a's can be divided between the two nested repeats in an enormous number of ways,
    // and each fails because the b stands before the end of the line. "aaa" in b.txt matches at
    // the first try.
    tree.Write("a.txt", std::string(200'000, 'a').append("b\n"));
    tree.Write("b.txt", "aaa\n");
    const CliRun run = RunCli({"--regex", "--contains", "(a+)+$", "-l", "-q", tree.Root()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, tree.Path("b.txt") + "\n");
    // The message appears although -q is given.
    EXPECT_EQ(run.Err, "dateisuche-cli: Datei nicht geprüft, das Muster ist zu aufwendig: " +
                           tree.Path("a.txt") + "\n");
}

// Deciding ahead on worker threads, with files read through io_uring or with
// the plain calls, changes nothing a user sees: the same rows and messages,
// byte for byte, in the same order, on a tree with many folders, files of
// about a chunk, a FIFO, links, names that are no UTF-8 and, where the tests
// do not run as root, unreadable files and folders.
TEST(Cli, SameOutputWithAnyNumberOfThreadsAndEitherFileAccess) {
    TempTree tree;
    // Makes 180 files whose properties overlap in changing ways: every fourth of a folder is a
    // .log, every fifth is dated 2001, and a hit falls where d + f is divisible by 3. Masks, dates
    // and text thus each sort out different files.
    for (int d = 0; d < 12; ++d) {
        for (int f = 0; f < 15; ++f) {
            const std::string name =
                'd' + std::to_string(d) + "/f" + std::to_string(f) + (f % 4 ? ".txt" : ".log");
            tree.Write(name, (d + f) % 3 ? "kein Fund" : "eine Nadel im Heu");
            if (f % 5 == 0)
                SetMTime(tree.Path(name), Local(2001, 2, 3));
        }
    }
    // 600 KiB are two chunks of 256 KiB and 88 KiB more, so the hit lies in the third.
    tree.Write("gross/g.txt", std::string(600 * 1024, 'x') + "Nadel");
    // A whole chunk, one byte short of it, and the text across its end.
    const std::size_t chunk = 256 * 1024;
    tree.Write("gross/voll.txt", std::string(chunk - 5, 'x') + "Nadel");
    tree.Write("gross/knapp.txt", std::string(chunk - 6, 'x') + "Nadel");
    // "Na" are the last two bytes of the first chunk and "del" the first three of the second. A
    // search that looked at each chunk alone would miss it.
    tree.Write("gross/ueber.txt", std::string(chunk - 2, 'x') + "Nadel");
    tree.Write("leer/leer.txt");
    tree.Write("a\xff\xfe.txt", "Nadel");
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here: a
    // program that opened it that way would hang.
    ASSERT_EQ(::mkfifo(tree.Path("d3/rohr.txt").c_str(), 0600), 0);
    tree.Symlink("../d1/f0.log", "d2/verweis.txt");
    tree.Symlink("nirgends", "d2/tot.txt");
    // Following this link would lead the walk through the whole system, and following d6/zurueck
    // would lead it in a circle.
    tree.Symlink("/", "d4/wurzel");
    tree.Write("zu/geheim.txt", "Nadel");
    tree.Write("d5/gesperrt.txt", "Nadel");
    ASSERT_EQ(::chmod(tree.Path("d5/gesperrt.txt").c_str(), 0), 0);
    // Comes after geheim.txt is written, since nothing can be created in the folder afterwards.
    // The mode is given back at the end of the test so that the tree can be removed.
    ASSERT_EQ(::chmod(tree.Path("zu").c_str(), 0), 0);
    tree.Symlink("..", "d6/zurueck");
    const DeepChain chain(tree.Root(), 5000, 1);

    const std::vector<std::vector<std::string>> searches = {
        {},
        {"--include", "*.txt", "--folders"},
        {"--contains", "nadel"},
        {"--contains", "Nadel", "--case-sensitive", "--exclude", "*.log"},
        {"--contains", "nadel", "--changed", "after", "--date1", "2010-01-01"},
        {"--changed", "before", "--date1", "2010-01-01"},
    };
    for (const auto& search : searches) {
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), search.begin(), search.end());
        args.push_back(tree.Root());
        // The reference for all the runs of this search: one thread and plain calls. It is
        // compared byte for byte and unsorted, so the order of rows and messages counts as well.
        std::vector<std::string> one = args;
        one.insert(one.begin(), "-j1");
        const CliRun single = RunCli(one, {"DATEISUCHE_IO=plain"});
        // 1 where the tests do not run as root: "zu" cannot be read.
        ASSERT_NE(single.ExitCode, 2) << single.Err;
        // Two kinds of file access with four thread counts make eight runs per search, 48 in all
        // besides the six references.
        for (const char* io : {"DATEISUCHE_IO=plain", "DATEISUCHE_IO=default"}) {
            for (const char* threads : {"-j1", "-j2", "-j7", "--threads=32"}) {
                std::vector<std::string> many = args;
                many.insert(many.begin(), threads);
                SCOPED_TRACE(std::string(io) + " " + threads + " " +
                             (search.empty() ? "" : search[0]));
                const CliRun run = RunCli(many, {io});
                EXPECT_EQ(run.ExitCode, single.ExitCode);
                EXPECT_EQ(run.Out, single.Out);
                EXPECT_EQ(run.Err, single.Err);
            }
        }
    }
    ::chmod(tree.Path("zu").c_str(), 0700);
}

/// The system's text for an error in a locale that glibc has, or nothing.
std::string Reason(int err, const char* localeName) {
    const locale_t locale = ::newlocale(LC_ALL_MASK, localeName, locale_t{});
    if (!locale)
        return {};
    // Copied into a string before the locale is freed, because the pointer from strerror_l need
    // not stay valid after that.
    std::string text = ::strerror_l(err, locale);
    ::freelocale(locale);
    return text;
}

/// The German text of an error, as a user under de_DE.UTF-8 reads it.
std::string GermanReason(int err) {
    const std::string german = Reason(err, "de_DE.UTF-8");
    EXPECT_NE(german, Reason(err, "C"))
        << "the locale de_DE.UTF-8 is missing; scripts/install-deps.sh makes it";
    return german;
}

// The tests run under LC_ALL=de_DE.UTF-8: the reason the system gives must
// reach the user in German too, not only the program's own words.
TEST(Cli, SystemReasonsComeInTheUsersLanguage) {
    const CliTree tree;
    const std::string root = tree.Root();
    struct Case {
        std::vector<std::string> args;
        int err;
    };
    // ENOENT and EISDIR each come up on the saving and on the reading side, so both paths must
    // pass on the system's own reason.
    const Case cases[] = {
        {{"--save", tree.Path("missing/hits.search"), root}, ENOENT},
        {{"--save", tree.Path("sub"), root}, EISDIR},
        {{"--criteria", tree.Path("missing.search"), root}, ENOENT},
        {{"--check", root}, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.ExitCode, 2);
        // The reason stands at the very end of the line, after a colon; the words before it are
        // checked in ErrorsExitWithOneGermanLine.
        EXPECT_TRUE(run.Err.ends_with(": " + GermanReason(c.err) + "\n")) << run.Err;
    }
}

// A file the user may not read is no hit; the walk says why, in German, and
// the status says that not everything could be read. Root reads every file,
// so as root the program runs as the user nobody.
TEST(Cli, UnreadableFileIsReportedInTheUsersLanguage) {
    TempTree tree;
    tree.Write("offen.txt", "Nadel");
    tree.Write("gesperrt.txt", "Nadel");
    // The user nobody must be able to enter and list the start folder; otherwise the run would
    // fail there and never get to the locked file.
    ASSERT_EQ(::chmod(tree.Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tree.Path("gesperrt.txt").c_str(), 0), 0);
    std::vector<std::string> args = {"--contains", "Nadel", tree.Root()};
    CliRun run;
    if (::geteuid() == 0) {
        const QString setpriv = QStringLiteral("/usr/bin/setpriv");
        if (!QFileInfo::exists(setpriv))
            GTEST_SKIP() << "root reads every file, and setpriv is missing";
        // Put in front of the program's own arguments. --clear-groups drops root's supplementary
        // groups, which could still grant access, and "--" ends the options of setpriv so that
        // --contains goes to the program.
        args.insert(args.begin(),
                    {"--reuid=65534", "--regid=65534", "--clear-groups", "--", DATEISUCHE_CLI});
        QProcess p;
        p.start(setpriv, Args(args));
        ASSERT_TRUE(p.waitForFinished(60000));
        run = {p.exitCode(), p.readAllStandardOutput().toStdString(),
               p.readAllStandardError().toStdString()};
    } else {
        run = RunCli(args);
    }
    // There is a hit, yet the status is 1: a file that could not be read outweighs it.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(SplitLines(run.Out).size(), 1u);
    // The row is checked up to the size, as the file's time is that of the test run.
    EXPECT_TRUE(run.Out.starts_with(tree.Path("offen.txt") + "|5|")) << run.Out;
    EXPECT_EQ(run.Err, "dateisuche-cli: Datei kann nicht gelesen werden: " +
                           tree.Path("gesperrt.txt") + ": " + GermanReason(EACCES) + "\n");
}

TEST(Cli, CtrlCKeepsWhatWasFoundInTheSave) {
    TempTree tree;
    tree.Write("hit.txt", "Nadel");
    tree.Write("deeper/hit.txt", "Nadel");
    // A sparse file far too big to be read in the test's time: Ctrl+C comes
    // while it is read.
    tree.Mkdir("big");
    const std::string big = tree.Path("big/huge.bin");
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Sets a length of 2^36 bytes, 64 GiB, without writing data. Such a file reads as zeros,
        // so the text is never found and the reading goes on.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 36), 0);
        ::close(fd);
    }
    TempTree files;
    const std::string search = files.Path("partial.search");

    QProcess p;
    p.start(QStringLiteral(DATEISUCHE_CLI),
            Args({"--contains", "Nadel", "--save", search, tree.Root()}));
    ASSERT_TRUE(p.waitForStarted());
    // On Linux this folder holds one symbolic link for each file the process has open, pointing to
    // its path.
    const std::filesystem::path fds = "/proc/" + std::to_string(p.processId()) + "/fd";
    const auto readingBig = [&] {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
            // A descriptor closed between the listing and this call gives an empty path, which
            // does not equal big, and the search goes on with the next.
            if (std::filesystem::read_symlink(fd.path(), ec) == big)
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!readingBig() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked again because the loop also ends at the deadline. The signal must not be sent before
    // the file is open, or the test would not show an interrupted read.
    ASSERT_TRUE(readingBig());
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    ASSERT_TRUE(p.waitForFinished(30000));
    // Ended by the signal, as the shell around it must see.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    // For a process ended by a signal, Qt on Unix reports CrashExit and gives the signal's number
    // as the exit code. The program must therefore finish its save first and then let SIGINT end
    // it, instead of exiting with a status of its own.
    EXPECT_EQ(p.exitCode(), SIGINT);

    // The file holds the rows printed so far, counted as they are.
    const Lines rows = SplitLines(p.readAllStandardOutput().toStdString());
    const std::string saved = ReadAll(search);
    // Without any row the tail is just "ListItemCount=0" and its line end. The criteria lines
    // before it are left to SaveThenCheck.
    std::string tail = "ListItemCount=" + std::to_string(rows.size()) + "\r\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
        tail += "ListItem" + std::to_string(i) + "=" + rows[i] + "\r\n";
    EXPECT_TRUE(saved.ends_with(tail)) << saved;
    EXPECT_EQ(QDir(QString::fromStdString(files.Root())).entryList(QDir::Files),
              QStringList{QStringLiteral("partial.search")})
        << "no temporary file left behind";
}

} // namespace
