// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of a row: which lines it shows, how long lines are cut around
// their match, and the one line it shows when there are none.
#include "search/Preview.h"

#include "TestSupport.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using search::MakePreview;
using search::PreviewLineChars;
using search::ShownLine;
using search::TPreviewLine;
using search::TPreviewRequest;
using search::TSpan;
using search::TTextOptions;
using testsupport::TempTree;

// Checks the preview on two levels: ShownLine, which cuts a single line and sets its marks, and
// MakePreview, which reads a file and hands its lines to a sink in batches. Marked puts the marks
// back into the text as brackets, and Preview uses it to turn a whole run into a TShown, so that
// the expectations are plain strings. Where no line can be shown the message is compared instead,
// which makes its exact German wording part of what is tested.
const QString Ellipsis(QChar(0x2026));

/// A shown line with its marks in [ ].
QString Marked(const TPreviewLine& l) {
    // Goes from the last mark to the first, because an insertion shifts everything behind it and
    // the earlier offsets must stay valid. A mark is a start and a length: for (3, 2) in "ab Öl"
    // the "]" goes in at 5, then the "[" at 3.
    QString s = l.Text;
    for (auto it = l.Marks.rbegin(); it != l.Marks.rend(); ++it) {
        s.insert(it->first + it->second, QLatin1Char(']'));
        s.insert(it->first, QLatin1Char('['));
    }
    return s;
}

TEST(PreviewLine, LongLinesAreCutAroundTheirFirstMatch) {
    const int w = PreviewLineChars;
    struct Case {
        const char* what;
        std::string line;
        std::vector<TSpan> spans;
        QString shown; // with the marks in [ ]
    };
    const std::string a(3000, 'a');
    const std::string mid = std::string(1500, 'a') + "XY" + std::string(1500, 'b');
    // Spans are byte offsets: the first "Öl" runs from 3 to 6 because "Ö" takes two bytes, though
    // its mark is two units long. A cut line keeps w units with up to 40 before the first match,
    // as in 40 + 2 + (w - 42), and the ellipses come on top. A match that is too long is marked up
    // to the cut.
    const Case cases[] = {
        {"short: as it is", "ab Öl cd Öl", {{3, 6}, {10, 13}}, QStringLiteral("ab [Öl] cd [Öl]")},
        {"no match: the start", a, {}, QString(w, QLatin1Char('a')) + Ellipsis},
        {"match in the middle: a lead-in, then the rest",
         mid,
         {{1500, 1502}},
         Ellipsis + QString(40, QLatin1Char('a')) + QStringLiteral("[XY]") +
             QString(1500, QLatin1Char('b'))},
        {"match far in, the cut ends before the line",
         std::string(100, 'a') + "XY" + a,
         {{100, 102}},
         Ellipsis + QString(40, QLatin1Char('a')) + QStringLiteral("[XY]") +
             QString(w - 42, QLatin1Char('a')) + Ellipsis},
        {"match near the start",
         "XY" + a,
         {{0, 2}},
         QStringLiteral("[XY]") + QString(w - 2, QLatin1Char('a')) + Ellipsis},
        {"match at the end",
         a + "XY",
         {{3000, 3002}},
         Ellipsis + QString(40, QLatin1Char('a')) + QStringLiteral("[XY]")},
        {"a match longer than the cut",
         std::string(50, 'b') + a,
         {{50, 3050}},
         Ellipsis + QString(40, QLatin1Char('b')) + QLatin1Char('[') +
             QString(w - 40, QLatin1Char('a')) + QLatin1Char(']') + Ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TPreviewLine l = ShownLine(7, c.line, c.spans, true, false);
        EXPECT_EQ(Marked(l), c.shown);
        EXPECT_EQ(l.Number, 7);
    }

    // A cut never falls between the halves of a surrogate pair, and marks
    // count UTF-16 units as QString does.
    std::string emoji;
    for (int i = 0; i < 1500; ++i)
        emoji += "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units
    // The text has 1500 times 4 bytes, so half of it is 3000, a multiple of 4, and the insertion
    // splits no character.
    const std::size_t at = emoji.size() / 2;
    emoji.insert(at, "Nadel");
    const TPreviewLine l = ShownLine(1, emoji, {{at, at + 5}}, true, false);
    ASSERT_EQ(l.Marks.size(), 1u);
    EXPECT_EQ(l.Text.mid(l.Marks[0].first, l.Marks[0].second), QStringLiteral("Nadel"));
    // The 2 leaves room for an ellipsis at either end.
    EXPECT_LE(l.Text.size(), w + 2);
    // Leaves out the first and the last unit, so that i - 1 and i + 1 stay inside the text.
    for (qsizetype i = 1; i + 1 < l.Text.size(); ++i) {
        if (l.Text[i].isHighSurrogate()) {
            EXPECT_TRUE(l.Text[i + 1].isLowSurrogate()) << i;
        }
        if (l.Text[i].isLowSurrogate()) {
            EXPECT_TRUE(l.Text[i - 1].isHighSurrogate()) << i;
        }
    }
    // Invalid bytes become replacement characters.
    EXPECT_EQ(ShownLine(1,
                        "a\xFF"
                        "b",
                        {}, false, false)
                  .Text,
              QStringLiteral("a\uFFFDb"));
}

// Lines joins the batches in their order and holds each "--" as an entry of its own, so a test on
// its size has to count the gaps too.
struct TShown {
    std::vector<QString> Lines; // "3:a[X]b", "2-b", "--"
    QString Message;
    bool Stopped = false;
    int Batches = 0;
};

// An empty keepGoing is passed on as it is. Calling an empty std::function throws, so MakePreview
// has to check for one before it asks.
TShown Preview(const std::string& path, const QString& text, TTextOptions o = {}, int context = 1,
               const std::function<bool()>& keepGoing = {}) {
    TPreviewRequest r;
    r.Path = path;
    r.Text = text;
    r.Options = o;
    r.Context = context;
    TShown shown;
    const search::TPreviewEnd end =
        MakePreview(r, keepGoing, [&](std::vector<TPreviewLine>& lines) {
            ++shown.Batches;
            for (const TPreviewLine& l : lines) {
                if (l.AfterGap)
                    shown.Lines.push_back(QStringLiteral("--"));
                shown.Lines.push_back(QString::number(l.Number) +
                                      (l.Match ? QLatin1Char(':') : QLatin1Char('-')) + Marked(l));
            }
        });
    shown.Message = end.Message;
    shown.Stopped = end.Stopped;
    return shown;
}

TEST(Preview, ShowsTheMatchingLinesInContextAndWhyThereAreNone) {
    TempTree tree;
    tree.Write("text.txt", "eins\nzwei Nadel\ndrei\nvier\nfünf\nsechs nadel Nadel\n");
    {
        // UTF-16 text is full of zero bytes, so the encoding has to be recognised before a NUL may
        // count as a sign of binary content.
        QStringEncoder e(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        const QByteArray b = e(QStringLiteral("erste\nzweite Nadel\n"));
        tree.Write("utf16.txt", std::string(b.constData(), static_cast<std::size_t>(b.size())));
    }
    // The length is given because the string would otherwise end at its NUL: 3 + 1 + 10 bytes make
    // 14.
    tree.Write("binary.bin", std::string("abc\0def Nadel\n", 14));
    // Fills the probed range exactly, so the NUL appended next is the first byte behind it.
    std::string lateNul(search::PreviewBinaryProbe, 'x');
    lateNul += std::string("\0 Nadel\n", 8);
    tree.Write("late-nul.txt", lateNul);
    tree.Write("empty.txt");
    tree.Mkdir("ordner");
    // The link exists but its target does not, so it must get another message than "weg.txt", for
    // which there is no entry at all.
    tree.Symlink("nirgends", "dangling");
    // The literal respects case and the pattern does not, which is why "sechs nadel Nadel" gets
    // one mark with the first and two with the second.
    const TTextOptions literal{true, false, false};
    const TTextOptions pattern{false, true, false};

    struct Case {
        const char* what;
        std::string file;
        QString text;
        TTextOptions options;
        int context;
        std::vector<QString> lines;
        QString message;
    };
    // Each case has either lines or a message. The position in the last one follows from the text:
    // "(Nadel" has six characters, and the parenthesis is missed behind them, at 7.
    const Case cases[] = {
        {"matches with one line of context",
         "text.txt",
         QStringLiteral("Nadel"),
         literal,
         1,
         {"1-eins", "2:zwei [Nadel]", "3-drei", "--", "5-fünf", "6:sechs nadel [Nadel]"},
         {}},
        {"a pattern without case, every match marked",
         "text.txt",
         QStringLiteral("n\\w+l"),
         pattern,
         0,
         {"2:zwei [Nadel]", "--", "6:sechs [nadel] [Nadel]"},
         {}},
        {"UTF-16 is no binary file",
         "utf16.txt",
         QStringLiteral("Nadel"),
         literal,
         2,
         {"1-erste", "2:zweite [Nadel]"},
         {}},
        {"no text: the first lines",
         "utf16.txt",
         QString(),
         literal,
         2,
         {"1-erste", "2-zweite Nadel"},
         {}},
        {"blanks are no text",
         "utf16.txt",
         QStringLiteral("  "),
         literal,
         2,
         {"1-erste", "2-zweite Nadel"},
         {}},
        {"no matching line",
         "text.txt",
         QStringLiteral("Faden"),
         literal,
         2,
         {},
         QStringLiteral("Keine passende Zeile in der Datei.")},
        {"binary content",
         "binary.bin",
         QStringLiteral("Nadel"),
         literal,
         2,
         {},
         QStringLiteral("Binärdatei: keine Vorschau.")},
        {"an empty file",
         "empty.txt",
         QString(),
         literal,
         2,
         {},
         QStringLiteral("Die Datei ist leer.")},
        {"a folder",
         "ordner",
         QStringLiteral("Nadel"),
         literal,
         2,
         {},
         QStringLiteral("Ein Ordner: keine Vorschau.")},
        {"a file that is gone",
         "weg.txt",
         QStringLiteral("Nadel"),
         literal,
         2,
         {},
         QStringLiteral("Die Datei gibt es nicht mehr.")},
        {"a dangling link",
         "dangling",
         QString(),
         literal,
         2,
         {},
         QStringLiteral("Keine gewöhnliche Datei: keine Vorschau.")},
        {"an invalid pattern",
         "text.txt",
         QStringLiteral("(Nadel"),
         pattern,
         2,
         {},
         QStringLiteral("Ungültiger regulärer Ausdruck bei Zeichen 7: schließende Klammer fehlt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TShown shown = Preview(tree.Path(c.file), c.text, c.options, c.context);
        EXPECT_EQ(shown.Lines, c.lines);
        EXPECT_EQ(shown.Message, c.message);
        EXPECT_FALSE(shown.Stopped);
    }
    // Only the first bytes are probed for a NUL.
    const TShown late = Preview(tree.Path("late-nul.txt"), QStringLiteral("Nadel"), literal, 0);
    // The whole file is one line, so a single entry without gaps has to come out.
    ASSERT_EQ(late.Lines.size(), 1u);
    EXPECT_TRUE(late.Lines[0].endsWith(QStringLiteral("[Nadel]")));
    EXPECT_TRUE(late.Message.isEmpty());
}

TEST(Preview, AFileThatCannotBeReadSaysWhy) {
    // Permission bits do not keep root from reading, so the file would open and the test could not
    // hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempTree tree;
    tree.Write("geheim.txt", "Nadel\n");
    // The file stays in its folder but cannot be opened, so the message must not be the one for a
    // file that is gone.
    ASSERT_EQ(::chmod(tree.Path("geheim.txt").c_str(), 0), 0);
    const TShown shown = Preview(tree.Path("geheim.txt"), QStringLiteral("Nadel"));
    EXPECT_TRUE(shown.Lines.empty());
    EXPECT_TRUE(shown.Message.startsWith(QStringLiteral("Die Datei lässt sich nicht lesen: ")))
        << shown.Message.toStdString();
    // The fixed part has 34 characters, so a reason of at least three must follow it.
    EXPECT_GT(shown.Message.size(), 36);
}

TEST(Preview, ShowsAtMostItsLinesAndSaysThatMoreFollow) {
    TempTree tree;
    std::string many;
    for (int i = 1; i <= 2500; ++i)
        many += "Zeile " + std::to_string(i) + (i % 2 ? " Nadel\n" : "\n");
    tree.Write("many.txt", many);

    TShown shown = Preview(tree.Path("many.txt"), QStringLiteral("Nadel"), {}, 0);
    // With no context an even line is missing between any two matches, so 1000 matches come with
    // 999 gaps.
    ASSERT_EQ(shown.Lines.size(), 2u * search::PreviewMatchLines - 1); // with "--" between
    EXPECT_EQ(shown.Lines.back(), QStringLiteral("1999:Zeile 1999 [Nadel]"));
    EXPECT_EQ(shown.Message,
              QStringLiteral("Weitere passende Zeilen folgen; gezeigt sind die ersten 1.000."));

    // The last match's context is shown before the line that says so.
    shown = Preview(tree.Path("many.txt"), QStringLiteral("Nadel"), {}, 1);
    EXPECT_EQ(shown.Lines.back(), QStringLiteral("2000-Zeile 2000"));

    // Without a text there are no matches to count; the limit is then PreviewHeadLines, and the
    // lines follow each other without gaps.
    shown = Preview(tree.Path("many.txt"), QString());
    ASSERT_EQ(shown.Lines.size(), static_cast<std::size_t>(search::PreviewHeadLines));
    EXPECT_EQ(shown.Lines.front(), QStringLiteral("1-Zeile 1 Nadel"));
    EXPECT_EQ(shown.Message,
              QStringLiteral("Die Datei geht weiter; gezeigt sind die ersten 200 Zeilen."));
}

// Lines found early have to reach the sink while the rest of the file is still being read, so that
// a reader need not wait for the end of a large file.
TEST(Preview, LinesArriveBeforeTheFileEndsAndAStopEndsIt) {
    TempTree tree;
    // A match at the start, then far more than a chunk without one.
    tree.Write("big.txt", "Nadel vorn\n" + std::string(4 * 1024 * 1024, 'x') + "\nNadel hinten\n");
    int asked = 0;
    bool linesBeforeFirstAsk = false;
    int batchesSeen = 0;
    TPreviewRequest r;
    r.Path = tree.Path("big.txt");
    r.Text = QStringLiteral("Nadel");
    r.Context = 0;
    const search::TPreviewEnd end = MakePreview(
        r,
        [&] {
            // Takes the value only at the first ask; later asks keep it, because asked has been
            // raised by then.
            linesBeforeFirstAsk = asked == 0 ? batchesSeen > 0 : linesBeforeFirstAsk;
            // Says yes once and no at the second ask, so the preview has to ask at least twice
            // before it reaches the end.
            return ++asked < 2;
        },
        [&](std::vector<TPreviewLine>& lines) {
            ++batchesSeen;
            EXPECT_EQ(lines.front().Number, 1);
        });
    EXPECT_TRUE(linesBeforeFirstAsk);
    EXPECT_TRUE(end.Stopped);
    // A stop was asked for by the caller, so it is reported by the flag alone and needs no
    // message.
    EXPECT_TRUE(end.Message.isEmpty());
    EXPECT_EQ(batchesSeen, 1);
}

} // namespace
