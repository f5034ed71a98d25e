// SPDX-License-Identifier: GPL-3.0-or-later
// The criteria rules without a window: day values, the date verdict, when a
// search text counts, and the content test with its decoding, folding, line
// ends, chunk borders, memory use and the files it must never open.
#include "search/ContentMatcher.h"
#include "search/Criteria.h"
#include "search/LiteralFinder.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace search;
using testsupport::TempTree;
using testsupport::Utc;
using testsupport::ZoneScope;

std::string Utf16(const std::u16string& text, bool bigEndian, bool bom) {
    std::string out;
    auto put = [&](char16_t c) {
        const char hi = static_cast<char>(c >> 8);
        const char lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    if (bom)
        put(0xFEFF);
    for (char16_t c : text)
        put(c);
    return out;
}

TContentResult SearchIn(const TempTree& tree, const std::string& content, const QString& text,
                        bool caseSensitive) {
    tree.Write("probe", content);
    TContentMatcher matcher(text, caseSensitive);
    return matcher.Search(tree.Path("probe"));
}

TEST(Criteria, DateVerdictByModeWithSixtyFourBitDays) {
    const std::int64_t d1970 = DayValue(QDate(1970, 1, 1));
    const std::int64_t d1965 = DayValue(QDate(1965, 6, 1));
    const std::int64_t d2023 = DayValue(QDate(2023, 3, 27));
    const std::int64_t d2024 = DayValue(QDate(2024, 1, 1));
    const std::int64_t d2040 = DayValue(QDate(2040, 6, 1));
    EXPECT_EQ(d1970, 0);
    EXPECT_LT(d1965, 0);
    EXPECT_LT(DayValue(QDate()), d1965) << "no date comes before every day";
    // Far beyond the day whose seconds would overflow 32 bits.
    EXPECT_EQ(d2040, DayValue(QDate(2038, 1, 19)) + 864);

    struct Case {
        int mode;
        std::int64_t f, d1, d2;
        bool passes;
    };
    const Case cases[] = {
        {0, d1965, d2023, d2023, true},  {1, d2023, d2023, 0, true}, // "vor" keeps the day itself
        {1, d2024, d2023, 0, false},     {1, d1965, d1970, 0, true}, // before 1970 is before 1970
        {2, d2023, d2023, 0, true},                                  // "nach" keeps the day itself
        {2, d2040, d2023, 0, true},                                  // no wrap in 2038
        {2, d1965, d1970, 0, false},     {3, d2023, d2023, 0, true},
        {3, d1965, d1970, 0, false}, // 1965 is not 1970-01-01
        {3, d1970, d1970, 0, true},      {4, d2023, d2023, d2024, true},
        {4, d2024, d2023, d2024, true},  {4, d2040, d2023, d2024, false},
        {4, d2023, d2024, d2023, false}, // second date before the first keeps nothing
        {4, d2024, d2024, d2023, false}, {-1, d1965, d2023, d2023, true}, // nothing selected
        {5, d1965, d2023, d2023, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateVerdict(c.mode, c.f, c.d1, c.d2), c.passes)
            << "mode " << c.mode << " F " << c.f << " D1 " << c.d1 << " D2 " << c.d2;
}

TEST(Criteria, FileDayIsTheLocalCalendarDayWithThatDatesZoneRules) {
    ZoneScope zone("Europe/Berlin");
    struct Case {
        platform::TFileTime utc;
        QDate local;
    };
    const Case cases[] = {
        {Utc(2023, 7, 1, 21, 59, 59), QDate(2023, 7, 1)}, // 23:59:59 summer time
        {Utc(2023, 7, 1, 22, 0, 0), QDate(2023, 7, 2)},   // 00:00 next day
        {Utc(2023, 1, 15, 22, 59, 59), QDate(2023, 1, 15)},
        {Utc(2023, 1, 15, 23, 0, 0), QDate(2023, 1, 16)},
        {Utc(1969, 12, 31, 23, 30, 0), QDate(1970, 1, 1)},
        {Utc(1965, 6, 1, 12, 0, 0), QDate(1965, 6, 1)},
        {Utc(2040, 6, 1, 12, 0, 0), QDate(2040, 6, 1)},
        {Utc(2106, 2, 8, 12, 0, 0), QDate(2106, 2, 8)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileDay(c.utc), DayValue(c.local)) << c.local.toString(Qt::ISODate).toStdString();

    // "Geändert am" on a chosen day: 23:59 passes, 00:00 of the next day does not.
    TSearchCriteria on;
    on.DateMode = dmOn;
    on.Date1 = QDate(2023, 7, 1);
    EXPECT_TRUE(DatePasses(on, Utc(2023, 7, 1, 21, 59, 0)));
    EXPECT_FALSE(DatePasses(on, Utc(2023, 7, 1, 22, 0, 0)));
}

TEST(Criteria, TextFilterActiveOnlyWhenSomethingIsLeftAfterTrimming) {
    struct Case {
        QString text;
        bool active;
    };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral(" \t\r\n\x01 "), false},
        {QStringLiteral(" a "), true},
        {QStringLiteral("\x7f"), true},
        {QString(QChar(0x00A0)), true}, // no-break space is no blank here
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFilterActive(c.text), c.active) << c.text.toStdString();
}

TEST(ContentTest, DecodingFoldingAndLineEnds) {
    TempTree tree;
    const std::string utf16le = Utf16(u"Größe: Hello\r\nZeile 2 \U0001F600", false, true);
    const std::string utf16be = Utf16(u"Hello World", true, true);
    const std::string utf16raw = Utf16(u"Hello", false, false);
    struct Case {
        const char* what;
        std::string content;
        QString text;
        bool caseSensitive;
        bool found;
    };
    const Case cases[] = {
        {"exact case", "Hallo Welt", "Welt", true, true},
        {"case differs", "Hallo Welt", "welt", true, false},
        {"folded", "Hallo Welt", "wELT", false, true},
        {"ABC finds abc", "xabcx", "ABC", false, true},
        {"Ä is not folded", "\xC3\xA4", "Ä", false, false},
        {"ä finds ä", "gr\xC3\xA4n", "ä", false, true},
        {"leading blank is searched", "xabc", " abc", false, false},
        {"leading blank found", "x abc", " abc", true, true},
        {"longer than the file", "abc", "abcd", true, false},
        {"empty file", "", "x", false, false},
        {"empty text", "abc", "", false, false},
        {"UTF-8 BOM dropped",
         "\xEF\xBB\xBF"
         "abc",
         "abc", true, true},
        {"BOM is no text",
         "\xEF\xBB\xBF"
         "abc",
         QString(QChar(0xFEFF)) + "abc", true, false},
        {"UTF-16 LE", utf16le, "Größe", true, true},
        {"UTF-16 LE folded", utf16le, "HELLO", false, true},
        {"UTF-16 surrogate pair", utf16le, QString::fromUtf8("2 \xF0\x9F\x98\x80"), true, true},
        {"UTF-16 lines end in CR LF", utf16le, "Hello\r\nZeile", true, true},
        {"UTF-16 BE", utf16be, "World", true, true},
        {"UTF-16 without BOM is bytes", utf16raw, "He", false, false},
        {"UTF-16 without BOM, one letter", utf16raw, "H", true, true},
        {"invalid byte is U+FFFD with case",
         "a\xFF"
         "b",
         QString("a") + QChar(0xFFFD) + "b", true, true},
        {"invalid byte is a byte without case",
         "a\xFF"
         "b",
         QString("a") + QChar(0xFFFD) + "b", false, false},
        {"invalid byte is no letter",
         "a\xFF"
         "b",
         "ab", true, false},
        {"LF becomes CR LF", "eins\nzwei", "eins\r\nzwei", true, true},
        {"CR becomes CR LF", "eins\rzwei", "eins\r\nzwei", true, true},
        {"CR LF stays", "eins\r\nzwei", "eins\r\nzwei", true, true},
        {"a lone LF is never found", "eins\nzwei", "eins\nzwei", true, false},
        {"last line ends in CR LF", "eins\nzwei", "zwei\r\n", true, true},
        {"empty line", "a\n\nb", "a\r\n\r\nb", false, true},
        {"line ends folded", "EINS\rZWEI", "eins\r\nzwei", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TContentResult r = SearchIn(tree, c.content, c.text, c.caseSensitive);
        EXPECT_EQ(r.Found(), c.found);
        EXPECT_NE(r.Outcome, TContentOutcome::Failed);
    }
}

TEST(ContentTest, TextAcrossAChunkBorderIsFound) {
    TempTree tree;
    constexpr std::size_t chunk = TContentMatcher::ChunkSize;
    const std::string needle = "Nadel im Heuhaufen";
    struct Layout {
        const char* what;
        std::string prefix; // bytes before the filler
        bool caseSensitive;
        QString text;
    };
    const Layout layouts[] = {
        {"UTF-8", "", true, QString::fromStdString(needle)},
        {"UTF-8 folded", "", false, QStringLiteral("NADEL IM HEUHAUFEN")},
        {"after a UTF-8 BOM", "\xEF\xBB\xBF", true, QString::fromStdString(needle)},
        {"with a line end in the text", "", true, QStringLiteral("Nadel im\r\nHeuhaufen")},
    };
    for (const Layout& l : layouts) {
        // Every split of the needle over the border of the first two chunks.
        for (std::size_t split = 1; split < needle.size(); ++split) {
            SCOPED_TRACE(std::string(l.what) + ", split " + std::to_string(split));
            std::string content(chunk - split, 'x');
            content.replace(0, l.prefix.size(), l.prefix);
            std::string placed = needle;
            if (l.text.contains(QLatin1Char('\n')))
                placed.replace(8, 1, "\n"); // a lone LF reads as CR LF
            content += placed + std::string(chunk, 'y');
            tree.Write("big", content);
            TContentMatcher matcher(l.text, l.caseSensitive);
            int between = 0;
            const TContentResult r = matcher.Search(tree.Path("big"), [&] {
                ++between;
                return true;
            });
            EXPECT_TRUE(r.Found());
            EXPECT_EQ(between, 1) << "found in the second chunk, after one pause";
        }
    }

    // UTF-16: the border falls after the CR, after the A, and between the two
    // halves of a surrogate pair.
    for (std::size_t unitsBefore : {1u, 3u, 4u}) {
        SCOPED_TRACE("UTF-16, units before the border " + std::to_string(unitsBefore));
        std::string content = Utf16(u"", false, true);
        content +=
            Utf16(std::u16string((chunk - content.size()) / 2 - unitsBefore, u'x'), false, false);
        content += Utf16(u"\r\nA\U0001F600B", false, false);
        tree.Write("big16", content);
        TContentMatcher pair(QString::fromUtf8("A\xF0\x9F\x98\x80"
                                               "B"),
                             true);
        EXPECT_TRUE(pair.Search(tree.Path("big16")).Found());
        TContentMatcher lineEnd(QString::fromUtf8("\r\nA"), true);
        EXPECT_TRUE(lineEnd.Search(tree.Path("big16")).Found());
    }
}

TEST(ContentTest, StopsBetweenChunksWhenAskedAndMemoryStaysFlat) {
    TempTree tree;
    const std::string path = tree.Path("huge");
    // A sparse file of 192 MiB with the text at its very end.
    constexpr off_t size = 192 << 20;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "Ende", 4, size - 4), 4);
        ::close(fd);
    }

    TContentMatcher matcher(QStringLiteral("Ende"), true);
    int calls = 0;
    TContentResult r = matcher.Search(path, [&] { return ++calls < 3; });
    EXPECT_EQ(r.Outcome, TContentOutcome::Stopped);
    EXPECT_EQ(calls, 3);

    // Reading it all costs no more memory than a chunk or two: the peak
    // resident size is reset and read back afterwards.
    auto peakKiB = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stol(line.substr(6));
        return -1L;
    };
    const bool canReset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
    const long before = peakKiB();
    r = matcher.Search(path);
    EXPECT_TRUE(r.Found());
    if (canReset && before > 0) {
        EXPECT_LT(peakKiB() - before, 16 * 1024) << "KiB of peak growth while reading 192 MiB";
    }
}

TEST(ContentTest, OnlyRegularFilesAreOpenedAndReadErrorsAreReported) {
    TempTree tree;
    tree.Mkdir("folder");
    ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0644), 0);
    tree.Symlink("/dev/zero", "zero");
    tree.Symlink(tree.Path("nirgends"), "dangling");
    tree.Symlink("/proc/self/mem", "mem");

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = tree.Path("socket");
    ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    struct Case {
        const char* name;
        TContentOutcome outcome;
        int error;
    };
    const Case cases[] = {
        {"folder", TContentOutcome::NotRegular, 0},
        {"fifo", TContentOutcome::NotRegular, 0}, // would block a plain open
        {"zero", TContentOutcome::NotRegular, 0}, // would never end
        {"socket", TContentOutcome::NotRegular, 0},
        {"missing", TContentOutcome::Failed, ENOENT},
        {"dangling", TContentOutcome::Failed, ENOENT},
        {"mem", TContentOutcome::Failed, EIO}, // opens, then fails to read
    };
    TContentMatcher matcher(QStringLiteral("x"), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TContentResult r = matcher.Search(tree.Path(c.name));
        EXPECT_EQ(r.Outcome, c.outcome);
        EXPECT_EQ(r.Error, c.error);
    }
    ::close(sock);

    if (::geteuid() != 0) {
        tree.Write("locked", "x");
        ::chmod(tree.Path("locked").c_str(), 0);
        const TContentResult r = matcher.Search(tree.Path("locked"));
        EXPECT_EQ(r.Outcome, TContentOutcome::Failed);
        EXPECT_EQ(r.Error, EACCES);
    }
}

/// A repeatable sequence of numbers for generated texts.
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : State(seed) {}
    std::size_t operator()() {
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>(State >> 33);
    }

private:
    std::uint64_t State;
};

/// Whether text holds needle, A–Z = a–z without case, the plain way.
bool PlainContains(std::string_view text, std::string_view needle, bool ignoreCase) {
    std::string t(text), n(needle);
    if (ignoreCase) {
        for (std::string* s : {&t, &n})
            for (char& c : *s)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c + 0x20);
    }
    return t.find(n) != std::string::npos;
}

TEST(ContentTest, LiteralFinderAgreesWithAPlainSearch) {
    // Texts and needles from a small alphabet that holds letters of both
    // cases, the non-letters one 0x20 bit away from each other ('@' and '`',
    // '[' and '{'), line ends and the bytes of an UTF-8 umlaut, at every
    // length around the 16-byte blocks the finder tests at once.
    const std::string alphabet = "aAbBzZ@`[{ \n\xC3\xA4\x84";
    Sequence next(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text(next() % 200, ' ');
        for (char& c : text)
            c = alphabet[next() % alphabet.size()];
        std::string needle(1 + next() % 5, ' ');
        for (char& c : needle)
            c = alphabet[next() % alphabet.size()];
        // Half of the needles are taken from the text, so that hits are common.
        if (round % 2 == 0 && text.size() >= needle.size())
            needle = text.substr(next() % (text.size() - needle.size() + 1), needle.size());
        for (const bool ignoreCase : {false, true}) {
            const bool expected = PlainContains(text, needle, ignoreCase);
            const TLiteralFinder finder(needle, ignoreCase);
            ASSERT_EQ(finder.Contains(text.data(), text.size()), expected)
                << "text \"" << text << "\" needle \"" << needle << "\" ignoreCase " << ignoreCase;
        }
    }
}

TEST(ContentTest, LiteralFinderAgreesWithAPlainSearchInLongSparseTexts) {
    // Long runs without the needle's rare bytes, where whole blocks are passed
    // over on one byte, broken by single needle bytes, cut needles and the
    // needle itself near block borders, in both cases.
    const std::string needles[] = {"Zaunkoenig7319", "q7", "xQ", "7x", "ab9"};
    Sequence next(987);
    for (int round = 0; round < 4000; ++round) {
        const std::string& needle = needles[round % std::size(needles)];
        std::string text(next() % 1200, ' ');
        for (char& c : text)
            c = "eta n\n"[next() % 6];
        for (int k = static_cast<int>(next() % 4); k > 0 && !text.empty(); --k) {
            const std::size_t at = next() % text.size();
            switch (next() % 4) {
            case 0: // one byte of the needle
                text[at] = needle[next() % needle.size()];
                break;
            case 1: // the needle without its last byte
                text.replace(at, 0, needle.substr(0, needle.size() - 1));
                break;
            case 2: // the needle in upper case
                text.replace(at, 0, QString::fromStdString(needle).toUpper().toStdString());
                break;
            default:
                text.replace(at, 0, needle);
            }
        }
        for (const bool ignoreCase : {false, true}) {
            const bool expected = PlainContains(text, needle, ignoreCase);
            // every start offset, so that the needle meets every block border
            const std::size_t from = next() % 64;
            const std::string_view tail =
                std::string_view(text).substr(std::min(from, text.size()));
            const bool expectedTail = PlainContains(tail, needle, ignoreCase);
            const TLiteralFinder finder(needle, ignoreCase);
            ASSERT_EQ(finder.Contains(text.data(), text.size()), expected)
                << "needle \"" << needle << "\" ignoreCase " << ignoreCase << " round " << round;
            ASSERT_EQ(finder.Contains(tail.data(), tail.size()), expectedTail)
                << "needle \"" << needle << "\" ignoreCase " << ignoreCase << " round " << round;
        }
    }
}

TEST(ContentTest, FileKnownAsRegularIsCheckedOnceOpenAndReportsItsState) {
    TempTree tree;
    tree.Write("datei", std::string(5000, 'x').append("Treffer"));
    ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0644), 0);
    const int dir = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    struct stat st {};
    ASSERT_EQ(::stat(tree.Path("datei").c_str(), &st), 0);

    TContentMatcher matcher(QStringLiteral("treffer"), false);
    platform::TEntryState state;
    TContentResult r = matcher.SearchAt(dir, "datei", {}, true, &state);
    EXPECT_EQ(r.Outcome, TContentOutcome::Found);
    EXPECT_TRUE(state.IsRegular);
    EXPECT_EQ(state.Size, 5007);
    EXPECT_EQ(state.LastWrite.Sec, static_cast<std::int64_t>(st.st_mtim.tv_sec));
    EXPECT_EQ(state.LastWrite.Nsec, static_cast<std::int32_t>(st.st_mtim.tv_nsec));

    // A listing can be out of date: what is found open is what counts, and
    // a FIFO in place of the file neither blocks nor is read.
    platform::TEntryState fifo;
    r = matcher.SearchAt(dir, "fifo", {}, true, &fifo);
    EXPECT_EQ(r.Outcome, TContentOutcome::NotRegular);
    EXPECT_FALSE(fifo.IsRegular);
    r = matcher.SearchAt(dir, "weg", {}, true, &state);
    EXPECT_EQ(r.Outcome, TContentOutcome::Failed);
    EXPECT_EQ(r.Error, ENOENT);
    ::close(dir);
}

} // namespace
