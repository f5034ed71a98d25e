// SPDX-License-Identifier: GPL-3.0-or-later
// Patterns and whole words in the content search: which lines of a file
// match, in every encoding the search reads, and how bad and hostile
// patterns end.
#include "search/ContentMatcher.h"
#include "search/LineSearcher.h"
#include "search/Pattern.h"

#include "TestSupport.h"

#include <QStringEncoder>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using search::TContentMatcher;
using search::TContentOutcome;
using search::TTextOptions;
using testsupport::TempTree;

// Checks the content search end to end: the tests write bytes into a temporary tree, run a
// TContentMatcher over the file and compare the line numbers, texts, marks or outcome it reports.
// MatchLines collects the matching lines, FileTest asks only for the outcome, and Context renders
// matches with their surroundings as text. Encode turns one text into several encodings, so that a
// single table of expectations serves for all of them. The helpers build a new matcher per call,
// so no state passes from one call to the next.
enum class Enc { Utf8, Utf8Bom, Utf16LE, Utf16BE };

// The UTF-8 cases convert directly, the second with EF BB BF in front. Both UTF-16 cases share the
// encoder, where WriteBom makes the byte order mark part of the output.
std::string Encode(const QString& text, Enc enc) {
    switch (enc) {
    case Enc::Utf8:
        return text.toStdString();
    case Enc::Utf8Bom:
        return "\xEF\xBB\xBF" + text.toStdString();
    case Enc::Utf16LE:
    case Enc::Utf16BE: {
        QStringEncoder e(enc == Enc::Utf16LE ? QStringConverter::Utf16LE
                                             : QStringConverter::Utf16BE,
                         QStringConverter::Flag::WriteBom);
        const QByteArray b = e(text);
        // The size goes along because UTF-16 text holds zero bytes, at which a plain C string
        // would end: "a" is 61 00 in little endian.
        return std::string(b.constData(), static_cast<std::size_t>(b.size()));
    }
    }
    // Reached only with a value outside the enumerators, since each case returns.
    return {};
}

// Numbers and Texts grow together in the sink, so the same index in both belongs to the same
// matching line.
struct TLines {
    TContentOutcome Outcome;
    std::vector<std::int64_t> Numbers;
    std::vector<std::string> Texts;
};

// The sink returns true for each line so that the search goes on to the end of the file. Each text
// becomes a string of its own, so the result stays usable after the matcher is gone.
TLines MatchLines(const std::string& path, const QString& text, const TTextOptions& o) {
    TContentMatcher m(text, o);
    TLines l;
    l.Outcome = m.MatchLines(path, [&](const search::TMatchedLine& line) {
                     l.Numbers.push_back(line.Number);
                     l.Texts.emplace_back(line.Text);
                     return true;
                 }).Outcome;
    return l;
}

// Goes through Search instead of MatchLines, so that a test can hold the two paths against each
// other on the same file and text.
TContentOutcome FileTest(const std::string& path, const QString& text, const TTextOptions& o) {
    TContentMatcher m(text, o);
    return m.Search(path).Outcome;
}

// The braces depend on TTextOptions declaring its fields in this order; three bools in the wrong
// order would still compile. Opt(true, false, true) is a literal with case, as a whole word.
TTextOptions Opt(bool caseSensitive, bool regex, bool word) {
    return TTextOptions{caseSensitive, regex, word};
}

using TNumbers = std::vector<std::int64_t>;

// One text, its lines numbered from 1: what each pattern finds where.
const QString Sample = QStringLiteral("Quasar7 42\n"           // 1
                                      "quasar 42 ist hier\r\n" // 2
                                      "Straße und STRASSE\n"   // 3
                                      "Ärger über Öl\n"        // 4
                                      "foo_bar foo-bar\n"      // 5
                                      "\n"                     // 6
                                      "x=12345 y=678\n"        // 7
                                      "ende ohne Zeilenende"); // 8

// Lines holds the expected numbers in ascending order; an empty list also means that the outcome
// must be NotFound.
struct TCase {
    const char* Pattern;
    bool CaseSensitive;
    bool Regex;
    bool Word;
    TNumbers Lines;
};

TEST(PatternLines, EveryEncodingGivesTheSameLines) {
    const std::vector<TCase> cases = {
        {"quasar", false, false, false, {1, 2}},
        {"quasar", true, false, false, {2}},
        {"quasar", false, false, true, {2}}, // "Quasar7": a digit follows
        {"42", false, false, true, {1, 2}},
        {"foo", false, false, true, {5}}, // "foo-bar", not "foo_bar"
        {"bar", false, false, true, {5}},
        {"-bar", false, false, true, {}},   // "foo-bar": a letter before it
        {"ärger", false, false, false, {}}, // the literal folds ASCII only
        {"Ärger", false, false, true, {4}},
        {"ber", false, false, true, {}}, // inside "über"
        {"^$", false, true, false, {6}},
        {"^quasar\\d?\\s", false, true, false, {1, 2}},
        {"^quasar\\d?\\s", true, true, false, {2}},
        {"^Quasar\\d?\\s", true, true, false, {1}},
        {"\\d{5}", false, true, false, {7}},
        {"\\d{3}", false, true, true, {7}}, // "678", not "123" in "12345"
        {"hier$", false, true, false, {}},  // CR LF: the CR is text
        {"hier\\r$", false, true, false, {2}},
        {"zeilenende$", false, true, false, {8}},
        {"ärger", false, true, false, {4}}, // patterns fold Unicode
        {"STRAßE", false, true, false, {3}},
        {"\\bÖl\\b", true, true, false, {4}},
        {"\\w+", false, true, true, {1, 2, 3, 4, 5, 7, 8}},
        {"42 ist|und", false, true, false, {2, 3}},
        {"\\s+$", false, true, false, {2}},            // would run into the next line
        {"Quasar7\\s+quasar", false, true, false, {}}, // across a line end
        {"(?<=x=)\\d+", false, true, false, {7}},
        {"\\Aende", false, true, false, {8}},
        {"(?i)QUASAR(?-i) 42", true, true, false, {2}},
    };
    TempTree tree;
    for (const Enc enc : {Enc::Utf8, Enc::Utf8Bom, Enc::Utf16LE, Enc::Utf16BE}) {
        tree.Write("f", Encode(Sample, enc));
        for (const TCase& c : cases) {
            const TTextOptions o = Opt(c.CaseSensitive, c.Regex, c.Word);
            const QString text = QString::fromUtf8(c.Pattern);
            // Names the case in a failure, as all of them share the same expectations; enc is
            // printed as its index, 0 for Utf8 up to 3 for Utf16BE.
            SCOPED_TRACE(std::string(c.Pattern) + " case " + std::to_string(c.CaseSensitive) +
                         " word " + std::to_string(c.Word) + " enc " +
                         std::to_string(static_cast<int>(enc)));
            const TLines l = MatchLines(tree.Path("f"), text, o);
            EXPECT_EQ(l.Numbers, c.Lines);
            // Derived from the list, so that a case cannot state lines and an outcome that
            // contradict each other.
            const TContentOutcome expected =
                c.Lines.empty() ? TContentOutcome::NotFound : TContentOutcome::Found;
            EXPECT_EQ(l.Outcome, expected);
            EXPECT_EQ(FileTest(tree.Path("f"), text, o), expected);
        }
    }
}

// A CR right before the LF is dropped from the text the sink gets, although a pattern still sees
// it, as "hier\\r$" in the table above shows.
TEST(PatternLines, LinesAreWrittenWithoutTheirLineEnd) {
    TempTree tree;
    tree.Write("f", "eins\r\nzwei Treffer\r\ndrei\nvier Treffer\r");
    const TLines l = MatchLines(tree.Path("f"), "treffer", Opt(false, false, false));
    EXPECT_EQ(l.Numbers, (TNumbers{2, 4}));
    // The CR at the very end is no line end: lines end at LF.
    EXPECT_EQ(l.Texts, (std::vector<std::string>{"zwei Treffer", "vier Treffer\r"}));
}

TEST(PatternLines, InvalidUtf8NeverStopsNorMatchesALetter) {
    TempTree tree;
    // The literals are split because a hex escape takes every hex digit that follows it: "\xFEb"
    // would be read as one escape. The file has three lines, the second being x, C3, "abc", FF, "y
    // Zeile".
    tree.Write("f", "a\xFF\xFE"
                    "b\nx\xC3"
                    "abc\xFFy Zeile\nabc\n");
    EXPECT_EQ(MatchLines(tree.Path("f"), "a.b", Opt(true, true, false)).Numbers, TNumbers{});
    EXPECT_EQ(MatchLines(tree.Path("f"), "\\w{3}", Opt(true, true, true)).Numbers,
              (TNumbers{2, 3}));
    EXPECT_EQ(MatchLines(tree.Path("f"), "Zeile$", Opt(true, true, false)).Numbers, (TNumbers{2}));
    // Invalid bytes are no word characters.
    EXPECT_EQ(MatchLines(tree.Path("f"), "b", Opt(true, false, true)).Numbers, (TNumbers{1}));
    EXPECT_EQ(MatchLines(tree.Path("f"), "abc", Opt(true, false, true)).Numbers, (TNumbers{2, 3}));
}

// A combining mark belongs to its word: "cafe" is no whole word in a
// decomposed "café", as grep -w and rg -w see it.
TEST(PatternLines, ACombiningMarkBelongsToItsWord) {
    TempTree tree;
    tree.Write("f", "cafe\xCC\x81\ncafe\xCC\x81 und cafe\n\xCC\x81"
                    "cafe\n");
    for (const bool regex : {false, true})
        EXPECT_EQ(MatchLines(tree.Path("f"), "cafe", Opt(true, regex, true)).Numbers, (TNumbers{2}))
            << regex;
}

TEST(PatternLines, MatchesAcrossTheReadBoundaryAreFound) {
    TempTree tree;
    const std::size_t chunk = TContentMatcher::ChunkSize;
    // The shift is the number of bytes of " Quasar-4711" that still fall before the chunk's end: 3
    // leaves " Qu", 5 leaves " Quas" and 9 leaves " Quasar-4".
    for (const std::size_t shift : {std::size_t{3}, std::size_t{5}, std::size_t{9}}) {
        std::string s;
        while (s.size() < chunk - 200)
            s += "filler line of text\n";
        // The filler lines have 20 bytes, so the loop stops at least 181 bytes before the chunk's
        // end. The count of x therefore stays positive for each shift and cannot wrap around.
        s.append(chunk - shift - s.size(), 'x');
        s += " Quasar-4711 end\nlast\n";
        tree.Write("f", s);
        // With n filler lines there are n + 2 LFs, counting the matching line and "last"; one less
        // is n + 1, the number of the matching line.
        const auto line = static_cast<std::int64_t>(std::count(s.begin(), s.end(), '\n')) - 1;
        for (const TTextOptions o : {Opt(true, true, false), Opt(false, false, true)}) {
            // The pattern needs the digits beyond the boundary. The literal is a whole word, so it
            // also needs the character behind it to decide.
            const QString text = o.Regex ? QStringLiteral("Quasar-\\d+") : QStringLiteral("quasar");
            EXPECT_EQ(MatchLines(tree.Path("f"), text, o).Numbers, TNumbers{line}) << shift;
            EXPECT_EQ(FileTest(tree.Path("f"), text, o), TContentOutcome::Found) << shift;
        }
    }
}

TEST(PatternLines, LongLinesAreMatchedInOverlappingWindows) {
    TempTree tree;
    const std::size_t longest = TContentMatcher::LongestLine;
    // One line of 3 MiB with matches deep inside, then a short line.
    std::string s(3 * longest, 'a');
    s.replace(longest - 3, 6, "Quasar"); // across the first window's end
    // Overwrites five bytes in place, so the line keeps its length and an "a" stays on either
    // side.
    s.replace(2 * longest + 100, 5, "Ende!");
    s += "\nzweite Quasar\n";
    tree.Write("f", s);
    const TLines l = MatchLines(tree.Path("f"), "Quasar", Opt(true, true, false));
    EXPECT_EQ(l.Numbers, (TNumbers{1, 2}));
    ASSERT_EQ(l.Texts.size(), 2u);
    // The text is no longer than one window, yet it has to hold the match, which starts three
    // bytes before the first window's end and so does not fit into that window.
    EXPECT_LE(l.Texts[0].size(), longest);
    EXPECT_NE(l.Texts[0].find("Quasar"), std::string::npos);
    // "aEnde!a": a letter stands before it.
    EXPECT_EQ(MatchLines(tree.Path("f"), "Ende!", Opt(true, false, true)).Numbers, TNumbers{});
    // The same place is found once whole words are off, which shows that the word test alone
    // rejected it above.
    EXPECT_EQ(MatchLines(tree.Path("f"), "Ende!", Opt(true, false, false)).Numbers, (TNumbers{1}));
    // ^ holds only at the line's real start, $ only at its real end.
    EXPECT_EQ(MatchLines(tree.Path("f"), "^a{10}", Opt(true, true, false)).Numbers, (TNumbers{1}));
    // "aQ" does occur deep in the line, so a hit would mean that ^ also held away from the line's
    // start.
    EXPECT_EQ(MatchLines(tree.Path("f"), "^aQ", Opt(true, true, false)).Numbers, TNumbers{});
    EXPECT_EQ(MatchLines(tree.Path("f"), "a$", Opt(true, true, false)).Numbers, (TNumbers{1}));
}

TEST(PatternLines, ALongLineWithMatchesInSeveralWindowsIsListedOnce) {
    TempTree tree;
    const std::size_t longest = TContentMatcher::LongestLine;
    std::string s(3 * longest, 'a');
    s.replace(100, 6, "Quasar");
    // This match lies farther from the first one than LongestLine, so one window cannot hold both.
    s.replace(2 * longest, 6, "Quasar");
    s += "\nQuasar\n";
    tree.Write("f", s);
    EXPECT_EQ(MatchLines(tree.Path("f"), "Quasar", Opt(true, true, false)).Numbers,
              (TNumbers{1, 2}));
}

/// MatchContext's lines as grep -C writes them, with every match in [ ]:
/// "3:a[X]b" for a matching line, "2-b" for context, "--" for a gap.
std::vector<std::string> Context(const std::string& path, const QString& text,
                                 const TTextOptions& o, int context,
                                 TContentOutcome* outcome = nullptr, std::size_t stopAfter = 0) {
    TContentMatcher m(text, o);
    std::vector<std::string> out;
    const auto r = m.MatchContext(path, context, [&](const TContentMatcher::TContextLine& l) {
        // The gap becomes an entry of its own before the line that follows it.
        if (l.AfterGap)
            out.emplace_back("--");
        std::string line = std::to_string(l.Number) + (l.Match ? ":" : "-");
        // Marks the end of what has been copied so far. For "ab12cd" with a span from 2 to 4, the
        // loop appends "ab", then "[12]", sets this to 4, and the append after the loop adds "cd".
        std::size_t at = 0;
        // Spans can be null; the line is then copied whole by the append after the loop.
        if (l.Spans) {
            for (const search::TSpan& span : *l.Spans) {
                // Needs spans in ascending order without overlap, as the subtraction would
                // otherwise wrap around.
                line.append(l.Text.substr(at, span.Begin - at)).append("[");
                line.append(l.Text.substr(span.Begin, span.End - span.Begin)).append("]");
                at = span.End;
            }
        }
        line.append(l.Text.substr(at));
        out.push_back(line);
        // Counts entries of out, so a "--" counts as well; the entry that reaches the limit is
        // kept, and 0 means no limit.
        return stopAfter == 0 || out.size() < stopAfter;
    });
    if (outcome)
        *outcome = r.Outcome;
    return out;
}

using TShown = std::vector<std::string>;

// The brackets show which parts were matched, and the sign after the number tells a matching line
// from context, so each expected string checks number, kind, text and spans at once.
TEST(PatternContext, GroupsAreMergedAndSeparatedAsGrepDoes) {
    struct Case {
        const char* what;
        std::string content;
        const char* text;
        TTextOptions options;
        int context;
        TShown shown;
    };
    const std::string ten = "a\nb\nX1\nc\nd\ne\nf\ng\nX2\nh\n";
    // With "^" an empty span would show as "1:[]ab", so "1:ab" means a matching line without a
    // mark. The same case shows that neighbouring matches get no gap even with a context of 0.
    const Case cases[] = {
        {"one line around each",
         ten,
         "X",
         Opt(true, false, false),
         1,
         {"2-b", "3:[X]1", "4-c", "--", "8-g", "9:[X]2", "10-h"}},
        {"no context: only a gap between groups",
         ten,
         "X",
         Opt(true, false, false),
         0,
         {"3:[X]1", "--", "9:[X]2"}},
        {"a line left out between two",
         ten,
         "X",
         Opt(true, false, false),
         2,
         {"1-a", "2-b", "3:[X]1", "4-c", "5-d", "--", "7-f", "8-g", "9:[X]2", "10-h"}},
        {"overlapping contexts merge",
         ten,
         "X",
         Opt(true, false, false),
         3,
         {"1-a", "2-b", "3:[X]1", "4-c", "5-d", "6-e", "7-f", "8-g", "9:[X]2", "10-h"}},
        {"first and last line, no final LF",
         "X\na\nb\nX",
         "X",
         Opt(true, false, false),
         1,
         {"1:[X]", "2-a", "3-b", "4:[X]"}},
        {"matching lines in a row",
         "X\nX\nX\nq\n",
         "X",
         Opt(true, false, false),
         1,
         {"1:[X]", "2:[X]", "3:[X]", "4-q"}},
        {"every match of a line",
         "aXbXcX\nyy\n",
         "x",
         Opt(false, false, false),
         0,
         {"1:a[X]b[X]c[X]"}},
        {"every match of a pattern",
         "ab12cd345\n",
         "\\d+|c",
         Opt(true, true, false),
         0,
         {"1:ab[12][c]d[345]"}},
        {"whole words only",
         "foo foobar foo_ foo.\n",
         "foo",
         Opt(true, false, true),
         0,
         {"1:[foo] foobar foo_ [foo]."}},
        {"empty matches mark nothing",
         "ab\n\ncd\n",
         "^",
         Opt(true, true, false),
         0,
         {"1:ab", "2:", "3:cd"}},
        {"CR LF line ends",
         "a\r\nX\r\nb\r\nc",
         "X",
         Opt(true, true, false),
         1,
         {"1-a", "2:[X]", "3-b"}},
        {"nothing found", ten, "Z", Opt(true, false, false), 2, {}},
    };
    TempTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Write("f", c.content);
        EXPECT_EQ(Context(tree.Path("f"), QString::fromUtf8(c.text), c.options, c.context),
                  c.shown);
    }
}

TEST(PatternContext, EveryEncodingGivesTheSameLines) {
    const QString text = QStringLiteral("eins\r\nzwei Öl\r\ndrei\nvier\nfünf Öl ende");
    const TShown shown = {"1-eins", "2:zwei [Öl]", "3-drei", "4-vier", "5:fünf [Öl] ende"};
    TempTree tree;
    for (const Enc enc : {Enc::Utf8, Enc::Utf8Bom, Enc::Utf16LE, Enc::Utf16BE}) {
        tree.Write("f", Encode(text, enc));
        EXPECT_EQ(Context(tree.Path("f"), QStringLiteral("Öl"), Opt(true, false, true), 1), shown)
            << static_cast<int>(enc);
    }
}

TEST(PatternContext, ContextAcrossTheReadBoundaryAndLongLines) {
    TempTree tree;
    const std::size_t longest = TContentMatcher::LongestLine;
    // Context lines on both sides of a chunk's end.
    std::string s;
    while (s.size() < TContentMatcher::ChunkSize - 10)
        s += "zeile\n";
    // The number of "zeile" lines, so X is the line after it. Only "nach" follows, which leaves
    // one line of the two asked for behind the match.
    const auto before = static_cast<std::int64_t>(std::count(s.begin(), s.end(), '\n'));
    s += "X\nnach\n";
    tree.Write("f", s);
    const auto n = [](std::int64_t k) { return std::to_string(k); };
    EXPECT_EQ(Context(tree.Path("f"), "X", Opt(true, false, false), 2),
              (TShown{n(before - 1) + "-zeile", n(before) + "-zeile", n(before + 1) + ":[X]",
                      n(before + 2) + "-nach"}));

    // A long line as context stands there with its first window.
    tree.Write("f", "b\n" + std::string(3 * longest, 'a') + "\nX\nc\n" +
                        std::string(3 * longest, 'z') + "\nd\n");
    std::vector<std::string> got = Context(tree.Path("f"), "X", Opt(true, false, false), 1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].substr(0, 4), "2-aa");
    // The 2 is for the "2-" that Context puts before the text.
    EXPECT_LE(got[0].size(), longest + 2);
    EXPECT_EQ(got[1], "3:[X]");
    EXPECT_EQ(got[2], "4-c");
    got = Context(tree.Path("f"), "X", Opt(true, false, false), 2);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "1-b");
    EXPECT_EQ(got[4].substr(0, 4), "5-zz");

    // A long line that matches in a later window is listed once, as a match,
    // and the lines around it keep their numbers.
    std::string longMatch(3 * longest, 'a');
    // Replaces a single byte, so the line stays three windows long with its match in the last
    // third.
    longMatch.replace(2 * longest, 1, "X");
    tree.Write("f", "b\n" + longMatch + "\nc\nd\n");
    got = Context(tree.Path("f"), "X", Opt(true, false, false), 1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "1-b");
    EXPECT_EQ(got[1].substr(0, 4), "2:aa");
    EXPECT_NE(got[1].find("[X]"), std::string::npos);
    EXPECT_EQ(got[2], "3-c");
}

TEST(PatternContext, TheSinkStopsTheFile) {
    TempTree tree;
    tree.Write("f", "X\nX\nX\nX\n");
    TContentOutcome outcome{};
    EXPECT_EQ(Context(tree.Path("f"), "X", Opt(true, false, false), 0, &outcome, 2),
              (TShown{"1:[X]", "2:[X]"}));
    EXPECT_EQ(outcome, TContentOutcome::Stopped);
}

// The $ fails at the "b", and the nested quantifiers then allow exponentially many ways to split
// the run of "a". Giving up has an outcome of its own, because NotFound would claim that the file
// had been searched.
TEST(PatternLines, AHostilePatternEndsAsTooComplex) {
    TempTree tree;
    tree.Write("f", std::string(1'000'000, 'a').append("b\n"));
    EXPECT_EQ(FileTest(tree.Path("f"), "(a+)+$", Opt(true, true, false)),
              TContentOutcome::TooComplex);
    EXPECT_EQ(MatchLines(tree.Path("f"), "(a+)+$", Opt(true, true, false)).Outcome,
              TContentOutcome::TooComplex);
}

// Positions refer to the text as typed, also with Word on: "äöü(x" has five characters, so the
// missing parenthesis is reported at 6, where counting UTF-8 bytes would give 9.
TEST(PatternCheck, InvalidPatternsSayWhatAndWhere) {
    const struct {
        const char* Pattern;
        bool Word;
        int Position; // from 1
        const char* Reason;
    } cases[] = {
        {"(abc", false, 5, "schließende Klammer fehlt"},
        {"ab[cd", false, 6, "eckige Klammer der Zeichenklasse wird nicht geschlossen"},
        {"*a", false, 1, "Quantor folgt auf nichts"},
        {"äöü(x", true, 6, "schließende Klammer fehlt"},
        {"a\\", false, 3, "\\ am Ende des Musters"},
        {"\\p{Foo}", false, 8, "unbekannte Eigenschaft nach \\P oder \\p"},
        {"(?<n>a)(?<n>b)", false, 13, "zwei benannte Teilmuster haben denselben Namen"},
    };
    for (const auto& c : cases) {
        const auto e = search::CheckPattern(QString::fromUtf8(c.Pattern), Opt(false, true, c.Word));
        ASSERT_TRUE(e.has_value()) << c.Pattern;
        // Character counts from 0, the table and the message from 1.
        EXPECT_EQ(e->Character + 1, c.Position) << c.Pattern;
        // These patterns stay within the BMP, where a character is one QString unit, so both
        // offsets agree.
        EXPECT_EQ(e->Position, e->Character) << c.Pattern;
        EXPECT_EQ(e->Reason.toStdString(), c.Reason) << c.Pattern;
        EXPECT_EQ(e->Message().toStdString(), "Ungültiger regulärer Ausdruck bei Zeichen " +
                                                  std::to_string(c.Position) + ": " + c.Reason);
    }
    // Characters beyond the BMP count once, though a QString holds two units.
    const auto emoji = search::CheckPattern(QStringLiteral("😀😀)x"), Opt(false, true, false));
    ASSERT_TRUE(emoji.has_value());
    // The ")" is character 2 but unit 4, both from 0, and the message below says 3.
    EXPECT_EQ(emoji->Character, 2);
    EXPECT_EQ(emoji->Position, 4);
    EXPECT_TRUE(emoji->Message().startsWith(
        QStringLiteral("Ungültiger regulärer Ausdruck bei Zeichen 3:")));
    // Without the regex option the text is no pattern, so the open parenthesis is no error.
    EXPECT_FALSE(search::CheckPattern("(abc", Opt(false, false, false)));
    EXPECT_FALSE(search::CheckPattern("a(b|c)+\\d", Opt(false, true, true)));
    // A matcher of a bad pattern finds nothing rather than failing.
    TempTree tree;
    tree.Write("f", "(abc\n");
    // The file holds the very text "(abc", so falling back to a literal search would wrongly give
    // Found.
    EXPECT_EQ(FileTest(tree.Path("f"), "(abc", Opt(false, true, false)), TContentOutcome::NotFound);
}

// The literal a pattern requires only picks the lines to match; the lines
// found must be those that matching every line alone finds.
TEST(PatternLines, RequiredLiteralsNeverLoseALine) {
    // These constructs make part of the text optional, repeated or escaped, which is where a
    // required literal is easily taken too long: "ab?c" must also find "ac", and "abc|xyz"
    // requires neither half.
    const std::vector<const char*> patterns = {
        "Quasar\\w+42", "ab?c",    "a(bc)*d", "x{0,2}yz",  "x{,2}yz",  "\\.txt",
        "kiwi",         "skip\\d", "abc|xyz", "(?:ab)+cd", "a\\x41bc", "\\Qa.b\\E",
        "[a-c]xyz",     "über\\d", "a{2}bc",  "\\d+abc",   "ab\\Kcd",  "(?=ab)abc",
    };
    // C5 BF is the long s, U+017F, and E2 84 AA the Kelvin sign, U+212A. Without case they fold to
    // "s" and "k", so a literal looked up by ASCII letters alone would miss these lines for
    // "skip\\d" and "kiwi".
    const std::vector<std::string> lines = {
        "Quasar_9_42",
        "ac",
        "abc",
        "ad",
        "abcbcd",
        "yz",
        "xxyz",
        "xxxyz",
        "a.txt",
        "KIWI",
        "SKIP1",
        "\xC5\xBFkip1",
        "xyz",
        "ababcd",
        "aAbc",
        "a.b",
        "bxyz",
        "ÜBER1",
        "über2",
        "aabc",
        "7abc",
        "abcd",
        "\xE2\x84\xAAiwi",
        "",
    };
    std::string content;
    for (const auto& l : lines)
        content += l + "\n";
    TempTree tree;
    tree.Write("f", content);
    for (const bool caseSensitive : {true, false}) {
        for (const char* p : patterns) {
            const TTextOptions o = Opt(caseSensitive, true, false);
            auto pattern = std::make_shared<const search::TPattern>(QString::fromUtf8(p), o);
            // The engine itself supplies the expected lines, so a pattern or a line can be added
            // above without working out any result by hand.
            search::TPatternMatcher alone(pattern);
            TNumbers expected;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                search::TSpan m;
                // Each line is passed without its LF, and its index plus one is its number in the
                // file written above.
                if (alone.Find(lines[i], 0, true, true, m) == search::TFindResult::Found)
                    expected.push_back(static_cast<std::int64_t>(i) + 1);
            }
            EXPECT_EQ(MatchLines(tree.Path("f"), QString::fromUtf8(p), o).Numbers, expected)
                << p << " case " << caseSensitive << " literal '" << pattern->RequiredLiteral()
                << "'";
        }
    }
}

} // namespace
