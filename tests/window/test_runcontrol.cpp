// SPDX-License-Identifier: GPL-3.0-or-later
// Whole searches on the real window offscreen, over folder trees made by the
// tests: the criteria, pausing with changed masks, aborting, closing, the
// search time, the enabled states, and the mended failure paths.
#include "app/Application.h"
#include "app/Pump.h"
#include "app/Unit1.h"
#include "app/search/Unit1Search.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "results/ResultModel.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/StatusBar.h"
#include "widgets/Timer.h"
#include "widgets/cmpTimeDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::BytesRead;
using testsupport::Local;
using testsupport::SetMTime;
using testsupport::TempTree;
using Names = std::set<std::string>;

/// A clock that moves on by Step milliseconds at every read, so that every
/// pump of a walk really processes events.
class SteppingClock : public platform::TClock {
public:
    // Mutable because the const read moves it on; tests also add to it directly to let time pass.
    // The start lies above 32 bits: cut to 32 bits, 2^40 + 5000 would read as 5000.
    mutable std::int64_t Now = (std::int64_t{1} << 40) + 5000;
    // Tests set it to 1 for a slower clock and to 0 for one that stands still until a test adds to
    // Now. A difference of Now divided by Step is the number of reads in between, as long as
    // nothing else moved the clock.
    std::int64_t Step = 10;
    // The step is added before the value is returned, so two reads in a row differ by exactly Step
    // and no read returns the start value itself.
    std::int64_t MonotonicMs() const override { return Now += Step; }
};

/// Runs an action once, at the first pump of the event loop where its
/// condition holds.
class Probe {
public:
    // A zero-interval timer fires at each pass of the event loop, so the condition is tested
    // inside the pumps of a walk that has not yet returned to the test. The timer's slot holds
    // this object's address, so a probe must stay where it was made.
    Probe(std::function<bool()> when, std::function<void()> then)
        : When(std::move(when)), Then(std::move(then)) {
        Timer.setInterval(0);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            if (Done || !When())
                return;
            // Set before the action runs, because an action may pump events itself, for example by
            // clicking or closing, and the action must not run a second time from there.
            Done = true;
            Timer.stop();
            Then();
        });
        Timer.start();
    }
    // Stays false if the condition never held at a pump. Tests assert it after the search, since a
    // walk that ended too early would otherwise skip the checks inside the action unnoticed.
    bool Done = false;

private:
    std::function<bool()> When;
    std::function<void()> Then;
    // Declared last, so it is built after the two functions its slot calls and destroyed before
    // them.
    QTimer Timer;
};

/// Dialogs that count the file dialogs and say yes to every question.
struct CountingDialogs : testsupport::FakeDialogs {
    // With this answer a command that asks for confirmation goes ahead, which the deletion below
    // depends on.
    CountingDialogs() { answer = true; }
};

/// Uses the given dialogs for its lifetime.
class UseDialogs {
public:
    // Only a pointer is handed over, so the dialogs must outlive this object: declare them first,
    // as the button test does.
    explicit UseDialogs(IDialogs& dialogs) { IDialogs::SetInstance(&dialogs); }
    ~UseDialogs() { IDialogs::SetInstance(nullptr); }
    // A copy would reset the instance to null when it died, while the original still counts on its
    // dialogs being in use.
    UseDialogs(const UseDialogs&) = delete;
    UseDialogs& operator=(const UseDialogs&) = delete;
};

/// A sparse file of the given size whose last bytes are "Nadel".
void WriteSparseNeedle(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    // Writing beyond the end of an empty file leaves a hole that reads as zeros. For 64 << 20 the
    // five bytes go to offset 67108859, so a search has to read through the whole 64 MiB to find
    // them, while the disk holds next to nothing. The size must be at least 5.
    ASSERT_EQ(::pwrite(fd, "Nadel", 5, size - 5), 5);
    ::close(fd);
}

/// A folder's names in the order its listing gives them, which is the order
/// the walk meets them.
std::vector<std::string> ListingOrder(const std::string& folder) {
    // Unsorted on purpose of use: callers compare positions in this list with the walk's progress.
    // It holds only while nothing is added to or removed from the folder. A folder that cannot be
    // opened gives an empty list.
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        // Leaves out "." and ".." and with them any hidden name.
        if (e->d_name[0] != '.')
            names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return names;
}

// The states of the window that ExpectSituation can check, each with its own column in the table
// there. A pause that has been asked for but not yet reached is none of them.
enum class Situation { Running, Paused, Idle };

// Gives each test a new window, a stepping clock and no settings file. The tests drive the window
// through its widgets and handlers. A search runs inside the click that starts it, so anything to
// be done or checked during the walk has to be set up beforehand, with a Probe, a timer or a
// wrapped walk handler.
class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = platform::ConfigFolder() + "/dateisuche.ini";
        // Has to go before the window is made, so that a file left by an earlier run cannot change
        // the starting state.
        QFile::remove(settings);
        // Installed before the window exists, so that the window works with the stepping clock
        // from its first read.
        platform::TClock::SetInstance(&clock);
        app::ProcessMessagesNow();
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        // The window goes first, while the clock it has been using is still installed.
        form.reset();
        // The thread count is set through a free function and not through the window, so a test's
        // number would otherwise carry over into later tests.
        unit1search::SetSearchThreads(0);
        // The clock is a member of this fixture and dies with it, so the global pointer has to let
        // go of it here.
        platform::TClock::SetInstance(nullptr);
        app::ProcessMessagesNow();
        QFile::remove(settings);
    }

    // As the tests use them, panel 0 holds the state, the folder in hand or the last message,
    // panel 1 the file being read or the outcome of a save or open, and panel 2 the number of
    // rows.
    QString panel(int i) const { return form->StatusBar1->PanelText(i); }
    QString title() const { return TApplication::Instance()->Title(); }

    /// The rows' paths below root.
    Names Rows(const TempTree& tree) const {
        Names names;
        // The slash belongs to the prefix, so "<root>/sub/d.txt" becomes "sub/d.txt" and a sibling
        // folder whose name merely begins like the root does not pass.
        const std::string prefix = tree.Root() + "/";
        for (int i = 0; i < form->ListModel->Count(); ++i) {
            const std::string caption(form->ListModel->Caption(i));
            EXPECT_EQ(caption.rfind(prefix, 0), 0u) << caption;
            names.insert(caption.substr(prefix.size()));
        }
        // A set swallows duplicates, so 20 rows with one path listed twice would give 19 names.
        // Comparing the sizes brings that to light.
        EXPECT_EQ(names.size(), static_cast<std::size_t>(form->ListModel->Count()))
            << "a row listed twice";
        return names;
    }

    // The click returns only when the walk has ended, paused or been aborted. A failed ASSERT
    // leaves just this function, so callers still check afterwards that their probe fired or that
    // the walk is in the state they need.
    void StartIn(const TempTree& tree) {
        form->Edit1->setText(QString::fromStdString(tree.Root()));
        ASSERT_TRUE(form->Button2->isEnabled());
        form->Button2->click();
    }

    /// The enabled state of every control that the run control sets. The
    /// start button of the idle state waits for an existing start folder.
    void ExpectSituation(Situation s) const {
        const TForm1& f = *form;
        const bool running = s == Situation::Running;
        const bool paused = s == Situation::Paused;
        // Looked up on disk at the moment of the check: a folder deleted since it was typed in
        // makes the idle state expect a disabled start button.
        const bool folder = std::filesystem::is_directory(f.Edit1->text().toStdString());
        // A group of controls that share the same expected state, with one flag for each
        // situation.
        struct Row {
            std::initializer_list<QWidget*> widgets;
            bool running, paused, idle;
        };
        // The date pickers are expected to be disabled when idle, which holds only for date mode
        // 0. A test that searched with another mode has to set the mode back before it checks the
        // idle state.
        const Row table[] = {
            {{f.Edit1, f.CheckBox1, f.CheckBox3, f.Button1}, false, false, true},
            {{f.Memo1, f.Memo2, f.Memo3, f.Memo4, f.Edit2, f.CheckBox2, f.CheckBox4, f.CheckBox5,
              f.ComboBox1},
             false,
             true,
             true},
            {{f.DateTimePicker1, f.DateTimePicker2}, false, true, false}, // mode 0 when idle
            {{f.Button2}, false, true, folder},
            {{f.Button3}, true, false, false},
            {{f.Button4}, true, true, false},
            {{f.Button5, f.Button6}, false, false, true},
        };
        for (const Row& row : table) {
            const bool expected = running ? row.running : paused ? row.paused : row.idle;
            for (QWidget* w : row.widgets)
                EXPECT_EQ(w->isEnabled(), expected)
                    << w->objectName().toStdString() << " in situation " << static_cast<int>(s);
        }
        // The tick that updates the search time belongs to the running state alone; a paused or
        // idle window must have it switched off.
        EXPECT_EQ(f.Timer1->Enabled(), running);
        if (running) {
            EXPECT_EQ(title(), QStringLiteral("Die Suche läuft..."));
        } else if (paused) {
            EXPECT_EQ(title(), QStringLiteral("Die Suche wurde angehalten"));
        } else {
            EXPECT_EQ(title(), QStringLiteral("Erweiterte Suche nach Dateien"));
            // The values the tests meet are 0 while a search runs or continues, 1 from the request
            // for a pause onwards, and 2 when idle.
            EXPECT_EQ(Unit1::RunState, 2);
            EXPECT_EQ(f.zqSearchFiles1->State(), zq::ssIdle);
            EXPECT_EQ(f.ProgressBar1->value(), 0);
        }
    }

    /// Whether a walk runs, which the rows of the last one no longer show.
    bool Walking() const { return form->zqSearchFiles1->State() == zq::ssRunning; }

    /// Every row as caption, size and date, in the list's order.
    std::vector<std::string> RowLines() const {
        // Unlike Rows, this keeps order and duplicates, so two searches compare equal only if they
        // list the same rows in the same sequence with the same size and date texts.
        std::vector<std::string> lines;
        for (int i = 0; i < form->ListModel->Count(); ++i) {
            lines.push_back(std::string(form->ListModel->Caption(i)) + " | " +
                            std::string(form->ListModel->SizeText(i)) + " | " +
                            std::string(form->ListModel->DateText(i)));
        }
        return lines;
    }

    /// The end of a walk that ran out or was aborted while running.
    void ExpectFinished() const {
        ExpectSituation(Situation::Idle);
        // This exact text means that nothing was left unread or unchecked. Searches that report
        // such files add a count to it, so their tests check the idle state and the panel
        // separately.
        EXPECT_EQ(panel(0), QStringLiteral("Die Suche beendet"));
        EXPECT_EQ(panel(1), QString());
        // The word is added only at the end, as in "20 Dateien"; during a walk or a pause the
        // panel holds the bare number.
        EXPECT_EQ(panel(2), QString::number(form->ListModel->Count()) + " Dateien");
    }

    /// A flat folder of ten .txt and ten .log files.
    static void MakeFlatTree(const TempTree& tree) {
        for (int i = 0; i < 10; ++i) {
            tree.Write('t' + std::to_string(i) + ".txt", "x");
            tree.Write('l' + std::to_string(i) + ".log", "x");
        }
    }
    // The names MakeFlatTree gives to one of its two kinds: "txt" yields t0.txt to t9.txt and
    // "log" yields l0.log to l9.log. Only the first letter of ext picks the prefix.
    static Names AllFlat(const char* ext) {
        Names names;
        for (int i = 0; i < 10; ++i)
            names.insert((ext[0] == 't' ? 't' : 'l') + std::to_string(i) + "." + ext);
        return names;
    }

    QString settings;
    // Declared before the window, so that it is still alive if the window is destroyed along with
    // the fixture.
    SteppingClock clock;
    std::unique_ptr<TForm1> form;
};

// Runs the table of criteria in one window, case after case, so each case also shows that nothing
// of the one before it lingers. The enabled states are checked both in mid-walk and at the end.
TEST_F(RunControlTest, WholeSearchesWithEveryCriterion) {
    TempTree tree;
    tree.Write("a.txt", "alpha Nadel");
    tree.Write("b.log", "beta nadel");
    tree.Write("c.txt", "gamma");
    tree.Write("old.txt", "Nadel");
    tree.Write("future.log", "NADEL");
    // Would match several of the masks and texts below by name or content, yet no case lists it:
    // hidden files stay out.
    tree.Write(".hidden.txt", "Nadel");
    tree.Write("sub/d.txt", "delta Nadel");
    tree.Write("sub/deep/e.log", "epsilon");
    tree.Write("skip/f.txt", "Nadel");
    const std::pair<const char*, QDateTime> times[] = {
        {"a.txt", Local(2023, 3, 10)},         {"b.log", Local(2023, 3, 27, 23, 59)},
        {"c.txt", Local(2023, 3, 28, 0, 0)},   {"old.txt", Local(1965, 6, 1)},
        {"future.log", Local(2040, 6, 1)},     {"sub/d.txt", Local(2023, 3, 20)},
        {"sub/deep/e.log", Local(2023, 4, 1)}, {"skip/f.txt", Local(2023, 3, 27, 8, 0)},
        {"sub/deep", Local(2023, 3, 29)},      {"sub", Local(2023, 3, 15)},
        {"skip", Local(2023, 1, 1)},
    };
    // Done after the last write, because creating a file also changes the time of the folder it
    // lies in, and the folders' own times decide whether folder rows pass the date criterion.
    for (const auto& [rel, time] : times)
        SetMTime(tree.Path(rel), time);

    const Names allFiles = {"a.txt",      "b.log",     "c.txt",          "old.txt",
                            "future.log", "sub/d.txt", "sub/deep/e.log", "skip/f.txt"};
    const QDate d20(2023, 3, 20), d28(2023, 3, 28), d29(2023, 3, 29);
    const QDate epoch(1970, 1, 1);
    // The members' defaults are the criteria of a plain search, so a case names only what it
    // changes. The whole struct goes to CriteriaOf, which depends on the names of these members.
    struct Case {
        const char* what;
        QString memo1 = {}, memo2 = {}, memo3 = {}, memo4 = {};
        bool subFolders = true, showFolders = false;
        // 0 is no date criterion, 1 before, 2 after, 3 on the day, 4 between the two days. The
        // days named are themselves included.
        int mode = 0;
        // The default day has files on both of its edges: b.log at 23:59 on the 27th is still
        // inside for "before" and "on", while c.txt, one minute later at 00:00 on the 28th, is
        // outside.
        QDate date1 = QDate(2023, 3, 27), date2 = QDate(2023, 3, 27);
        QString text = {};
        bool caseSensitive = false;
        Names rows = {};
    };
    const Case cases[] = {
        {.what = "defaults", .rows = allFiles},
        {.what = "file masks",
         .memo1 = "*.txt",
         .memo2 = "o*",
         .rows = {"a.txt", "c.txt", "sub/d.txt", "skip/f.txt"}},
        {.what = "folder masks",
         .memo3 = "*/sub*",
         .memo4 = "*/deep",
         .rows = {"a.txt", "b.log", "c.txt", "old.txt", "future.log", "sub/d.txt"}},
        {.what = "no sub-folders",
         .subFolders = false,
         .rows = {"a.txt", "b.log", "c.txt", "old.txt", "future.log"}},
        {.what = "folders shown",
         .showFolders = true,
         .rows = {"a.txt", "b.log", "c.txt", "old.txt", "future.log", "sub/d.txt", "sub/deep/e.log",
                  "skip/f.txt", "sub", "sub/deep", "skip"}},
        {.what = "folders shown, no sub-folders",
         .subFolders = false,
         .showFolders = true,
         .rows = {"a.txt", "b.log", "c.txt", "old.txt", "future.log"}},
        {.what = "before, the day included",
         .mode = 1,
         .rows = {"a.txt", "b.log", "old.txt", "sub/d.txt", "skip/f.txt"}},
        {.what = "after, the day included",
         .mode = 2,
         .rows = {"b.log", "c.txt", "future.log", "sub/deep/e.log", "skip/f.txt"}},
        {.what = "on: 23:59 in, 00:00 next day out", .mode = 3, .rows = {"b.log", "skip/f.txt"}},
        {.what = "between",
         .mode = 4,
         .date1 = d20,
         .date2 = d28,
         .rows = {"b.log", "c.txt", "sub/d.txt", "skip/f.txt"}},
        {.what = "between, reversed",
         .showFolders = true,
         .mode = 4,
         .date1 = d28,
         .date2 = d20,
         .rows = {}},
        {.what = "folder rows by date, files below still searched",
         .showFolders = true,
         .mode = 2,
         .date1 = d29,
         .rows = {"sub/deep", "future.log", "sub/deep/e.log"}},
        {.what = "before 1970", .mode = 1, .date1 = epoch, .rows = {"old.txt"}},
        {.what = "on 1970-01-01", .mode = 3, .date1 = epoch, .rows = {}},
        {.what = "content with case",
         .text = "Nadel",
         .caseSensitive = true,
         .rows = {"a.txt", "old.txt", "sub/d.txt", "skip/f.txt"}},
        {.what = "content without case",
         .text = "nadel",
         .rows = {"a.txt", "b.log", "old.txt", "future.log", "sub/d.txt", "skip/f.txt"}},
        {.what = "blanks are no content filter", .text = "   ", .rows = allFiles},
        {.what = "content, mask and date",
         .memo1 = "*.log",
         .mode = 2,
         .date1 = d28,
         .text = "NADEL",
         .caseSensitive = true,
         .rows = {"future.log"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1& f = *form;
        // Puts every case's full set of criteria into the window, defaults included, since the
        // widgets still hold those of the previous case.
        ShowCriteria(f, testsupport::CriteriaOf(c, QString::fromStdString(tree.Root())));

        bool sawRunning = false;
        // Asks for the walk's state and not for a number of rows, because a case may list nothing
        // and the list may still hold the rows of the case before.
        Probe whileRunning([&] { return f.zqSearchFiles1->State() == zq::ssRunning; },
                           [&] {
                               sawRunning = true;
                               ExpectSituation(Situation::Running);
                           });
        StartIn(tree);
        EXPECT_TRUE(sawRunning);
        EXPECT_EQ(Rows(tree), c.rows);
        // Back to mode 0, because the idle state is checked with the date pickers disabled. The
        // handler is called by hand so that the pickers follow the change made from code.
        f.ComboBox1->setCurrentIndex(0);
        f.ComboBox1Select(f.ComboBox1);
        ExpectFinished();
    }
}

// Pauses after the first rows, adds an exclude mask and continues. Rows listed before the pause
// must survive, while files met afterwards obey the new mask.
TEST_F(RunControlTest, PauseChangeExcludeMasksContinue) {
    TempTree tree;
    MakeFlatTree(tree);
    // Has to exist before StartIn, whose click does not return until the walk has paused. The
    // window is new, so a row can only come from this walk.
    Probe pause([&] { return form->ListModel->Count() >= 1; }, [&] { form->Button3->click(); });
    StartIn(tree);

    // The walk has paused and returned out of the start command.
    ASSERT_TRUE(pause.Done);
    EXPECT_EQ(Unit1::RunState, 1);
    EXPECT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
    EXPECT_EQ(panel(0), QStringLiteral("Angehalten"));
    ExpectSituation(Situation::Paused);
    const Names before = Rows(tree);
    ASSERT_GE(before.size(), 1u);
    // With all 20 rows already listed nothing would be left for the changed mask to act on, and
    // the rest of the test would prove nothing.
    ASSERT_LT(before.size(), 20u);
    // The paused window shows a step of the bar and the count for every row.
    EXPECT_EQ(form->ProgressBar1->value(), static_cast<int>(before.size()));
    EXPECT_EQ(panel(2), QString::number(before.size()));

    form->Memo2->setPlainText(QStringLiteral("*.txt"));
    form->Button2->click();

    // Rows already listed stay; of the files met after the resume only the
    // .log files are listed.
    Names expected = before;
    const Names logs = AllFlat("log");
    // A set, so .log files that were listed before the pause do not count twice. The .txt files in
    // it are just those met before the pause.
    expected.insert(logs.begin(), logs.end());
    EXPECT_EQ(Rows(tree), expected);
    ExpectFinished();
}

// Covers the two ways an abort can arrive: from inside a running walk, which then still has to
// unwind, and during a pause, when no walk is on the stack.
TEST_F(RunControlTest, AbortWhileRunningAndWhilePaused) {
    TempTree tree;
    MakeFlatTree(tree);

    // No real row count equals -1, so the comparison below cannot hold by accident if the action
    // never ran.
    int rowsAtAbort = -1;
    Probe abortRunning([&] { return form->ListModel->Count() >= 1; },
                       [&] {
                           QTest::keyClick(form.get(), Qt::Key_Escape);
                           // Taken after the key press, so it is the count the finished search
                           // must still have.
                           rowsAtAbort = form->ListModel->Count();
                           // The idle state comes at once, before the walk ends.
                           EXPECT_EQ(panel(0), QStringLiteral("Abgebrochen"));
                           EXPECT_FALSE(form->Button4->isEnabled());
                       });
    StartIn(tree);
    ASSERT_TRUE(abortRunning.Done);
    EXPECT_EQ(form->ListModel->Count(), rowsAtAbort) << "no row after the abort";
    EXPECT_LT(rowsAtAbort, 20);
    // Once the aborted walk has unwound, its normal end replaces "Abgebrochen" in panel 0 with
    // "Die Suche beendet".
    ExpectFinished();

    Probe pause([&] { return form->ListModel->Count() >= 2; }, [&] { form->Button3->click(); });
    StartIn(tree);
    ASSERT_TRUE(pause.Done);
    ExpectSituation(Situation::Paused);
    const int rows = form->ListModel->Count();
    form->Button4->click();
    ExpectSituation(Situation::Idle);
    // Here "Abgebrochen" stays: the walk had already returned to its caller, so the click itself
    // brings the idle state and no end of a walk follows to overwrite the text.
    EXPECT_EQ(panel(0), QStringLiteral("Abgebrochen"));
    EXPECT_EQ(panel(1), QString());
    EXPECT_EQ(panel(2), QString::number(rows) + " Dateien");
    EXPECT_EQ(form->ListModel->Count(), rows);

    // A fresh search runs to its end after either abort.
    StartIn(tree);
    EXPECT_EQ(form->ListModel->Count(), 20);
    ExpectFinished();
}

// Closes the window from inside a pump of its own walk, once between files and once in the middle
// of a long read. The walk has to stop soon, list nothing more and end up idle.
TEST_F(RunControlTest, ClosingDuringAWalkAddsNoFurtherRow) {
    TempTree tree;
    MakeFlatTree(tree);
    // The text lies at the end of a sparse file of 256 chunks, which is read in
    // steps with a pump between two of them.
    {
        const std::string big = tree.Path("big.txt");
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // 64 << 20 bytes in 256 chunks makes 256 KiB for each chunk.
        ASSERT_EQ(::pwrite(fd, "Nadel", 5, (64 << 20) - 5), 5);
        ::close(fd);
    }
    for (int i = 0; i < 5; ++i)
        tree.Write('n' + std::to_string(i) + ".txt", "Nadel");

    struct Case {
        const char* what;
        QString text;
        // Takes the window as an argument because each case runs in a new one.
        std::function<bool(TForm1&)> when;
    };
    const Case cases[] = {
        {"after the first row", QString(), [](TForm1& f) { return f.ListModel->Count() >= 1; }},
        {"while a big file is read", QStringLiteral("Nadel"),
         [](TForm1& f) { return f.StatusBar1->PanelText(1) == QStringLiteral("Lese:   big.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty text searches by name alone, so in the first case no file is opened for its
        // content.
        form->Edit2->setText(c.text);
        int rowsAtClose = -1;
        std::int64_t clockAtClose = 0;
        Probe close([&] { return c.when(*form); },
                    [&] {
                        rowsAtClose = form->ListModel->Count();
                        // Closing only hides the window here. The object is still owned by the
                        // test and has to stay alive until the walk below it on the stack has
                        // returned.
                        EXPECT_TRUE(form->close());
                        // The clock moves at each read, so the distance from here to the end of
                        // StartIn, divided by Step, counts the reads made after the close.
                        clockAtClose = clock.Now;
                    });
        StartIn(tree);
        ASSERT_TRUE(close.Done);
        // Every chunk read pumps once, so reading on to the end of the big
        // file would take some 256 clock reads more.
        EXPECT_LT((clock.Now - clockAtClose) / clock.Step, 150) << "clock reads after the close";
        EXPECT_TRUE(Unit1::Closing);
        EXPECT_EQ(form->ListModel->Count(), rowsAtClose);
        EXPECT_EQ(Rows(tree).count("big.txt"), 0u);
        EXPECT_EQ(form->zqSearchFiles1->State(), zq::ssIdle) << "the walk was aborted";

        // A fresh window for the next case.
        form.reset();
        // After the old window is gone and before the new one is made, so that nothing the old one
        // may have written reaches the next case.
        QFile::remove(settings);
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
}

// Lets the clock leap by 1,000 seconds during a pause and checks that the time shown after
// continuing has none of it.
TEST_F(RunControlTest, SearchTimeLeavesOutThePause) {
    TempTree tree;
    MakeFlatTree(tree);
    // One millisecond for each read keeps the time of the walk itself small, far below the limit
    // of 5,000 that the leap would exceed.
    clock.Step = 1;
    Probe pause([&] { return form->ListModel->Count() >= 1; }, [&] { form->Button3->click(); });
    StartIn(tree);
    ASSERT_TRUE(pause.Done);

    constexpr std::int64_t pauseLength = 1'000'000;
    clock.Now += pauseLength;
    std::int64_t shown = -1;
    // The run state is 0 again only once the search has continued, so the probe waits for the
    // second leg of the walk.
    Probe tick([] { return Unit1::RunState == 0; },
               [&] {
                   // The tick is called directly, so the result does not depend on when the real
                   // timer would fire.
                   form->Timer1Timer(form->Timer1);
                   shown = form->TimeDisplay1->Time();
               });
    form->Button2->click();
    ASSERT_TRUE(tick.Done);
    // Only the few milliseconds of clock reads before and after the pause count.
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 5'000);
    ExpectFinished();
}

// Mixes readable files with ones that fail on opening, fail on reading, never end or would block.
// The search must find the readable ones, count only the real failures and leave the special files
// unmentioned.
TEST_F(RunControlTest, UnreadableAndSpecialFilesDoNotEndTheSearch) {
    TempTree tree;
    tree.Write("a.txt", "Nadel");
    tree.Write("z.txt", "Nadel");
    tree.Symlink("/proc/self/mem", "kaputt.txt");                // opens, then every read fails
    tree.Symlink("/dev/zero", "zero.txt");                       // would never end
    ASSERT_EQ(::mkfifo(tree.Path("pipe.txt").c_str(), 0644), 0); // would block
    // Permission bits do not keep root from reading, so under root the locked file is left out and
    // one unreadable file is expected instead of two.
    const bool root = ::geteuid() == 0;
    if (!root) {
        tree.Write("locked.txt", "Nadel");
        ::chmod(tree.Path("locked.txt").c_str(), 0);
    }

    QStringList panel0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Keeps only changes, so a message that stands for many pumps is stored once and the list
        // reads as the sequence of texts panel 0 has shown.
        if (panel0.isEmpty() || panel0.constLast() != panel(0))
            panel0 << panel(0);
    });
    watch.start();
    form->Edit2->setText(QStringLiteral("Nadel"));
    StartIn(tree);
    // Stopped here so that the list holds the texts of the first search only.
    watch.stop();

    EXPECT_EQ(Rows(tree), (Names{"a.txt", "z.txt"}));
    ExpectSituation(Situation::Idle);
    // The end says how many files could not be read, and the last message
    // stays in the panel's tooltip.
    EXPECT_EQ(panel(0), root ? QStringLiteral("Die Suche beendet, 1 Datei nicht lesbar")
                             : QStringLiteral("Die Suche beendet, 2 Dateien nicht lesbar"));
    const QString prefix = QStringLiteral("Datei kann nicht gelesen werden: ") +
                           QString::fromStdString(tree.Root()) + "/";
    // The system's own wording for the error, taken at run time, so the expectation follows the
    // locale the test runs in.
    const QString mem = prefix + "kaputt.txt: " + QString::fromLocal8Bit(strerror(EIO));
    EXPECT_TRUE(panel0.contains(mem)) << panel0.join(" | ").toStdString();
    const QString locked = prefix + "locked.txt: " + QString::fromLocal8Bit(strerror(EACCES));
    if (!root) {
        EXPECT_TRUE(panel0.contains(locked));
    }
    const QString tip = form->StatusBar1->PanelToolTip(0);
    // Which of the two failed last depends on the order of the folder's listing, so either message
    // is accepted.
    EXPECT_TRUE(tip == mem || tip == locked) << tip.toStdString();

    // A new search starts without them.
    std::filesystem::remove(tree.Path("kaputt.txt"));
    // Under root this file was never made; removing a path that does not exist just returns false.
    std::filesystem::remove(tree.Path("locked.txt"));
    form->Button2->click();
    ExpectFinished();
    // The note about an unreadable file belongs to the search that met it; the next start has to
    // clear it.
    EXPECT_EQ(form->StatusBar1->PanelToolTip(0), QString());
    // The special files are passed over without a word.
    for (const QString& text : panel0)
        EXPECT_FALSE(text.contains("zero.txt") || text.contains("pipe.txt")) << text.toStdString();
}

// A start can be refused although the button was enabled, because the folder may vanish after it
// was checked. The window must then return to idle, name the reason and keep the last search's
// result.
TEST_F(RunControlTest, RefusedStartReturnsToIdleAndSaysWhy) {
    TempTree tree;
    MakeFlatTree(tree);
    StartIn(tree);
    ASSERT_EQ(form->ListModel->Count(), 20);

    tree.Mkdir("weg");
    const QString gone = QString::fromStdString(tree.Path("weg"));
    form->Edit1->setText(gone);
    ASSERT_TRUE(form->Button2->isEnabled());
    // Deleted behind the window's back: the button is still enabled from the check made when the
    // text was set, so the start command has to find out for itself.
    std::filesystem::remove(tree.Path("weg"));
    form->Button2->click();

    // The folder no longer exists, so this also expects the start button to be disabled by now.
    ExpectSituation(Situation::Idle);
    EXPECT_EQ(panel(0), QStringLiteral("Startordner nicht gefunden: ") + gone);
    // Nothing else changes: the rows of the last search and its counts stay.
    EXPECT_EQ(form->ListModel->Count(), 20);
    EXPECT_EQ(panel(2), QStringLiteral("20 Dateien"));

    form->Edit1->clear();
    // With an empty field the button is disabled and a click would do nothing, so the handler is
    // called directly to reach its own check.
    form->Button2Click(form->Button2);
    EXPECT_EQ(panel(0), QStringLiteral("Kein Startordner angegeben"));
    EXPECT_EQ(form->ListModel->Count(), 20);
    ExpectSituation(Situation::Idle);
}

// The second search uses the same path for a different folder. It has to look the path up again
// and must not go on with anything it kept of the first folder.
TEST_F(RunControlTest, AFolderMadeAnewIsSearchedAnew) {
    TempTree tree;
    tree.Write("w/alt.txt", "x");
    form->Edit1->setText(QString::fromStdString(tree.Path("w")));
    form->Button2->click();
    ASSERT_EQ(form->ListModel->Count(), 1);

    // The old folder lives on under another name with alt.txt in it, so a search that still held
    // it would list that file instead of neu.txt.
    std::filesystem::rename(tree.Path("w"), tree.Path("w-vorher"));
    tree.Write("w/neu.txt", "x");
    form->Button2->click();
    ASSERT_EQ(form->ListModel->Count(), 1);
    EXPECT_EQ(std::string(form->ListModel->Caption(0)), tree.Path("w/neu.txt"));
}

// Covers the gap between asking for a pause and reaching it. A continue pressed there must neither
// cancel the pause nor use up the later, real continue.
TEST_F(RunControlTest, ContinuePressedBeforeTheWalkPausedCanBePressedAgain) {
    TempTree tree;
    MakeFlatTree(tree);
    Probe early([&] { return form->ListModel->Count() >= 1; },
                [&] {
                    form->Button3->click();
                    // The walk has not paused yet: nothing to continue, so the
                    // button waits; run from code, the command changes nothing.
                    EXPECT_FALSE(form->Button2->isEnabled());
                    // Calls the handler past the disabled button, as code could; it has to
                    // recognise by itself that the walk is not paused yet.
                    form->Button2Click(form->Button2);
                    EXPECT_FALSE(form->Button2->isEnabled());
                    EXPECT_FALSE(form->Button3->isEnabled());
                    EXPECT_TRUE(form->Timer1->Enabled());
                });
    StartIn(tree);
    ASSERT_TRUE(early.Done);
    // The walk did pause as first asked: the early command left the request standing.
    EXPECT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
    EXPECT_EQ(Unit1::RunState, 1);
    EXPECT_EQ(panel(0), QStringLiteral("Angehalten"));
    ExpectSituation(Situation::Paused);

    form->Button2->click();
    EXPECT_EQ(form->ListModel->Count(), 20);
    ExpectFinished();
}

TEST_F(RunControlTest, NewSearchAbortsAWalkLeftPaused) {
    TempTree tree;
    MakeFlatTree(tree);
    Probe pause([&] { return form->ListModel->Count() >= 1; }, [&] { form->Button3->click(); });
    StartIn(tree);
    ASSERT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);

    // What a deletion during the pause leaves behind.
    Unit1::RunState = 0;
    // With the run state at 0 this click is a new start and not a continue. The walk still paused
    // has to be given up first, or its remaining files would be missing or mixed with the new
    // ones.
    form->Button2->click();

    Names all = AllFlat("txt");
    const Names logs = AllFlat("log");
    all.insert(logs.begin(), logs.end());
    // Besides completeness this checks that no file is listed twice, which would happen if the
    // rows of the abandoned walk stayed.
    EXPECT_EQ(Rows(tree), all);
    ExpectFinished();
}

// Takes one window through fresh, running, pausing, paused, sorting, saving, opening and deleting
// states. In each it compares the three command buttons with what is expected and checks that the
// save and open handlers act exactly when their buttons are enabled.
TEST_F(RunControlTest, CommandButtonsAreEnabledExactlyWhenTheirCommandsRun) {
    TempTree tree;
    MakeFlatTree(tree);
    WriteSparseNeedle(tree.Path("big.txt"), 64 << 20);
    // A folder with content, which the deletion case removes for real.
    for (int i = 0; i < 3; ++i)
        tree.Write("weg/" + std::to_string(i) + ".txt", "x");
    // A saved search with 50 rows and a start folder that does not exist, so that after opening it
    // the start button must be disabled.
    std::string saved = "Edit1=/nirgends/mehr\r\nListItemCount=50\r\n";
    for (int i = 0; i < 50; ++i)
        saved += "ListItem" + std::to_string(i) + "=/nirgends/" + std::to_string(i) + "|1|x\r\n";
    tree.Write("alt.search", saved);

    // Declared before the object that installs it, so that it is uninstalled before it is
    // destroyed.
    CountingDialogs dialogs;
    const UseDialogs use(dialogs);
    TForm1& f = *form;
    const QString root = QString::fromStdString(tree.Root());
    // Fills the list without a walk. Names fall while sizes rise: three rows are /r/3 with 0, /r/2
    // with 1 and /r/1 with 2.
    const auto setRows = [&](int n) {
        f.ListModel->Clear();
        for (int i = 0; i < n; ++i)
            f.ListModel->Add("/r/" + std::to_string(n - i), std::to_string(i), "x", 0);
    };
    const auto panelHas = [&](int i, const char* text) {
        return panel(i).contains(QString::fromUtf8(text));
    };

    // Each button as expected, and its handler agrees: an enabled save or
    // open asks for its file (and is cancelled), a disabled one does nothing.
    const auto expectButtons = [&](bool start, bool save, bool open) {
        EXPECT_EQ(f.Button2->isEnabled(), start) << "Button2";
        EXPECT_EQ(f.Button5->isEnabled(), save) << "Button5";
        EXPECT_EQ(f.Button6->isEnabled(), open) << "Button6";
        // The handlers called below may change the run state, and this check often runs in the
        // middle of a walk or another command, so the value is put back afterwards.
        const int runState = Unit1::RunState;
        // With no file name set the dialogs count the question and answer as cancelled, so nothing
        // is really saved or opened. The names are restored below because the save or open under
        // way may have been given one.
        const auto saveAs = std::exchange(dialogs.saveAs, std::nullopt);
        const auto openFile = std::exchange(dialogs.open, std::nullopt);
        int asked = dialogs.fileAsks;
        f.Button5Click(f.Button5);
        EXPECT_EQ(dialogs.fileAsks - asked, save ? 1 : 0) << "Button5Click";
        asked = dialogs.fileAsks;
        f.Button6Click(f.Button6);
        EXPECT_EQ(dialogs.fileAsks - asked, open ? 1 : 0) << "Button6Click";
        dialogs.saveAs = saveAs;
        dialogs.open = openFile;
        Unit1::RunState = runState;
    };
    using Check = std::function<void()>;
    // Runs check once, at the first pump where when holds, inside action.
    const auto during = [](const std::function<bool()>& when, const Check& check,
                           const std::function<void()>& action) {
        // Lives only for this action, so a condition that comes true later cannot set off a check
        // of an earlier case.
        const Probe probe(when, check);
        action();
        EXPECT_TRUE(probe.Done) << "the state was never reached";
    };

    struct Case {
        const char* what;
        // Gets the check as an argument so that a case can run it in mid-action, at the moment the
        // state exists, and can then clean up.
        std::function<void(const Check&)> reach; // brings the window there and checks
        bool start, save, open;
    };
    // The order matters: the cases share one window and several start from what the one before
    // left. "A walk that ran to its end" needs "running", "paused" needs the pause asked for just
    // before, "opened, its folder gone" needs the open, and "after the deletion" needs the folder
    // set by the deletion.
    const Case cases[] = {
        {"fresh start: no folder, no rows", [](const Check& check) { check(); }, false, true, true},
        {"no folder, rows",
         [&](const Check& check) {
             f.Edit1->setText(QStringLiteral("/nirgends"));
             setRows(3);
             check();
         },
         false, true, true},
        {"a folder, no rows",
         [&](const Check& check) {
             f.Edit1->setText(root);
             setRows(0);
             check();
         },
         true, true, true},
        {"running",
         [&](const Check& check) {
             during([&] { return f.zqSearchFiles1->State() == zq::ssRunning; }, check,
                    [&] { StartIn(tree); });
         },
         false, false, false},
        {"a walk that ran to its end", [](const Check& check) { check(); }, true, true, true},
        {"pause asked for while a big file is read",
         [&](const Check& check) {
             f.Edit2->setText(QStringLiteral("Nadel"));
             // While the big file is being read the walk cannot have reached its pause, so the
             // buttons are seen with the request still pending.
             during([&] { return panel(1) == QStringLiteral("Lese:   big.txt"); },
                    [&] {
                        f.Button3->click();
                        check();
                    },
                    [&] { StartIn(tree); });
         },
         false, false, false},
        {"paused", [](const Check& check) { check(); }, true, false, false},
        {"a sort while paused",
         [&](const Check& check) {
             // Enough rows to make the sort pump events while it works, so that the probe gets to
             // see it running.
             for (int i = 0; i < 20000; ++i)
                 f.ListModel->Add("/s/" + std::to_string(i), "1", "x", 0);
             during([] { return Unit1::SortRunning; }, check,
                    [&] { f.ListView1ColumnClick(f.ListView1, 1); });
             // Ends the paused walk and drops the text, so that the next case begins from an idle
             // window.
             f.Button4->click();
             f.Edit2->clear();
         },
         true, false, false},
        {"a sort",
         [&](const Check& check) {
             setRows(20000);
             during([] { return Unit1::SortRunning; }, check,
                    [&] { f.ListView1ColumnClick(f.ListView1, 1); });
         },
         false, false, false},
        {"a save",
         [&](const Check& check) {
             setRows(50);
             dialogs.saveAs = root + "/neu.search";
             during([&] { return panelHas(0, "wird gespeichert"); }, check,
                    [&] { f.Button5->click(); });
             EXPECT_EQ(panel(1), QStringLiteral("Gespeichert"));
         },
         false, false, false},
        {"an open",
         [&](const Check& check) {
             dialogs.open = root + "/alt.search";
             // The probe waits for the text shown while the file is being loaded, so the check
             // falls inside the open command.
             during([&] { return panelHas(0, "wird geöffnet"); }, check,
                    [&] { f.Button6->click(); });
             EXPECT_EQ(panel(1), QStringLiteral("Geöffnet"));
         },
         false, false, false},
        {"opened, its folder gone",
         [&](const Check& check) {
             EXPECT_EQ(f.Edit1->text(), QStringLiteral("/nirgends/mehr"));
             check();
         },
         false, true, true},
        {"a deletion",
         [&](const Check& check) {
             f.Edit1->setText(root);
             f.ListModel->Clear();
             f.ListModel->Add(tree.Path("weg"), "0", "x", 2);
             f.ListModel->Flush();
             // The command works on selected rows, so the row has to be selected first; selecting
             // the index by Rows covers all of its columns.
             f.ListView1->selectionModel()->select(f.ListModel->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
             during([] { return Unit1::RowCommandRunning; }, check,
                    [&] { f.MenuItem4Click(f.ListView1); });
             // Shows that the command really ran to its end and that the probe did not just see a
             // command that was then refused.
             EXPECT_FALSE(std::filesystem::exists(tree.Path("weg")));
         },
         false, false, false},
        {"after the deletion", [](const Check& check) { check(); }, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Catches a case whose state was never reached: without it the button checks would be
        // skipped and the case would pass.
        bool checked = false;
        c.reach([&] {
            checked = true;
            expectButtons(c.start, c.save, c.open);
        });
        EXPECT_TRUE(checked);
    }
}

// Between the request for a pause and the walk's stop the window must go on showing a running
// search. The search time must run up to the real pause, and the file whose reading was cut short
// must be read again.
TEST_F(RunControlTest, APauseShowsOnlyOnceTheWalkHasPaused) {
    // One thread: the window reads the big file itself, and says so.
    unit1search::SetSearchThreads(1);
    TempTree tree;
    MakeFlatTree(tree);
    // Read in some 256 chunks, with a pump between two of them.
    WriteSparseNeedle(tree.Path("big.txt"), 64 << 20);
    form->Edit2->setText(QStringLiteral("Nadel"));

    std::int64_t asked = 0;
    // Counts the pumps that fell between the request and the pause; shownRunning counts those
    // among them at which the window still looked as it should.
    int pendingChecks = 0;
    int shownRunning = 0;
    bool shownPaused = false;
    Probe pause([&] { return panel(1) == QStringLiteral("Lese:   big.txt"); },
                [&] {
                    // Asks for the pause with Ctrl+B, the keyboard's way to the pause button's
                    // command.
                    QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
                    asked = clock.Now;
                });
    // Every pump from the request until the walk's OnPause says "Angehalten".
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Only the pending stretch is of interest: before the request, and after the walk has
        // really stopped, nothing is counted.
        if (!pause.Done || form->zqSearchFiles1->State() != zq::ssPauseRequested)
            return;
        // Latched, so that once "Angehalten" has been seen no later pump is held to the look of a
        // running search, even if the walk's state has not changed yet.
        shownPaused = shownPaused || panel(0) == QStringLiteral("Angehalten");
        if (shownPaused)
            return;
        ++pendingChecks;
        // The request is taken; the search time runs on, and so it says.
        if (Unit1::RunState == 1 && !form->Button3->isEnabled() && form->Timer1->Enabled() &&
            title() == QStringLiteral("Die Suche läuft..."))
            ++shownRunning;
    });
    watch.start();
    // Together with the reading after StartIn this gives the length of the first leg by the same
    // clock the window uses, so the time shown can be compared with it.
    const std::int64_t started = clock.Now;
    StartIn(tree);
    watch.stop();
    const std::int64_t paused = clock.Now;

    ASSERT_TRUE(pause.Done);
    // Equal counts mean no pump saw a wrong state. They are also equal, at zero, if no pump fell
    // into the gap.
    EXPECT_EQ(shownRunning, pendingChecks);
    EXPECT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
    EXPECT_EQ(panel(0), QStringLiteral("Angehalten"));
    ExpectSituation(Situation::Paused);
    // The reading stopped at the next chunk rather than at the file's end.
    EXPECT_LT(paused - asked, 500) << "clock time spent reading after the request";
    // The file whose reading was broken off stays the current one, so continuing begins with it
    // instead of passing it over.
    EXPECT_EQ(form->zqSearchFiles1->CurrentFileName(), "big.txt");

    // The time counted runs to the real pause: after a long pause the first
    // tick leaves it out.
    clock.Now += 1'000'000;
    std::int64_t shown = -1;
    Probe tick([] { return Unit1::RunState == 0; },
               [&] {
                   form->Timer1Timer(form->Timer1);
                   shown = form->TimeDisplay1->Time();
               });
    form->Button2->click();
    ASSERT_TRUE(tick.Done);
    // The time shown must lie within a second of the first leg. The leap of 1,000 seconds would
    // overshoot that by far, and a count that stopped at the request would fall short if the
    // reading after it had taken long.
    EXPECT_GE(shown, paused - started - 1'000);
    EXPECT_LT(shown, paused - started + 1'000);
    ExpectFinished();
    // Read again from its start, and found.
    EXPECT_EQ(Rows(tree), Names{"big.txt"});
}

// Measures by bytes read that a pause stops the worker threads as well as the window's own
// reading, and that the results are still complete after continuing.
TEST_F(RunControlTest, APauseStopsEveryReadingAtOnceAndContinuingReadsAgain) {
    TempTree tree;
    // Ten of the thirty small files hold the text: s0, s3 and so on up to s27.
    for (int i = 0; i < 30; ++i)
        tree.Write('s' + std::to_string(i) + ".txt", i % 3 == 0 ? "Nadel" : "Heu");
    // Read in some 8,000 chunks, by whichever thread comes to it.
    constexpr off_t big = off_t{2} << 30;
    WriteSparseNeedle(tree.Path("big.bin"), big);
    Names expected = {"big.bin"};
    for (int i = 0; i < 30; i += 3)
        expected.insert('s' + std::to_string(i) + ".txt");
    form->Edit2->setText(QStringLiteral("Nadel"));

    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        unit1search::SetSearchThreads(threads);
        // BytesRead is a running total, so only differences count. The small files hold 110 bytes
        // together, so more than 64 MiB can only come from the big one.
        const std::int64_t before = BytesRead();
        std::int64_t asked = 0;
        // Once the big file is being read, wherever that happens.
        Probe pause([&] { return BytesRead() - before > (64 << 20); },
                    [&] {
                        QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
                        asked = BytesRead();
                    });
        StartIn(tree);
        ASSERT_TRUE(pause.Done);
        ASSERT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
        const std::int64_t atPause = BytesRead();
        // A quarter of the file, 512 MiB, leaves room for chunks under way when the request came,
        // but not for reading on to the end.
        EXPECT_LT(atPause - asked, big / 4) << "read on after the request";
        // Nothing reads while the search is paused.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Lets queued events run before the second look, in case one of them would set a reading
        // off.
        app::ProcessMessagesNow();
        // One MiB of slack for whatever else the process may read; a search still at work would
        // pass it quickly.
        EXPECT_LT(BytesRead() - atPause, 1 << 20);

        form->Button2->click();
        ExpectFinished();
        EXPECT_EQ(Rows(tree), expected);
    }
}

// With several threads the big file may be read outside the window's thread. The status bar has to
// name it all the same, as it does when the window reads it itself.
TEST_F(RunControlTest, AHugeFileShowsAsReadWhicheverThreadReadsIt) {
    TempTree tree;
    for (int i = 0; i < 30; ++i)
        tree.Write('s' + std::to_string(i) + ".txt", "Heu");
    WriteSparseNeedle(tree.Path("huge.bin"), off_t{2} << 30);
    form->Edit2->setText(QStringLiteral("Nadel"));

    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        unit1search::SetSearchThreads(threads);
        const std::int64_t before = BytesRead();
        // What panel 1 says at the pumps while the walk is at the huge file
        // and its reading is under way; the first may come before the
        // handler has shown anything of it.
        std::vector<QString> shown;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Samples count only when the walk itself has arrived at the huge file and more than
            // small files can account for has been read.
            if (!Walking() || form->zqSearchFiles1->CurrentFileName() != "huge.bin" ||
                BytesRead() - before < (64 << 20))
                return;
            shown.push_back(panel(1));
            // The sixth sample aborts the search, which spares reading the rest of the 2 GiB. The
            // walk no longer runs after that, so no seventh sample is taken.
            if (shown.size() == 6)
                form->Button4->click();
        });
        watch.start();
        StartIn(tree);
        watch.stop();
        ASSERT_EQ(shown.size(), 6u);
        // One of the six may differ, which allows for the first sample coming before the panel was
        // set.
        EXPECT_GE(std::count(shown.begin(), shown.end(), QStringLiteral("Lese:   huge.bin")), 5)
            << shown.front().toStdString();
        EXPECT_EQ(shown.back(), QStringLiteral("Lese:   huge.bin"));
        ExpectFinished();
    }
}

// Worker threads may have judged files beyond the pause with the old text. Those results must not
// be used: from the first file handled after the pause on, only the new text counts.
TEST_F(RunControlTest, TextChangedDuringAPauseRulesEveryFileAfterIt) {
    TempTree tree;
    // Odd numbers hold "alt" and even ones "neu", 150 files of each, so each file matches exactly
    // one of the two texts.
    for (int i = 0; i < 300; ++i)
        tree.Write('f' + std::to_string(i) + ".txt", i % 2 ? "alt" : "neu");
    // Read after the last file was written, because adding files could change the order.
    const std::vector<std::string> order = ListingOrder(tree.Root());
    ASSERT_EQ(order.size(), 300u);
    // Works out a file's content from its name: "f17.txt" gives 17, which is odd, so it holds
    // "alt".
    auto contains = [&](const std::string& name, const char* text) {
        const int i = std::stoi(name.substr(1));
        return std::string(i % 2 ? "alt" : "neu") == text;
    };

    for (const int threads : {1, 2, 5}) {
        // The first text matches 150 files, so even row 149 is reached before the walk ends and
        // the pause always comes about.
        for (const int pauseAt : {1, 40, 149}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, pause at row " << pauseAt);
            unit1search::SetSearchThreads(threads);
            form->Edit2->setText(QStringLiteral("alt"));
            Probe pause([&] { return Walking() && form->ListModel->Count() >= pauseAt; },
                        [&] { form->Button3->click(); });
            StartIn(tree);
            ASSERT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
            // The next file the walk handles, whatever was decided ahead.
            const auto next =
                std::find(order.begin(), order.end(), form->zqSearchFiles1->CurrentFileName());
            // Without a position in the listing there is no dividing line between the old and the
            // new text, so the test cannot go on.
            ASSERT_NE(next, order.end()) << form->zqSearchFiles1->CurrentFileName();
            form->Edit2->setText(QStringLiteral("neu"));
            form->Button2->click();
            ExpectFinished();

            std::vector<std::string> expected;
            for (auto it = order.begin(); it != order.end(); ++it) {
                // Files before the dividing line are judged by the old text, the file at it and
                // those after it by the new one. If the walk paused with f8.txt next, f8.txt is
                // expected and an f9.txt listed after it is not.
                if (contains(*it, it < next ? "alt" : "neu"))
                    expected.push_back(tree.Root() + "/" + *it);
            }
            std::vector<std::string> rows;
            for (int i = 0; i < form->ListModel->Count(); ++i)
                rows.emplace_back(form->ListModel->Caption(i));
            // Lists and not sets are compared, so a row in the wrong place fails as well.
            EXPECT_EQ(rows, expected);
        }
    }
}

// Patterns and whole words list exactly the files whose lines match, with
// any number of threads, and a switch changed during a pause rules every file
// after it.
TEST_F(RunControlTest, PatternsAndWholeWordsListTheRightRows) {
    TempTree tree;
    tree.Write("a.txt", "Bestellung 4711 vom Montag\n");
    tree.Write("b.txt", "Bestellungen4711\n");
    tree.Write("c.txt", "bestellung\n4711\n");
    // The byte order mark of little-endian UTF-16. Each ASCII letter then follows as itself plus a
    // zero byte, so "B" becomes 42 00.
    std::string utf16 = "\xFF\xFE";
    for (const char ch : std::string("BESTELLUNG 0815\n"))
        utf16.append({ch, '\0'});
    tree.Write("d.txt", utf16);
    tree.Write("e.txt", "keine\n");
    struct Case {
        const char* text;
        bool caseSensitive, regex, word;
        Names rows;
    };
    // "Bestellungen4711" in b.txt fails as a whole word at both ends: the word goes on after
    // "Bestellung", and the number has a letter right before it. "^\\d+$" fits only c.txt, where
    // 4711 has a line to itself, which shows that the anchors work by line.
    const Case cases[] = {
        {"Bestellung", false, false, false, {"a.txt", "b.txt", "c.txt", "d.txt"}},
        {"Bestellung", false, false, true, {"a.txt", "c.txt", "d.txt"}},
        {"Bestellung", true, false, true, {"a.txt"}},
        {"bestellung \\d{4}", false, true, false, {"a.txt", "d.txt"}},
        {"bestellung\\s*4711", false, true, false, {"a.txt"}}, // not across c.txt's line end
        {"^\\d+$", false, true, false, {"c.txt"}},
        {"\\d{4}", false, true, true, {"a.txt", "c.txt", "d.txt"}},
    };
    for (const int threads : {1, 3}) {
        unit1search::SetSearchThreads(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.text << " threads " << threads);
            form->Edit2->setText(QString::fromUtf8(c.text));
            form->CheckBox2->setChecked(c.caseSensitive);
            form->CheckBox4->setChecked(c.regex);
            form->CheckBox5->setChecked(c.word);
            StartIn(tree);
            // The date mode is never touched in this test, so the full check of the idle state
            // applies as it stands.
            ExpectFinished();
            EXPECT_EQ(Rows(tree), c.rows);
        }
    }
}

// An invalid pattern has to be refused before anything happens: no walk starts and a paused one
// stays paused, with its place kept for when the pattern has been put right.
TEST_F(RunControlTest, AnInvalidPatternStartsNothingAndShowsWhere) {
    TempTree tree;
    tree.Write("a.txt", "(abc\n");
    form->Edit2->setText(QStringLiteral("ab(c"));
    form->CheckBox4->setChecked(true);
    StartIn(tree);
    EXPECT_EQ(
        panel(0),
        QStringLiteral("Ungültiger regulärer Ausdruck bei Zeichen 5: schließende Klammer fehlt"));
    // The message counts characters from 1 and the cursor from 0. In "ab(c" the missing bracket is
    // noticed after the fourth character, hence 5 in the text and 4 here.
    EXPECT_EQ(form->Edit2->cursorPosition(), 4);
    EXPECT_FALSE(Walking());
    EXPECT_EQ(form->ListModel->Count(), 0);
    ExpectSituation(Situation::Idle);

    // The same text taken literally is found.
    form->CheckBox4->setChecked(false);
    form->Edit2->setText(QStringLiteral("(abc"));
    StartIn(tree);
    ExpectFinished();
    EXPECT_EQ(Rows(tree), Names{"a.txt"});

    // Made invalid during a pause, it does not continue either.
    for (int i = 0; i < 200; ++i)
        tree.Write('f' + std::to_string(i) + ".txt", "x");
    // The walk has to be started with a valid pattern, or there would be no pause in which to
    // spoil it.
    form->CheckBox4->setChecked(true);
    form->Edit2->setText(QStringLiteral("x"));
    Probe pause([&] { return Walking() && form->ListModel->Count() >= 1; },
                [&] { form->Button3->click(); });
    StartIn(tree);
    ASSERT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
    // Three characters with an unclosed class, so the error is again reported one past the end, at
    // character 4.
    form->Edit2->setText(QStringLiteral("x[y"));
    form->Button2->click();
    // The refused continue costs nothing: the walk still waits where it was and goes on below once
    // the pattern is valid.
    EXPECT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
    EXPECT_TRUE(panel(0).startsWith(QStringLiteral("Ungültiger regulärer Ausdruck bei Zeichen 4:")))
        << panel(0).toStdString();
    form->Edit2->setText(QStringLiteral("x"));
    form->Button2->click();
    ExpectFinished();
    // The 200 files holding "x" are listed; a.txt holds "(abc" and does not match.
    EXPECT_EQ(form->ListModel->Count(), 200);
}

TEST_F(RunControlTest, APatternThatBacktracksWithoutEndIsCountedAtTheEnd) {
    TempTree tree;
    // The run of letters can be split between the inner and the outer repetition in exponentially
    // many ways, and the "b" at the end makes each of them fail, so an engine that tries them one
    // by one has to give up at some limit.
    tree.Write("a.txt", std::string(100'000, 'a').append("b\n"));
    tree.Write("b.txt", std::string(100'000, 'a').append("b\n"));
    // The same pattern fits here at the first try, which shows that giving up on one file does not
    // affect the others.
    tree.Write("c.txt", "aaa\n");
    form->Edit2->setText(QStringLiteral("(a+)+$"));
    form->CheckBox4->setChecked(true);
    StartIn(tree);
    // Only the idle state is checked, since panel 0 carries the number of unchecked files instead
    // of the plain closing text.
    ExpectSituation(Situation::Idle);
    EXPECT_EQ(panel(0), QStringLiteral("Die Suche beendet, 2 Dateien wegen eines zu aufwendigen "
                                       "Musters nicht geprüft"));
    EXPECT_EQ(Rows(tree), Names{"c.txt"});
}

// Takes the result with one thread as the standard and demands the same rows, order, sizes and
// dates with two and five, over a tree full of awkward entries.
TEST_F(RunControlTest, SameRowsInTheSameOrderWithAnyNumberOfThreads) {
    // The system's clock: pumps as often as a user's window pumps, so that the
    // deep chain does not take a pump per folder.
    platform::TClock::SetInstance(nullptr);
    TempTree tree;
    for (int d = 0; d < 6; ++d) {
        const std::string dir = 'd' + std::to_string(d);
        for (int i = 0; i < 40; ++i) {
            // Each fourth file is a .log and the content follows a cycle of three, so the mask and
            // the text cut across each other. f4 becomes f4.log with 388 letters "x" followed by
            // "nadel".
            const std::string rel = dir + "/f" + std::to_string(i) + (i % 4 ? ".txt" : ".log");
            tree.Write(rel,
                       std::string(static_cast<std::size_t>(i * 97), 'x') + (i % 3 == 0   ? "Nadel"
                                                                             : i % 3 == 1 ? "nadel"
                                                                                          : "Heu"));
            // Spreads the files over the first 28 days of March, so that the 14th splits them: f13
            // falls on the 14th, f27 on the 28th, and f28 starts again on the 1st.
            SetMTime(tree.Path(rel), Local(2023, 3, 1 + i % 28));
        }
        tree.Write(dir + "/sub/deep.txt", "Nadel");
    }
    WriteSparseNeedle(tree.Path("d2/huge.txt"), 24 << 20);
    // Opening a pipe nobody writes to would block the reading thread for good, so it must be
    // passed over.
    ASSERT_EQ(::mkfifo(tree.Path("d3/pipe.txt").c_str(), 0644), 0);
    // Followed, this link would lead the walk through the whole file system.
    std::filesystem::create_directory_symlink("/", tree.Path("d4/root"));
    std::filesystem::create_symlink("nowhere", tree.Path("d4/dangling.txt"));
    // The bytes FF and FE never occur in valid UTF-8, so the name has to survive being handled
    // without a lossless conversion to text.
    tree.Write("d5/\xff\xfe"
               "name.txt",
               "Nadel");
    // A link back to the parent folder, which would make the walk go round in circles if it were
    // followed.
    tree.Symlink("..", "d0/zurueck");
    // Declared after the tree it is built in, so it is taken down first, before the tree is
    // removed.
    const testsupport::DeepChain chain(tree.Root(), 5000, 1);

    struct Case {
        const char* what;
        QString text;
        bool caseSensitive = false;
        int mode = 0;
        QString memo1 = {};
    };
    const Case cases[] = {
        {"text with case", QStringLiteral("Nadel"), true},
        {"text without case, after a day", QStringLiteral("nadel"), false, 2},
        {"text and mask", QStringLiteral("Heu"), true, 0, QStringLiteral("*.log")},
        {"names only", QString(), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> first;
        for (const int threads : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            unit1search::SetSearchThreads(threads);
            form->Edit2->setText(c.text);
            form->CheckBox2->setChecked(c.caseSensitive);
            form->ComboBox1->setCurrentIndex(c.mode);
            form->ComboBox1Select(form->ComboBox1);
            form->DateTimePicker1->setDate(QDate(2023, 3, 14));
            form->Memo1->setPlainText(c.memo1);
            StartIn(tree);
            // Only the message is checked, because some cases leave a date mode set, and the idle
            // table expects the date pickers of mode 0.
            EXPECT_EQ(panel(0), QStringLiteral("Die Suche beendet"));
            const std::vector<std::string> rows = RowLines();
            // Two empty lists would compare equal, so a search that found nothing has to fail
            // here.
            EXPECT_FALSE(rows.empty());
            // The chain's files are today's: found, to the lowest level, by a
            // search for files after a day.
            const bool bottom = std::any_of(rows.begin(), rows.end(), [&](const std::string& r) {
                return r.starts_with(chain.Bottom + "/unten.txt |");
            });
            EXPECT_EQ(bottom, c.mode == 2);
            // The single-threaded run comes first in the list of counts, so the reference is set
            // before any other run is compared with it.
            if (threads == 1)
                first = rows;
            else
                EXPECT_EQ(rows, first);
        }
    }
}

// With three threads, files beyond the walk's position have already been judged when the abort or
// close arrives. None of those results may become rows, and no thread may go on reading.
TEST_F(RunControlTest, AbortAndCloseWhileFilesAreDecidedAhead) {
    TempTree tree;
    for (int i = 0; i < 200; ++i)
        tree.Write('f' + std::to_string(i) + ".txt", "Nadel");
    // Big enough to keep a thread reading for a while, so one that ignored the end of the walk
    // would show up in the byte count.
    WriteSparseNeedle(tree.Path("huge.bin"), off_t{1} << 30);
    unit1search::SetSearchThreads(3);
    form->Edit2->setText(QStringLiteral("Nadel"));

    for (const int at : {1, 50, 150}) {
        SCOPED_TRACE(testing::Message() << "abort at row " << at);
        int rowsAtAbort = -1;
        // The rows of the previous round may still be listed when the next one starts, so their
        // number counts only while a walk runs.
        Probe abort([&] { return Walking() && form->ListModel->Count() >= at; },
                    [&] {
                        rowsAtAbort = form->ListModel->Count();
                        form->Button4->click();
                    });
        StartIn(tree);
        ASSERT_TRUE(abort.Done);
        ExpectFinished();
        EXPECT_EQ(form->ListModel->Count(), rowsAtAbort) << "no row after the abort";
        // Nothing reads on once the walk is over.
        const std::int64_t after = BytesRead();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(BytesRead() - after, 1 << 20);
    }

    int rowsAtClose = -1;
    // The close comes last, as the window is not used for a further search after it.
    Probe close([&] { return Walking() && form->ListModel->Count() >= 20; },
                [&] {
                    rowsAtClose = form->ListModel->Count();
                    EXPECT_TRUE(form->close());
                });
    StartIn(tree);
    ASSERT_TRUE(close.Done);
    EXPECT_EQ(form->ListModel->Count(), rowsAtClose);
    EXPECT_EQ(form->zqSearchFiles1->State(), zq::ssIdle);
    const std::int64_t after = BytesRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(BytesRead() - after, 1 << 20);
}

} // namespace

namespace {

// The swap is made from within the walk's own callback for a file deep in the tree, so it falls at
// the same point of the walk in each round.
TEST_F(RunControlTest, AFolderSwappedForALinkAboveTheWalkIsNeverEntered) {
    // Deep below P, P is swapped for a link to a folder outside the start
    // folder: no row comes from there, with any number of threads, with and
    // without a text, and the walk goes on with the rest of the start folder.
    for (const bool withText : {false, true}) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, text " << withText);
            // Made anew for each round, because the swap changes the tree.
            const testsupport::SwapTree t;
            unit1search::SetSearchThreads(threads);
            form->Edit2->setText(withText ? QStringLiteral("x") : QString());
            const auto handler = form->zqSearchFiles1->OnValidateFile;
            form->zqSearchFiles1->OnValidateFile = [&](zq::TzqCustomSearchFiles* sender,
                                                       bool include, bool exclude, bool attributes,
                                                       bool& accept) {
                // The window's own handler runs first, so the deep file is judged as usual and the
                // folder changes only afterwards.
                handler(sender, include, exclude, attributes, accept);
                if (sender->CurrentFileName() == testsupport::SwapTree::DeepName)
                    t.Swap(true);
            };
            form->Edit1->setText(QString::fromStdString(t.Root()));
            form->Button2->click();
            // The wrapper refers to this round's tree and handler, so it has to be taken out
            // before they go out of scope.
            form->zqSearchFiles1->OnValidateFile = handler;
            ExpectFinished();
            Names rows;
            for (int i = 0; i < form->ListModel->Count(); ++i)
                rows.insert(std::string(form->ListModel->Caption(i)));
            for (const std::string& row : rows)
                EXPECT_EQ(row.find("outside"), std::string::npos) << row;
            // This file lies directly in the start folder: finding it once shows that the walk
            // carried on instead of giving up at the swapped folder.
            EXPECT_EQ(rows.count(t.Root() + "/z.txt"), 1u);
        }
    }
}

} // namespace

namespace {

TEST_F(RunControlTest, BlankMaskLinesMeanNothing) {
    // Typed as a user types them, Enter included: a blank or whitespace-only
    // line is no mask, in any of the lists.
    TempTree tree;
    MakeFlatTree(tree);
    struct Case {
        const char* what;
        QPlainTextEdit* memo;
        const char* typed;
        const char* ext; ///< the rows' kind, "" for all
    };
    // The tree has only t*.txt and l*.log files. A blank include line taken as a mask would let
    // nothing through, and a blank exclude line must not throw out more than the masks beside it.
    const Case cases[] = {
        {"exclude *.log then two line ends", form->Memo2, "*.log\n\n", "txt"},
        {"include a blank line", form->Memo1, "\n", ""},
        {"include blanks, then *.txt", form->Memo1, "   \n*.txt", "txt"},
        {"folder include of blanks", form->Memo3, " \n", ""},
        {"folder exclude of a blank line", form->Memo4, "\n\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears all four lists, since the previous case may have typed into a different one.
        for (QPlainTextEdit* memo : {form->Memo1, form->Memo2, form->Memo3, form->Memo4})
            memo->clear();
        c.memo->setFocus();
        // Goes through real key presses, so the lists hold what the edit field makes of them; a
        // line end in the table becomes the Return key.
        for (const char ch : std::string(c.typed)) {
            if (ch == '\n')
                QTest::keyClick(c.memo, Qt::Key_Return);
            else
                QTest::keyClicks(c.memo, QString(QLatin1Char(ch)));
        }
        StartIn(tree);
        ExpectFinished();
        Names expected = AllFlat("txt");
        if (std::string(c.ext).empty()) {
            const Names logs = AllFlat("log");
            expected.insert(logs.begin(), logs.end());
        }
        EXPECT_EQ(Rows(tree), expected);
    }
}

// Looks at the panels from inside the walk, at the first file after a start and at the first after
// a continue, when text left over from before would still be visible.
TEST_F(RunControlTest, PanelsShowTheFolderInHandAtStartAndContinue) {
    // While the files of the start folder are searched, panel 0 shows that
    // folder and panel 2 the rows so far, not what the last search left.
    TempTree tree;
    MakeFlatTree(tree);
    // A finished search leaves "Die Suche beendet" and "20 Dateien" behind, the very texts that
    // must be gone when the next one reaches its first file.
    StartIn(tree);
    ExpectFinished();
    const QString root = QString::fromStdString(tree.Root());
    std::vector<std::pair<QString, QString>> seen;
    const auto handler = form->zqSearchFiles1->OnValidateFile;
    form->zqSearchFiles1->OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool include,
                                               bool exclude, bool attributes, bool& accept) {
        // Recorded before the real handler runs, so the pair shows the panels as they stand when
        // the file is reached, before its own row is counted.
        seen.emplace_back(panel(0), panel(2));
        handler(sender, include, exclude, attributes, accept);
    };
    Probe pause(
        [&] {
            return form->zqSearchFiles1->State() == zq::ssRunning && form->ListModel->Count() >= 3;
        },
        [&] { form->Button3->click(); });
    form->Button2->click();
    ASSERT_TRUE(pause.Done);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(root, QStringLiteral("0")));
    EXPECT_EQ(panel(0), QStringLiteral("Angehalten"));

    // Emptied so that the first entry after the continue is again the front one.
    seen.clear();
    const int before = form->ListModel->Count();
    ASSERT_TRUE(form->Button2->isEnabled());
    form->Button2->click();
    // The wrapper writes into a local list, so the original handler is put back before the test
    // ends.
    form->zqSearchFiles1->OnValidateFile = handler;
    ASSERT_FALSE(seen.empty());
    // After continuing, the folder has replaced "Angehalten" and the count goes on from the rows
    // already listed instead of starting at 0.
    EXPECT_EQ(seen.front(), std::make_pair(root, QString::number(before)));
    ExpectFinished();
}

// A walk may be over before the first tick of the timer. Its end must then bring the display up to
// date, or the time of the last search would remain.
TEST_F(RunControlTest, SearchTimeShowsTheWholeWalkWhenItEndsBeforeATick) {
    TempTree tree;
    MakeFlatTree(tree);
    form->TimeDisplay1->SetTime(5060); // what the last search showed
    // The clock stands still except for what the handler adds, so the expected time is exact and
    // no range is needed.
    clock.Step = 0;
    const auto handler = form->zqSearchFiles1->OnValidateFile;
    bool first = true;
    form->zqSearchFiles1->OnValidateFile = [&](zq::TzqCustomSearchFiles* sender, bool include,
                                               bool exclude, bool attributes, bool& accept) {
        // True only for the first file, so the 1,234 milliseconds are added once, in the middle of
        // the walk.
        if (std::exchange(first, false))
            clock.Now += 1234;
        handler(sender, include, exclude, attributes, accept);
    };
    StartIn(tree);
    form->zqSearchFiles1->OnValidateFile = handler;
    ExpectFinished();
    EXPECT_EQ(form->TimeDisplay1->Time(), 1234);
}

// The tooltip is put together from the panel's text, if that does not fit, and the note, if there
// is one. The steps go through the combinations of the two.
TEST(StatusBarTip, ACutTextAndTheNoteShowInTheTooltip) {
    TStatusBar bar(3);
    bar.resize(400, 20);
    bar.SetPanelWidth(0, 100);
    bar.SetPanelText(0, QStringLiteral("kurz"));
    EXPECT_EQ(bar.PanelToolTip(0), QString());
    // Two hundred letters cannot fit into a panel 100 pixels wide, so the text is cut and the
    // tooltip has to give it in full.
    const QString cut = QString(200, QLatin1Char('x'));
    bar.SetPanelText(0, cut);
    EXPECT_EQ(bar.PanelToolTip(0), cut);
    bar.SetPanelNote(0, QStringLiteral("Datei kann nicht gelesen werden: /a: E/A-Fehler"));
    EXPECT_EQ(bar.PanelToolTip(0), cut + "\nDatei kann nicht gelesen werden: /a: E/A-Fehler");
    // The short text fits again and drops out of the tooltip, while the note stays: changing the
    // text does not clear it.
    bar.SetPanelText(0, QStringLiteral("kurz"));
    EXPECT_EQ(bar.PanelToolTip(0),
              QStringLiteral("Datei kann nicht gelesen werden: /a: E/A-Fehler"));
    // An empty note takes it away, and with a text that fits there is nothing left to show.
    bar.SetPanelNote(0, QString());
    EXPECT_EQ(bar.PanelToolTip(0), QString());
}

} // namespace
