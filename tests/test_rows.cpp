// SPDX-License-Identifier: GPL-3.0-or-later
// Result rows without a window: the size and date texts, the extension rule,
// the icon rules with a fake icon source, IconCache, and the row model.
#include "platform/Icons.h"
#include "results/IconCache.h"
#include "results/ImageList.h"
#include "results/ResultModel.h"
#include "results/RowIcons.h"
#include "results/RowText.h"
#include "tests/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>

namespace {

using testsupport::Utc;

// The expected date texts in these tests are Berlin wall-clock times, so a test that compares them
// with UTC moments has to call this first. Berlin is one hour ahead of UTC in winter and two in
// summer: 17:05:09 UTC on 24 December reads 18:05:09.
void PinZone() {
    testsupport::SetZone(testsupport::BerlinZone);
}

TEST(RowText, SizeIsPlainDecimalDigits) {
    // 5'000'000'000 needs more than 32 bits and INT64_MAX is the largest value of the type, so
    // both a narrowed size and a thousands separator would make this list fail.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {1023, "1023"},
        {5'000'000'000, "5000000000"},
        {-5, "-5"},
        {INT64_MAX, "9223372036854775807"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(results::SizeText(size), text) << size;
}

// Time is a UTC moment; both texts are what a clock in Berlin shows at it.
struct DateCase {
    platform::TFileTime Time;
    const char* German;
    const char* English;
};

// The cases sit at edges of the conversion. 23:00 UTC on 23 December is 00:00 on the 24th in
// Berlin, so even the date differs. 01:00 UTC on 26 March is the moment the clocks jump from 02:00
// to 03:00. Second -1 lies just before the epoch, and the year 2100 is beyond a signed 32-bit
// count of seconds.
const DateCase DateCases[] = {
    {Utc(2023, 12, 24, 17, 5, 9), "24.12.2023 18:05:09", "12/24/2023 6:05:09 PM"},
    // Summer time is the rule of that date, not of today.
    {Utc(2023, 7, 1, 10, 0, 0), "01.07.2023 12:00:00", "7/1/2023 12:00:00 PM"},
    // Local midnight shows the date alone, whatever the fraction of a second.
    {Utc(2023, 12, 23, 23, 0, 0, 999'000'000), "24.12.2023", "12/24/2023"},
    {Utc(2023, 3, 26, 1, 0, 0), "26.03.2023 03:00:00", "3/26/2023 3:00:00 AM"},
    {{-1, 0}, "01.01.1970 00:59:59", "1/1/1970 12:59:59 AM"},
    {Utc(2100, 2, 28, 12, 0, 1), "28.02.2100 13:00:01", "2/28/2100 1:00:01 PM"},
};

TEST(RowText, DatesInGermanAndUsEnglishReadBackToTheSameMoment) {
    PinZone();
    results::TDateFormat german(QLocale(QLocale::German, QLocale::Germany),
                                QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    results::TDateFormat english(QLocale(QLocale::English, QLocale::UnitedStates),
                                 QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"));
    // Each moment makes a round trip through both formats: written, compared with the fixed text,
    // then parsed again. The trace names the case by its German text when a check inside the loop
    // fails.
    for (const DateCase& c : DateCases) {
        SCOPED_TRACE(c.German);
        const std::string de = german.Format(c.Time);
        const std::string en = english.Format(c.Time);
        EXPECT_EQ(de, c.German);
        EXPECT_EQ(en, c.English);
        const auto fromDe = german.Parse(de);
        const auto fromEn = english.Parse(en);
        // Both results must hold a value before they are dereferenced below, so this check ends
        // the test instead of going on.
        ASSERT_TRUE(fromDe && fromEn);
        EXPECT_EQ(*fromDe, *fromEn);
        // The moment is the local wall-clock time, to the second.
        QDateTime local = QDateTime::fromSecsSinceEpoch(c.Time.Sec, Qt::LocalTime);
        // The expected value is built from whole seconds, so a fraction is lost on the way. For
        // the case with 999'000'000 in its last field, both texts hold the date alone and read
        // back as exact local midnight.
        EXPECT_EQ(*fromDe, results::LocalMs(local.date(), local.time()));
    }
}

TEST(RowText, TimesWrittenWithoutTheLocaleMatchIt) {
    // "HH:mm:ss" is written directly; every second of the day must read as
    // the locale writes it, and read back to itself.
    const QLocale german(QLocale::German, QLocale::Germany);
    results::TDateFormat dates(german, QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    const QDate day(2023, 12, 24);
    // Second 0 is left out because midnight is written as the date alone, without the time that
    // the expected text carries.
    for (int second = 1; second < 86400; ++second) {
        const QTime time = QTime(0, 0).addSecs(second);
        const std::string text = dates.FormatLocal(day, time);
        const std::string expected =
            "24.12.2023 " + german.toString(time, QStringLiteral("HH:mm:ss")).toStdString();
        // An assertion that stops at the first mismatch keeps a broken format from reporting up to
        // 86,399 failures.
        ASSERT_EQ(text, expected);
        ASSERT_EQ(dates.Parse(text), results::LocalMs(day, time)) << text;
    }
}

TEST(RowText, OnlyTheWrittenFormsReadBack) {
    PinZone();
    results::TDateFormat german(QLocale(QLocale::German, QLocale::Germany),
                                QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    // Each text breaks the form in one way: empty, a word, no seconds, the other language's
    // format, two blanks, trailing characters, and a day that February does not have. The format
    // has to match as a whole; a readable beginning is not enough.
    for (const char* text : {"", "gestern", "24.12.2023 18:05", "12/24/2023 6:05:09 PM",
                             "24.12.2023  18:05:09", "24.12.2023 18:05:09 x", "31.02.2023"}) {
        EXPECT_FALSE(german.Parse(text)) << text;
        // Asked again, the cached answer is the same.
        EXPECT_FALSE(german.Parse(text)) << text;
    }
    // A date without a time is one of the written forms, since midnight is shown that way, and it
    // reads back as 00:00.
    EXPECT_EQ(*german.Parse("24.12.2023"), results::LocalMs(QDate(2023, 12, 24), QTime(0, 0)));

    // A format whose date holds blanks still finds the blank before the time.
    results::TDateFormat czech(QLocale(QLocale::Czech, QLocale::CzechRepublic),
                               QStringLiteral("d. M. yyyy"), QStringLiteral("H:mm:ss"));
    // "d. M. yyyy" puts two blanks inside the date, so splitting at the first one would cut "24.
    // 12. 2023 18:05:09" after "24.". The date without a time has blanks too, and the last check
    // makes sure that its year is not taken for a time.
    const std::string text = czech.Format(Utc(2023, 12, 24, 17, 5, 9));
    EXPECT_EQ(text, "24. 12. 2023 18:05:09");
    EXPECT_EQ(czech.Parse(text), results::LocalMs(QDate(2023, 12, 24), QTime(18, 5, 9)));
    EXPECT_EQ(czech.Parse("24. 12. 2023"), results::LocalMs(QDate(2023, 12, 24), QTime(0, 0)));
}

// Runs once with the test main's German locale and once more (see
// tests/CMakeLists.txt) with LC_ALL=en_US.UTF-8.
TEST(RegionalFormats, DateTextFollowsTheLocaleEnvironment) {
    PinZone();
    // The key is the name of the system locale, so the same test body serves each environment it
    // is run in. A run under a locale that is not listed here fails at the lookup instead of
    // passing unchecked.
    const std::map<QString, std::pair<const char*, const char*>> expected = {
        {QStringLiteral("de_DE"), {"24.12.2023 18:05:09", "24.12.2023"}},
        {QStringLiteral("en_US"), {"12/24/2023 6:05:09 PM", "12/24/2023"}},
    };
    const auto it = expected.find(QLocale::system().name());
    ASSERT_NE(it, expected.end()) << QLocale::system().name().toStdString();
    EXPECT_EQ(results::DateText(Utc(2023, 12, 24, 17, 5, 9)), it->second.first);
    // 23:00 UTC is midnight in Berlin, which gives the short form of the next day.
    EXPECT_EQ(results::DateText(Utc(2023, 12, 23, 23, 0, 0)), it->second.second);
    EXPECT_TRUE(results::TDateFormat::Regional().Parse(it->second.first));
}

TEST(RowIcons, ExtensionRule) {
    // The extension starts at the last dot of the last path part, and a dot that begins the name
    // does not count. ".gitignore" therefore has none, while the second dot of "..versteckt" does
    // start one. A final dot gives "." and not an empty text, and dots in folder names such as
    // "/Projekt.alt/" are not looked at.
    const std::pair<const char*, const char*> cases[] = {
        {"/daten/Makefile", ""},
        {"/daten/notiz.", "."},
        {"/daten/.gitignore", ""},
        {"/Projekt.alt/liesmich", ""},
        {"/a/A.TXT", ".TXT"},
        {"/a/archiv.tar.gz", ".gz"},
        {"/a/..versteckt", ".versteckt"},
        // Only "/" separates names: ":" and "\\" are characters of a name.
        {"/daten/Treffen 10:30.txt", ".txt"},
        {"/a/b.c:d", ".c:d"},
        {"/a/bericht.v2\\entwurf", ".v2\\entwurf"},
        {"/a/C:\\Projekt.alt\\liesmich", ".alt\\liesmich"},
        {"datei.txt", ".txt"},
        {"", ""},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(results::FileExtension(path), ext) << path;
    // Only the ASCII letters change. The bytes of "Ä" stay as they are, so a UTF-8 path remains
    // intact.
    EXPECT_EQ(results::LowerAscii("/A/Ä.TXT"), "/a/Ä.txt");
}

/// An icon source that counts what it is asked and answers from tables.
class FakeIconSource : public platform::TIconSource {
public:
    // Counts the calls for each extension exactly as it was passed in, so the keys also show
    // whether the caller lowered the case.
    std::map<std::string, int> typeQueries;
    std::vector<std::pair<std::string, int>> ownCalls; ///< path, icon number asked
    std::set<std::string> typesWithoutIcon;
    std::set<std::pair<std::string, int>> ownIcons; ///< path and number that give an icon

    QImage SmallFileIcon(const std::string& Ext) override {
        // The call is counted before the table is consulted, so a query that yields no icon shows
        // up in the count as well.
        ++typeQueries[Ext];
        if (typesWithoutIcon.count(Ext))
            return {};
        // The seed is the number of different extensions asked so far, not the number of calls.
        // Asking again for the latest type gives the same picture, while a new type gives another
        // one.
        return Picture(static_cast<int>(typeQueries.size()));
    }
    QImage AssociatedIcon(const std::string& Path, int& IconNumber) override {
        // Path and number are recorded as they arrive, and failed attempts are recorded too. The
        // tests compare this list to check the order of the attempts. IconNumber is a reference,
        // but this source leaves it unchanged.
        ownCalls.emplace_back(Path, IconNumber);
        if (!ownIcons.count({Path, IconNumber}))
            return {};
        return Picture(100 + static_cast<int>(ownCalls.size()));
    }
    // The seed decides the colour, so different sources of a picture can be told apart: seed 7
    // gives red 259 % 256 = 3 and green 637 % 256 = 125, with blue fixed at 200.
    static QImage Picture(int seed) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgb(seed * 37 % 256, seed * 91 % 256, 200));
        return image;
    }
};

class RowIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed images must be in the list before the first lookup, because new pictures are
        // appended behind them. They take the indices 0 to 3, which is why the tests expect 4 for
        // the first new icon.
        for (int i = 0; i < results::FixedImageCount; ++i)
            images.Add(FakeIconSource::Picture(1000 + i));
    }
    // All lookups of one test share the same list, cache and source, so what an earlier call
    // stored affects the later ones.
    int icon(const std::string& path) { return results::RowIconIndex(path, images, cache, source); }

    results::TImageList images;
    results::TIconCache cache;
    FakeIconSource source;
};

TEST_F(RowIconTest, NamesWithoutExtensionShowTheFileImageAndAskNothing) {
    // "notiz." belongs here too: its extension is a lone ".", which is handled like no extension
    // at all.
    for (const char* path :
         {"/daten/Makefile", "/daten/notiz.", "/daten/.gitignore", "/Projekt.alt/liesmich"}) {
        EXPECT_EQ(icon(path), results::FileImage) << path;
    }
    EXPECT_TRUE(source.typeQueries.empty());
    EXPECT_TRUE(source.ownCalls.empty());
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(images.Count(), results::FixedImageCount);
}

TEST_F(RowIconTest, OneImageAndOneCacheLinePerType) {
    // ".TXT" is lowered before it is used: the first call asks for ".txt", appends image 4 and
    // stores ".txt=4". "b.txt" and "d.Txt" are then answered from that line, and ".pdf" in between
    // gets 5. The list ends with four fixed and two new images.
    EXPECT_EQ(icon("/a/A.TXT"), 4);
    EXPECT_EQ(icon("/b/b.txt"), 4);
    EXPECT_EQ(icon("/c/c.pdf"), 5);
    EXPECT_EQ(icon("/c/d.Txt"), 4);
    EXPECT_EQ(cache.Lines(), (QStringList{".txt=4", ".pdf=5"}));
    EXPECT_EQ(source.typeQueries, (std::map<std::string, int>{{".txt", 1}, {".pdf", 1}}));
    EXPECT_EQ(images.Count(), 6);

    // List and cache have to be emptied together. A line such as ".txt=4" that outlived its image
    // would point at whatever is appended next, here the icon of ".pdf".
    results::ResetIcons(images, cache);
    EXPECT_EQ(images.Count(), results::FixedImageCount);
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(icon("/b/b.pdf"), 4) << "after a reset the first new type gets image 4 again";
}

TEST_F(RowIconTest, OwnIconFilesGetAnImageEachAndNoCacheLine) {
    // Both programs have a picture under number 0, so the first attempt succeeds and the type is
    // not asked for. A cache line would be wrong here, as it would show the picture of one file
    // for all others of its type.
    source.ownIcons = {{"/p/a.exe", 0}, {"/p/b.EXE", 0}};
    EXPECT_EQ(icon("/p/a.exe"), 4);
    EXPECT_EQ(icon("/p/b.EXE"), 5);
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_TRUE(source.typeQueries.empty());
    EXPECT_EQ(source.ownCalls,
              (std::vector<std::pair<std::string, int>>{{"/p/a.exe", 0}, {"/p/b.EXE", 0}}));
}

TEST_F(RowIconTest, OwnIconFileWithoutPictureSharesItsTypeImage) {
    // Neither file has a picture under number 0 or 1, so the type's icon is used. The first file
    // stores it as ".lnk=4" and the second reuses it, but only after its own two attempts, because
    // a cached type says nothing about the picture of a single file.
    EXPECT_EQ(icon("/p/verknuepfung.lnk"), 4);
    EXPECT_EQ(icon("/p/andere.lnk"), 4);
    // Both extraction calls are made for each file; the type is asked once.
    EXPECT_EQ(source.ownCalls, (std::vector<std::pair<std::string, int>>{{"/p/verknuepfung.lnk", 0},
                                                                         {"/p/verknuepfung.lnk", 1},
                                                                         {"/p/andere.lnk", 0},
                                                                         {"/p/andere.lnk", 1}}));
    EXPECT_EQ(cache.Lines(), QStringList{".lnk=4"});
    EXPECT_EQ(source.typeQueries[".lnk"], 1);
}

TEST_F(RowIconTest, CursorsAreAskedForIconNumberOneFirst) {
    // Cursor files start with number 1, and the second attempt uses 1 again. a.CUR and c.ani
    // therefore appear twice in the list of calls, while b.cur succeeds at once and appears once.
    // Its own picture takes index 5 between the two type images and leaves ".cur=4" untouched.
    source.ownIcons = {{"/c/b.cur", 1}};
    EXPECT_EQ(icon("/c/a.CUR"), 4);
    EXPECT_EQ(icon("/c/b.cur"), 5);
    EXPECT_EQ(icon("/c/c.ani"), 6);
    EXPECT_EQ(
        source.ownCalls,
        (std::vector<std::pair<std::string, int>>{
            {"/c/a.CUR", 1}, {"/c/a.CUR", 1}, {"/c/b.cur", 1}, {"/c/c.ani", 1}, {"/c/c.ani", 1}}));
    // Without a picture of their own, a.CUR and c.ani share their types' images.
    EXPECT_EQ(cache.Lines(), (QStringList{".cur=4", ".ani=6"}));
}

TEST_F(RowIconTest, NoIconMeansImageZeroAndTheNextFileAsksAgain) {
    source.typesWithoutIcon = {".unbekannt"};
    EXPECT_EQ(icon("/a/x.unbekannt"), results::FileImage);
    EXPECT_EQ(icon("/a/y.unbekannt"), results::FileImage);
    // A failure is not stored, so an icon that becomes available later can still be found. The
    // price is one query per file.
    EXPECT_EQ(source.typeQueries[".unbekannt"], 2);
    EXPECT_TRUE(cache.isEmpty());
}

TEST_F(RowIconTest, AFullImageListGivesImageZeroAndNoCacheLine) {
    // This puts ".txt=4" into the cache while there is still room; the last lookup of the test
    // depends on it.
    icon("/a/a.txt");
    while (images.Count() < results::MaxImageCount)
        images.Add(FakeIconSource::Picture(7));
    source.ownIcons = {{"/p/a.exe", 0}};
    // The source does have a picture for ".pdf", but it cannot be appended. Nothing is cached in
    // that case, so the second file asks again, which the count of 2 below confirms.
    EXPECT_EQ(icon("/a/b.pdf"), results::FileImage);
    EXPECT_EQ(icon("/a/c.pdf"), results::FileImage);
    EXPECT_EQ(icon("/p/a.exe"), results::FileImage);
    EXPECT_EQ(icon("/a/d.txt"), 4) << "a cached type keeps its image";
    EXPECT_EQ(source.typeQueries[".pdf"], 2);
    EXPECT_EQ(cache.Lines(), QStringList{".txt=4"});
    EXPECT_EQ(images.Count(), results::MaxImageCount);
}

TEST(IconCache, LookupIgnoresCaseAndTheFirstLineWins) {
    // The cache is a list of "key=value" lines that also accepts duplicates and malformed lines,
    // so all five appends count in size(). Lookups for ".txt" stop at the first match and do not
    // reach the 9.
    results::TIconCache cache;
    cache.Append(QStringLiteral(".txt=4"));
    cache.Append(QStringLiteral(".TXT=9"));
    cache.Append(QStringLiteral(".pdf=kaputt"));
    cache.Append(QStringLiteral("ohne Gleichheitszeichen"));
    cache.Append(QStringLiteral(".a=b=5"));
    EXPECT_EQ(results::CachedIconIndex(cache, ".TxT"), 4);
    // A value that is no number, an unknown key and a line without "=" all give -1, so the caller
    // treats them alike as not cached.
    EXPECT_EQ(results::CachedIconIndex(cache, ".pdf"), -1);
    EXPECT_EQ(results::CachedIconIndex(cache, ".doc"), -1);
    EXPECT_EQ(results::CachedIconIndex(cache, "ohne Gleichheitszeichen"), -1);
    // The line is split at its first "=", so everything behind it belongs to the value, including
    // a second "=".
    EXPECT_EQ(cache.Value(QStringLiteral(".a")), QStringLiteral("b=5"));
    EXPECT_EQ(cache.size(), 5);
    cache.Clear();
    EXPECT_EQ(results::CachedIconIndex(cache, ".txt"), -1);
}

// --- The row model ---------------------------------------------------------

class ModelTest : public ::testing::Test {
protected:
    // The tester holds a pointer to the model, so the model has to be declared first; it is then
    // also destroyed last.
    results::TResultModel model;
    // The tester follows the model's signals and checks its consistency at every change. In fatal
    // mode a wrong signal ends the program, so each test below also covers the begin and end calls
    // around row changes.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ModelTest, RowsReachTheViewsInBatchesWithTheNextEventLoopPass) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 3; ++i)
        model.Add("/a/" + std::to_string(i), "1", "24.12.2023");
    // Count and At include rows as soon as they are added, while rowCount tells only what the
    // views have been told. The two differ until a batch is announced.
    EXPECT_EQ(model.Count(), 3);
    EXPECT_EQ(model.rowCount(), 0) << "the views are told in batches";
    EXPECT_EQ(model.At(2).Caption, "/a/2") << "every row can be read at once";
    QCoreApplication::processEvents();
    ASSERT_EQ(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, so a single signal covers
    // rows 0 to 2.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(model.rowCount(), 3);

    model.Add("/a/3", "1", "x");
    model.Flush();
    // The second Flush and the event loop pass after it find nothing waiting. An empty batch must
    // not emit a signal, as it would announce a range without rows.
    model.Flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(inserted.count(), 2) << "a batch is announced once";
    EXPECT_EQ(model.rowCount(), 4);
}

TEST_F(ModelTest, ALongListGetsLargerBatches) {
    // The list was empty before, so this first batch goes out with the next pass however large it
    // is.
    for (int i = 0; i < 40'000; ++i)
        model.Add("/a", "1", "x");
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 40'000);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.Add("/spaet", "1", "x");
    QCoreApplication::processEvents();
    // One row is far less than an eighth of 40,000, so it stays behind until the timer announces
    // it. The wait below allows ten times the maximum delay to tolerate a slow machine.
    EXPECT_EQ(model.rowCount(), 40'000) << "a small batch waits";
    ASSERT_TRUE(inserted.wait(10 * results::TResultModel::MaxBatchDelayMs)) << "but not for long";
    EXPECT_EQ(model.rowCount(), 40'001);

    // 40,001 / 8 is 5,000 in integer division, which is just enough to go without the timer:
    // 40,001 + 5,000 = 45,001. The spy has then seen two signals, one from the timer and one from
    // this batch.
    for (int i = 0; i < 40'001 / 8; ++i)
        model.Add("/b", "1", "x");
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 45'001) << "an eighth of the list goes at once";
    EXPECT_EQ(inserted.count(), 2);
}

TEST_F(ModelTest, BatchesOfALongListKeepTheirSpacingButFlushNeverWaits) {
    testsupport::RunningClock clock; // 20 ms on at every reading
    platform::TClock::SetInstance(&clock);
    // This pointer owns nothing; its deleter takes the fake clock out again. It runs even when an
    // assertion leaves the test early, and before the clock is destroyed, because it was declared
    // after it.
    const std::unique_ptr<void, void (*)(void*)> restore(
        &clock, [](void*) { platform::TClock::SetInstance(nullptr); });
    model.SetFlushedBeforePaints(true);
    for (int i = 0; i < 2000; ++i)
        model.Add("/a", "1", "x");
    model.Flush();
    ASSERT_EQ(model.rowCount(), 2000);

    // The spacing counts from the last batch. The clock moves by 20 ms per reading, so the few
    // readings made here stay well below 1000 and FlushBatch holds the row back.
    model.SetBatchSpacing(1000);
    model.Add("/b", "1", "x");
    model.FlushBatch();
    EXPECT_EQ(model.rowCount(), 2000) << "the batch waits for its spacing";
    // Moving the clock by hand replaces a real wait of one second.
    clock.now += 1000;
    model.FlushBatch();
    EXPECT_EQ(model.rowCount(), 2001) << "and goes once it is over";

    model.Add("/c", "1", "x");
    model.FlushBatch();
    EXPECT_EQ(model.rowCount(), 2001);
    // The row is still within the spacing that began with the last batch, so this shows that Flush
    // ignores it where FlushBatch just obeyed it.
    model.Flush();
    EXPECT_EQ(model.rowCount(), 2002) << "Flush never waits";

    // A waiting batch goes by itself when its spacing is over, without paints.
    model.SetBatchSpacing(results::TResultModel::MaxBatchDelayMs + 100);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.Add("/d", "1", "x");
    model.FlushBatch();
    EXPECT_EQ(model.rowCount(), 2002);
    // The spacing is measured with the fake clock, while the wait below runs the real event loop.
    // The clock must therefore be moved first, or the timer would fire and still find the spacing
    // unfinished.
    clock.now += results::TResultModel::MaxBatchDelayMs + 100;
    EXPECT_TRUE(inserted.wait(10 * results::TResultModel::MaxBatchDelayMs));
    EXPECT_EQ(model.rowCount(), 2003);

    // Spacings no longer than the timer's change nothing.
    model.SetBatchSpacing(results::TResultModel::MaxBatchDelayMs);
    model.Add("/e", "1", "x");
    model.FlushBatch();
    EXPECT_EQ(model.rowCount(), 2004);
}

TEST_F(ModelTest, TextsAreKeptAsBytes) {
    // The byte 0xE9 followed by "." is not valid UTF-8. Linux file names may hold such bytes, and
    // the stored path must keep them or the file could no longer be opened by it.
    const std::string invalid = std::string("/daten/caf") + char(0xE9) + ".txt"; // Latin-1 name
    // 3 << 20 is 3,145,728 bytes, so this one caption needs special room, and the row after it
    // checks that storage continues properly.
    const std::string huge(3 << 20, 'x');                                        // beyond a block
    model.Add(invalid, "5000000000", "24.12.2023 18:05:09", 2);
    model.Add(huge, "", "");
    model.Add("/ü/ö.txt", "0", "");
    model.Flush();
    EXPECT_EQ(model.At(0).Caption, invalid);
    EXPECT_EQ(model.At(0).Size, "5000000000");
    EXPECT_EQ(model.At(0).Date, "24.12.2023 18:05:09");
    EXPECT_EQ(model.At(0).ImageIndex, 2);
    EXPECT_EQ(model.At(1).Caption.size(), huge.size());
    EXPECT_EQ(model.At(1).Size, "");
    // Only the text for display is decoded, with a replacement character for the invalid byte. It
    // must not be used as a path, unlike At and Caption, which return the bytes.
    const QString shown = model.data(model.index(0, 0), Qt::DisplayRole).toString();
    EXPECT_TRUE(shown.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(),
              QString::fromUtf8("/ü/ö.txt"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("5000000000"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
}

TEST_F(ModelTest, ReorderingMovesSelectionsAndWatchedRows) {
    for (const char* c : {"/a", "/b", "/c", "/d"})
        model.Add(c, "0", "");
    model.Flush();
    // The index is in column 2 on purpose: a reordering has to carry the column along with the
    // row.
    QPersistentModelIndex b(model.index(1, 2));
    const results::TResultModel::TRowWatch watchC(model, 2);
    const results::TResultModel::TRowWatch watchD(model, 3);
    const auto generation = model.Generation();

    model.Add("/e", "0", ""); // not announced yet: Permute announces it first
    // Reversing four rows sends row r to 3 - r: "/b" goes from 1 to 2, "/c" from 2 to 1 and "/d"
    // from 3 to 0. The order has four entries for five rows, so "/e" keeps row 4.
    model.Permute({3, 2, 1, 0});
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.Caption(0), "/d");
    EXPECT_EQ(model.Caption(4), "/e") << "rows beyond the order stay in place";
    EXPECT_EQ(b.row(), 2);
    EXPECT_EQ(b.column(), 2);
    EXPECT_EQ(watchC.Row(), 1);
    EXPECT_EQ(watchD.Row(), 0);
    // A number remembered before the changes no longer matches, which lets a holder notice that
    // its row numbers may be out of date.
    EXPECT_NE(model.Generation(), generation);

    // This removes "/d". Its watch turns to -1 for good instead of pointing at the row that moved
    // up, while the watch on "/c" follows from 1 to 0.
    model.RemoveRows(0, 1);
    EXPECT_EQ(watchD.Row(), -1);
    EXPECT_EQ(watchC.Row(), 0);
    EXPECT_EQ(model.Caption(0), "/c");
    model.Clear();
    EXPECT_EQ(watchC.Row(), -1);
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ModelTest, ImageChangesAreAnnouncedOnlyForRowsTheViewsKnow) {
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.Add("/a.txt", "1", "");
    // The row exists but has not been announced, so the index is stored without a signal. A
    // dataChanged for a row beyond rowCount would break the contract with the views.
    model.SetImageIndex(0, 4);
    EXPECT_EQ(changed.count(), 0);
    model.Flush();
    model.SetImageIndex(0, 5);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.ImageIndex(0), 5);
    model.SetImageIndex(7, 1); // no such row: ignored
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ModelTest, ManyRemovalsGiveTheTextMemoryBack) {
    const std::string caption(200, 'p');
    // Each row holds 200 + 3 + 19 bytes of text, about 44 MB in all, so memory that is kept after
    // the removal stands out clearly.
    for (int i = 0; i < 200'000; ++i)
        model.Add(caption, "123", "24.12.2023 18:05:09");
    model.Flush();
    const std::size_t full = model.MemoryBytes();
    // Row 0 stays and the 180,000 rows behind it go, so survivors lie at both ends of the text. A
    // tenth of the rows is left, and the last caption must still be readable after its text may
    // have moved.
    model.RemoveRows(1, 180'000);
    EXPECT_LT(model.MemoryBytes(), full / 2);
    EXPECT_EQ(model.Count(), 20'000);
    EXPECT_EQ(model.Caption(19'999), caption);
}

} // namespace
