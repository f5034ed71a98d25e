// SPDX-License-Identifier: GPL-3.0-or-later
// The delete command on the real window: confirmation, files and folder
// trees, the rows that go with them, and stopping.
#include "app/Pump.h"
#include "app/Unit1.h"
#include "platform/Clock.h"
#include "results/ResultModel.h"
#include "tests/TestSupport.h"
#include "tests/window/WindowSupport.h"
#include "widgets/StatusBar.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Dialogs that say yes to the delete question unless told otherwise.
struct ConfirmingDialogs : testsupport::FakeDialogs {
    // The flag belongs to the base class, so it is set in the constructor body; a test that wants
    // a refusal sets it back to false before pressing the key.
    ConfirmingDialogs() { answer = true; }
};

// Uses lstat, so a symbolic link counts by itself, even when its target is gone. Any failure of
// the call reads as "does not exist".
bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Each test gets a fresh window and a fresh tree. Members are destroyed in reverse order, so the
// window goes before the dialogs it was shown with and before the folder tree.
class DeleteCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::ShowWindow(form, dialogs)); }
    void TearDown() override { testsupport::CloseWindow(form); }
    // Rows are only texts to the list: a path need not exist on disk, which lets tests add missing
    // entries or oddly written paths. The flush comes before any row is selected or counted.
    void AddRows(const std::vector<std::string>& paths) {
        for (const std::string& p : paths)
            form->ListModel->Add(p, "0", "x", 0);
        form->ListModel->Flush();
    }
    // Gathers all rows into one selection spanning columns 0 to 2 and applies it in a single step,
    // replacing whatever was selected before. Row numbers refer to the list as it stands now, not
    // as it was before a deletion.
    void Select(const std::vector<int>& rows) {
        QItemSelection selection;
        for (int r : rows)
            selection.select(form->ListModel->index(r, 0), form->ListModel->index(r, 2));
        form->ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Returns the captions in list order, so comparing with a vector checks the order of the rows
    // as well as their presence.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < form->ListModel->Count(); ++i)
            rows.emplace_back(form->ListModel->Caption(i));
        return rows;
    }

    testsupport::TempTree tree;
    ConfirmingDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

TEST_F(DeleteCommandTest, AnsweringNoDeletesNothing) {
    tree.Write("a.txt", "a");
    AddRows({tree.Path("a.txt")});
    Select({0});
    dialogs.answer = false;
    QTest::keyClick(form->ListView1, Qt::Key_Delete);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(dialogs.caption, QStringLiteral("Dateien/Ordner löschen"));
    EXPECT_EQ(dialogs.text,
              QString::fromStdString(tree.Path("a.txt")) + "\n\n1 Datei(en) werden gelöscht.\n");
    EXPECT_TRUE(Exists(tree.Path("a.txt")));
    EXPECT_EQ(form->ListModel->Count(), 1);
    // A refused question leaves the run state at 0, unlike a stopped deletion, which ends in state
    // 2.
    EXPECT_EQ(Unit1::RunState, 0);
    EXPECT_TRUE(form->ListView1->isEnabled());
}

TEST_F(DeleteCommandTest, FilesAndFolderTreesGoWithTheirRows) {
    tree.Write("dir/x.txt", "x");
    tree.Write("dir/sub/y.txt", "y");
    tree.Write("dir2/z.txt", "z");
    tree.Write("single.txt", "s");
    tree.Write("outside/keep.txt", "k");
    // The link lies inside the folder to be deleted and points out of it. Deleting must remove the
    // link itself; following it would take outside/keep.txt along.
    tree.Symlink(tree.Path("outside"), "dir/link");
    AddRows({tree.Path("dir"), tree.Path("dir/x.txt"), tree.Path("dir/sub/y.txt"),
             tree.Path("dir2/z.txt"), tree.Path("single.txt"), tree.Path("missing.txt"),
             tree.Path("DIR/x.txt")});
    // Selects dir, single.txt and missing.txt. The rows at 1 and 2 are not selected, yet they must
    // vanish because they lie below dir: of seven rows, four go and three stay.
    Select({0, 4, 5});
    QTest::keyClick(form->ListView1, Qt::Key_Delete);

    EXPECT_FALSE(Exists(tree.Path("dir")));
    EXPECT_FALSE(Exists(tree.Path("single.txt")));
    EXPECT_TRUE(Exists(tree.Path("outside/keep.txt")));
    EXPECT_TRUE(Exists(tree.Path("dir2/z.txt")));
    // The folder's rows and what lay in it go; a sibling with the same
    // beginning, a missing entry and a row differing in case stay.
    EXPECT_EQ(Rows(), (std::vector<std::string>{tree.Path("dir2/z.txt"), tree.Path("missing.txt"),
                                                tree.Path("DIR/x.txt")}));
    EXPECT_TRUE(form->ListView1->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled()) << "the idle state returns";
}

TEST_F(DeleteCommandTest, ARowThatIsNoPlainPathIsRefusedAndTheOthersGo) {
    // The row of a hand-made saved search names the folder above its own.
    tree.Write("dd/never-listed.txt", "n");
    // Seen from dd/sub, the parent step leads back to dd, so deleting that row would also take
    // never-listed.txt, which no row shows.
    tree.Write("dd/sub/x.txt", "x");
    tree.Write("single.txt", "s");
    const std::string up = tree.Path("dd/sub/..");
    AddRows({up, tree.Path("single.txt"), tree.Path("dd//sub")});
    // The refused row comes first, so this also shows that a refusal does not end the command for
    // the rows after it. The row with the doubled slash stays unselected until the second round.
    Select({0, 1});
    QTest::keyClick(form->ListView1, Qt::Key_Delete);

    EXPECT_EQ(dialogs.text, QString::fromStdString(tree.Path("single.txt")) +
                                "\n\n1 Datei(en) werden gelöscht.\n"
                                "1 ausgewählte(n) Datei(en)/Ordner werden nicht gelöscht "
                                "(Pfad nicht zulässig).\n")
        << "what will be deleted is listed, and what will not is counted";
    EXPECT_FALSE(Exists(tree.Path("single.txt")));
    EXPECT_TRUE(Exists(tree.Path("dd/never-listed.txt")));
    EXPECT_TRUE(Exists(tree.Path("dd/sub/x.txt")));
    EXPECT_EQ(Rows(), (std::vector<std::string>{up, tree.Path("dd//sub")}));
    EXPECT_EQ(form->StatusBar1->PanelText(0),
              QStringLiteral("Pfad nicht zulässig: ") + QString::fromStdString(up));

    // Refused rows alone: nothing to ask about, nothing touched.
    Select({0, 1});
    QTest::keyClick(form->ListView1, Qt::Key_Delete);
    // The counter runs on over the whole test, so 1 is still the question of the first round.
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_TRUE(Exists(tree.Path("dd/sub/x.txt")));
    EXPECT_EQ(Rows().size(), 2u);
    // Only the first refused path is spelled out and the rest are counted: two refused rows give
    // one name and "1 weitere".
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("Pfad nicht zulässig: ") +
                                                  QString::fromStdString(up) + " (und 1 weitere)");
    EXPECT_TRUE(form->ListView1->isEnabled());
}

TEST_F(DeleteCommandTest, AStopEndsTheWholeCommand) {
    for (int i = 0; i < 50; ++i)
        tree.Write("big/f" + std::to_string(i), "x");
    tree.Write("later.txt", "l");
    AddRows({tree.Path("later.txt"), tree.Path("big")});
    Select({0, 1});

    testsupport::RunningClock clock;
    platform::TClock::SetInstance(&clock);
    bool pressed = false;
    // The key click below runs the deletion before it returns, so Esc can only come from inside
    // it. A timer with interval 0 fires whenever events are processed, which gives the test a
    // foothold in the middle of the command.
    QTimer esc;
    esc.setInterval(0);
    QObject::connect(&esc, &QTimer::timeout, form.get(), [&] {
        // Esc is sent once, and not before the command is marked as running; an earlier press
        // would not test stopping a deletion.
        if (pressed || !Unit1::RowCommandRunning)
            return;
        pressed = true;
        EXPECT_TRUE(form->Button4->isEnabled()) << "Esc can stop a deletion";
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });
    esc.start();
    QTest::keyClick(form->ListView1, Qt::Key_Delete);
    esc.stop();

    ASSERT_TRUE(pressed);
    int left = 0;
    for (int i = 0; i < 50; ++i)
        left += Exists(tree.Path("big/f" + std::to_string(i)));
    // Up to five of the 50 files may be gone by the time the stop takes effect, so the exact
    // moment is left open.
    EXPECT_GE(left, 45) << "what the stop had not reached stays";
    EXPECT_TRUE(Exists(tree.Path("later.txt"))) << "the stop holds for further files too";
    // The folder still exists in part, so its row must stay, although some files below it may be
    // gone.
    EXPECT_EQ(Rows(), (std::vector<std::string>{tree.Path("later.txt"), tree.Path("big")}));
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("Löschen abgebrochen"));
    EXPECT_EQ(Unit1::RunState, 2);
    EXPECT_FALSE(form->Button4->isEnabled());
}

TEST_F(DeleteCommandTest, OtherRowCommandsWaitWhileItRuns) {
    tree.Write("a.txt", "a");
    // The rows are deliberately out of alphabetical order: had the click on the column sorted
    // them, a.txt would come first. b.txt is only a row and has no file.
    AddRows({tree.Path("b.txt"), tree.Path("a.txt")});
    Select({1});
    dialogs.answer = false;
    // Runs while the question is open, when the first command is already under way but has not yet
    // been answered.
    dialogs.whileAsking = [this] {
        // Sorting or a second deletion from inside the confirmation is refused.
        form->ListView1ColumnClick(form->ListView1, 0);
        form->MenuItem4Click(form.get());
    };
    QTest::keyClick(form->ListView1, Qt::Key_Delete);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{tree.Path("b.txt"), tree.Path("a.txt")}));
    EXPECT_FALSE(Unit1::RowCommandRunning);
}

TEST_F(DeleteCommandTest, ADeletionDuringAPauseLeavesTheSearchToBeContinued) {
    std::set<std::string> files;
    for (int i = 0; i < 20; ++i) {
        tree.Write('f' + std::to_string(i) + ".txt", "x");
        files.insert(tree.Path('f' + std::to_string(i) + ".txt"));
    }
    testsupport::RunningClock clock;
    platform::TClock::SetInstance(&clock);
    bool paused = false;
    QTimer pause;
    pause.setInterval(0);
    QObject::connect(&pause, &QTimer::timeout, form.get(), [&] {
        // Waits for three rows, so that the row deleted later has a neighbour on both sides, and
        // pauses only once.
        if (paused || form->ListModel->Count() < 3)
            return;
        paused = true;
        form->Button3->click();
    });
    pause.start();
    form->Edit1->setText(QString::fromStdString(tree.Root()));
    form->Button2->click();
    pause.stop();
    ASSERT_TRUE(paused);
    // The click on Button2 returns once the search has paused, so the state can be checked
    // straight away.
    ASSERT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
    form->ListModel->Flush();
    const std::vector<std::string> before = Rows();
    ASSERT_GE(before.size(), 3u);
    // Some files must still be unfound, or continuing would have nothing left to prove.
    ASSERT_LT(before.size(), files.size());

    Select({1});
    QTest::keyClick(form->ListView1, Qt::Key_Delete);
    ASSERT_EQ(dialogs.asked, 1);
    EXPECT_FALSE(Exists(before[1]));
    EXPECT_EQ(Unit1::RunState, 1) << "still paused";
    EXPECT_EQ(form->zqSearchFiles1->State(), zq::ssPaused);
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_TRUE(form->Button4->isEnabled());

    // Continuing resumes the walk: the rows stay, none is listed twice, and
    // every file but the deleted one ends up in the list.
    QSignalSpy resets(form->ListModel, &QAbstractItemModel::modelReset);
    form->Button2->click();
    form->ListModel->Flush();
    EXPECT_EQ(resets.count(), 0) << "the list was not emptied for a new search";
    const std::vector<std::string> after = Rows();
    files.erase(before[1]);
    // The set comparison finds missing or surplus paths but hides repeats; the size check after it
    // catches those. With 20 files and one deleted, both must come to 19.
    EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), files);
    EXPECT_EQ(after.size(), files.size());
    // Keeps the comparison below within bounds: it reads two entries fewer than before held,
    // starting at the second entry of after.
    ASSERT_GE(after.size(), before.size() - 1);
    EXPECT_EQ(after[0], before[0]);
    // With row 1 gone, the old rows from index 2 on must follow in the same order from index 1 on.
    EXPECT_TRUE(std::equal(before.begin() + 2, before.end(), after.begin() + 1));
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("Die Suche beendet"));
    EXPECT_EQ(Unit1::RunState, 2);
}

/// Replaces the folder at path by a link to target, keeping the folder aside.
void SwapForLink(const std::string& path, const std::string& target) {
    // The folder has to move away first, since symlink fails on a name that is taken. A failed
    // assertion here leaves only this helper, not the calling test.
    ASSERT_EQ(::rename(path.c_str(), (path + ".moved").c_str()), 0) << path;
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

TEST_F(DeleteCommandTest, AFolderSwappedForALinkAfterTheQuestionLeavesTheOutsideWhole) {
    // What a walk would have listed, and an outside folder that holds the
    // same names, so that a path through the link would reach it.
    const std::vector<std::string> names = {"dir", "dir/x.txt", "dir/sub", "dir/sub/y.txt",
                                            "dir/sub/deeper/z.txt"};
    auto fill = [&](const std::string& top) {
        tree.Write(top + "/x.txt", "x");
        tree.Write(top + "/sub/y.txt", "y");
        tree.Write(top + "/sub/deeper/z.txt", "z");
    };
    auto outsideWhole = [&] {
        for (const char* rel : {"outside/x.txt", "outside/sub/y.txt", "outside/sub/deeper/z.txt"})
            EXPECT_TRUE(Exists(tree.Path(rel))) << rel;
    };
    struct Case {
        const char* what;
        std::vector<int> selected; ///< indexes into names
        std::string swapped;       ///< the folder made a link in the confirmation
    };
    // For example, {1, 3} selects dir/x.txt and dir/sub/y.txt; once dir is a link, both paths lead
    // to files of the same name in outside.
    const Case cases[] = {
        {"the selected folder", {0}, "dir"},
        {"a folder inside the selected one", {0}, "dir/sub"},
        {"the folder of selected files", {1, 3}, "dir"},
        {"a folder above a selected folder", {2}, "dir"},
        {"a folder above everything selected", {1, 2, 3, 4}, "dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill("dir");
        fill("outside");
        // All cases share one window, so the list is emptied and both trees are filled anew each
        // time to keep the indexes in step with names.
        form->ListModel->Clear();
        std::vector<std::string> paths;
        for (const std::string& rel : names)
            paths.push_back(tree.Path(rel));
        AddRows(paths);
        Select(c.selected);
        dialogs.whileAsking = [&] {
            // The link's target matches the depth of the swapped folder, so the names below it
            // still fit: dir/sub/y.txt then reaches outside/sub/y.txt.
            SwapForLink(tree.Path(c.swapped),
                        tree.Path(c.swapped == "dir" ? "outside" : "outside/sub"));
        };
        QTest::keyClick(form->ListView1, Qt::Key_Delete);
        EXPECT_EQ(dialogs.asked > 0, true);
        outsideWhole();
        // Nothing but what was confirmed may go: the folder set aside is the
        // one the rows named, and whatever of it is left stays.
        std::filesystem::remove_all(tree.Path("dir"));
        // Leftovers would disturb the next case, as renaming onto a folder that is not empty
        // fails. remove_all takes a link itself rather than its target and accepts paths that do
        // not exist.
        std::filesystem::remove_all(tree.Path("dir.moved"));
        std::filesystem::remove_all(tree.Path("dir/sub.moved"));
        std::filesystem::remove_all(tree.Path("outside"));
    }
}

} // namespace
